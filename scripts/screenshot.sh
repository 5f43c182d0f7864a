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
# The *.shots.ts files only take pictures; the card check takes its own
# pictures beside its assertions when a folder is named.
MEROVALE_SCREENSHOT_DIR=$out scripts/with-test-env.sh \
  sh -c 'cd web && npx vitest run --config vitest.shots.config.ts &&
    npx vitest run --config vitest.e2e.config.ts e2e/cards.e2e.ts'
ls -1 "$out"/*.png
