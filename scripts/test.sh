#!/usr/bin/env bash
# Builds everything and runs every test layer; ends with one "N passed, N failed" line.
set -uo pipefail
cd "$(dirname "$0")/.."
FENK_SETUP_TESTS=1 ./scripts/build.sh || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
logs=$(mktemp -d)

# C++: unit and integration tests through CTest.
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 2>&1 | tee "$logs/ctest.txt"
line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/ctest.txt" | tail -1)
if [[ -n "$line" ]]; then
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
else
  failed=$((failed + 1))
fi

# Renderer: strict type check, then unit tests.
if (cd renderer && npx tsc -b 2>&1); then passed=$((passed + 1)); else echo "renderer type check failed"; failed=$((failed + 1)); fi
(cd renderer && NO_COLOR=1 npx vitest run --reporter=default 2>&1) | tee "$logs/vitest.txt"
vitest_status=${PIPESTATUS[0]}
summary=$(sed 's/\x1b\[[0-9;]*m//g' "$logs/vitest.txt" | grep -E '^\s+Tests\s+' | tail -1)
vp=$(grep -oE '[0-9]+ passed' <<<"$summary" | grep -oE '[0-9]+' || true)
vf=$(grep -oE '[0-9]+ failed' <<<"$summary" | grep -oE '[0-9]+' || true)
if [[ -z "$vp$vf" ]] && ! grep -q "No test files found" "$logs/vitest.txt"; then vf=1; fi
# Vitest's own verdict decides: errors outside any test (work left running after a file's environment is gone) fail
# the run though every test passed, and a run that exits cleanly is not failed by a line of its output.
if [[ $vitest_status -ne 0 && ${vf:-0} -eq 0 ]]; then
  echo "vitest failed outside the tests (exit status $vitest_status)"
  vf=1
elif [[ $vitest_status -eq 0 ]]; then
  vf=0
fi
passed=$((passed + ${vp:-0})); failed=$((failed + ${vf:-0}))

# Browser tests (Chromium) and whole-application tests (Xvfb): each script prints "N passed, N failed".
for suite in renderer/e2e/run.mjs tests/app/run.mjs; do
  [[ -f "$suite" ]] || continue
  xvfb-run -a node "$suite" 2>&1 | tee "$logs/suite.txt"
  cat "$logs/suite.txt" >>"$logs/suites.txt"
  sl=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$logs/suite.txt" | tail -1)
  if [[ -n "$sl" ]]; then
    passed=$((passed + $(cut -d' ' -f1 <<<"$sl"))); failed=$((failed + $(cut -d' ' -f3 <<<"$sl")))
  else
    failed=$((failed + 1))
  fi
done

# What failed, once more just above the last line: a log read from its end then names it.
{
  sed -n '/The following tests FAILED:/,/^Errors while running/p' "$logs/ctest.txt"
  sed 's/\x1b\[[0-9;]*m//g' "$logs/vitest.txt" | grep -E '^ (FAIL|×) ' | sort -u
  grep -A2 -E '^(FAIL |  ✗ )' "$logs/suites.txt" 2>/dev/null
} >"$logs/failures.txt"
if [[ $failed -ne 0 && -s "$logs/failures.txt" ]]; then
  echo "What failed:"
  cat "$logs/failures.txt"
fi

rm -rf "$logs"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
