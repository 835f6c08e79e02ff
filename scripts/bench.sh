#!/usr/bin/env bash
# Runs every part's benchmark script (scripts/bench.d/*.sh); each one updates its
# own section of docs/benchmarks.md with the command that produced it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for b in scripts/bench.d/*.sh; do
  [[ -e $b ]] || continue
  echo "==== bench: $b"
  bash "$b" || status=1
done
exit $status
