#!/usr/bin/env bash
# Web client first screen: compressed JS/CSS the sign-in screen loads and the time
# from navigation to the first page rendered (headless Chromium, median of 10),
# served by the real server. Writes the "web" section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -f web/dist/index.html ]] || npx vite build --config web/vite.config.ts
exec node scripts/bench.d/web-first-screen.mjs "$@"
