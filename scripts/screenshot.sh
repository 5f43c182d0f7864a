#!/usr/bin/env bash
# Screenshots of the real application window, in the dark and the light
# theme, taken under a private Xvfb with fixture price feeds.
#   scripts/screenshot.sh [OUTPUT_DIR]     (default: build/screenshots)
# Set SKIP_BUILD=1 to use the test build as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
[ -n "${SKIP_BUILD:-}" ] || make build-test >/dev/null
mkdir -p "$out"
MEROVALE_SCREENSHOT_DIR=$out scripts/with-test-env.sh \
  sh -c 'cd web && npx vitest run --config vitest.e2e.config.ts e2e/screenshots.e2e.ts e2e/cards.e2e.ts e2e/settings.e2e.ts e2e/holdings.e2e.ts e2e/mission-creep.e2e.ts e2e/global-markets.e2e.ts'
ls -1 "$out"/*.png
