#!/bin/sh
# Builds the libFuzzer binary of the reference-file readers with clang (g++ has no -fsanitize=fuzzer) and runs it
# for the given seconds (default 60) over a copy of the seed corpus.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${FUZZ_OUT:-$here/../../build/fuzz}
mkdir -p "$out/corpus"
cp -n "$here"/corpus/* "$out/corpus/" 2>/dev/null || true
src="$here/../src/references"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I "$here/../src" \
  "$here/reference_parsers_fuzz.cpp" "$src/bibtex_parser.cpp" "$src/ris_parser.cpp" "$src/latex_text.cpp" \
  "$src/reference_identity.cpp" "$src/bibtex_writer.cpp" -o "$out/reference_parsers_fuzz"
"$out/reference_parsers_fuzz" -max_total_time="${1:-60}" -timeout=5 -rss_limit_mb=1024 -max_len=65536 "$out/corpus"
