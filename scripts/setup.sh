#!/usr/bin/env bash
# Installs what Fenk needs on Debian 12: system packages, then the renderer's npm packages.
# Quiet and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev
  libre2-dev libpoppler-cpp-dev libssl-dev zlib1g-dev libgtest-dev libgmock-dev
  texlive-latex-base texlive-latex-recommended texlive-fonts-recommended latexmk
  # What papers and theses people write actually load: publisher classes, biblatex with biber, siunitx, TikZ,
  # Latin Modern and Type 1 EC fonts, German. Not texlive-fonts-extra (1.4 GB) nor texlive-full.
  texlive-latex-extra texlive-science texlive-pictures texlive-publishers texlive-bibtex-extra biber
  lmodern texlive-plain-generic cm-super texlive-lang-german
  # xelatex and a small Chinese font rebuild the reader's CJK test PDF.
  texlive-xetex fonts-wqy-microhei
  # CJK text in fonts a PDF does not embed is drawn with the system's: this one has the vertical forms of CJK
  # punctuation too, which the reader draws for vertical text.
  fonts-droid-fallback
  # The CMaps a PDF names without embedding them (Japanese and Chinese text set by TeX without a ToUnicode map).
  poppler-data
  xvfb xauth webkit2gtk-driver imagemagick xdotool minisign poppler-utils
  # The benchmarks compare project search with ripgrep.
  ripgrep
  chromium nodejs npm fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm may come from outside Debian (a newer Node on PATH): accept those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""; [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Waits for another apt run (an unattended upgrade, a second set-up) instead of failing on its lock.
  apt_options=(-o DPkg::Lock::Timeout=900)
  $sudo_cmd apt-get "${apt_options[@]}" update -qq
  $sudo_cmd apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The renderer's packages; and, when the tests are to run (FENK_SETUP_TESTS=1, set by test.sh), the real codex and
# claude programs the assistant's tests run, which Fenk itself never needs (about 750 MB).
folders=(renderer)
[[ "${FENK_SETUP_TESTS:-}" == 1 ]] && folders+=(tests/agent-programs)
for folder in "${folders[@]}"; do
  [[ -f $folder/package-lock.json ]] || continue
  stamp=$folder/node_modules/.package-lock.json
  if [[ ! -f "$stamp" || $folder/package-lock.json -nt "$stamp" ]]; then
    echo "setup: npm ci in $folder"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
