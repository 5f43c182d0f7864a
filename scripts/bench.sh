#!/usr/bin/env bash
# Benchmarks (`make bench`, which runs this inside scripts/with-test-env.sh
# after the test build). Each section prints its figures with a baseline
# measured in the same run; nothing here fails on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
section() { echo "== bench: $1"; shift; "$@" || { echo "== bench FAILED: $*"; status=1; }; }

section "metal cards, first render with full spot archives" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/cards.bench.ts --silent=false --reporter=dot'

section "holdings card: first render unlocked with 1,000 items per ledger, against one item per ledger" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/holdings.bench.ts --silent=false --reporter=dot'

section "spot-price record: save and start-up read of two full archives, CSV of 200,000 rows" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/feeds.bench.ts --silent=false --reporter=dot'

section "holdings backup: backup text and CSV of 3,000 items, and reading that backup" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/backup.bench.ts --silent=false --reporter=dot'

section "start-up: first frame of the page and memory, against a bare GTK 4 + WebKitGTK window" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/startup.bench.ts --silent=false --reporter=dot'

section "records guard: its cost at start with the full store, an ordinary start and a lost database" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/records-guard.bench.ts --silent=false --reporter=dot'

section "feeds: first refresh with a long-term history host that never answers, against every feed answering" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/feed-limits.bench.ts --silent=false --reporter=dot'

section "page size: script and stylesheet, raw and brotli" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/page-size.bench.ts --silent=false --reporter=dot'

section "page-harvest command: call to answer for a page priced at load, less the script's 2.5 s settle" \
  build/test-tree/tests/harvest_bench 5

section "native HTTP client: a 4 MiB body read by the page through nativeHttpFetch, against curl alone" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/http.bench.ts --silent=false --reporter=dot'

section "dealer page readers: a 2 MB and a 20 MB product page decided, against a plain DOM parse of each" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/dealers.bench.ts --silent=false --reporter=dot'
section "dealers panel: one automatic pass over 20 rows served directly, against the pages' own response times" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/dealers-panel.bench.ts --silent=false --reporter=dot'
section "global markets: the chart redrawn with eleven series of 600 monthly points, against one series" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/global-markets.bench.ts --silent=false --reporter=dot'
section "idle: CPU and wake-ups left alone with the full store, with and without an alarm flashing, against a bare window" \
  sh -c 'cd web && npx vitest run --config vitest.bench.config.ts e2e/idle.bench.ts --silent=false --reporter=dot'

exit $status
