#!/usr/bin/env bash
# Cut plan editor in Chromium: pack → drawn for 1,000 and 10,000 pieces, frame times
# while dragging on a 500-piece sheet. Writes the "cute-plan" section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f web/dist/index.html ]] || npx vite build --config web/vite.config.ts
exec node scripts/bench.d/cute-plan-editor.mjs "$@"
