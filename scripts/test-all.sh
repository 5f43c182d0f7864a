#!/usr/bin/env bash
# Every test: the page's lint and format check, its unit tests, the native
# tests under CTest, and the end-to-end tests against the real application and
# real Chromium.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
# A step that finds no test fails like one whose tests fail: vitest exits 1
# on "No test files found", and CTest is told to.
step() {
  local name=$1
  shift
  echo "== $name"
  "$@" || { echo "== FAILED: $name ($*)"; status=1; }
}

step "page lint" sh -c 'cd web && npx eslint . --max-warnings 0 && npx prettier --check . --log-level warn'
step "page unit tests" sh -c 'cd web && npx vitest run'
step "native tests" scripts/with-test-env.sh ctest --test-dir build/test-tree --no-tests=error --output-on-failure -j "$(nproc)"
step "end-to-end tests" scripts/with-test-env.sh sh -c 'cd web && npx vitest run --config vitest.e2e.config.ts'
exit $status
