#!/usr/bin/env bash
# Boards in Chromium: a board of 2,000 tickets, time to first render and frame times
# while dragging a ticket. Writes the "boards" section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f web/dist/index.html ]] || npx vite build --config web/vite.config.ts
exec node scripts/bench.d/boards-render.mjs "$@"
