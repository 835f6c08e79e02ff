#!/usr/bin/env bash
# Engine benchmark: native, wasm in node and the plain TypeScript port on plans
# of 100 to 30,000 pieces, every method, in one run; rewrites the engine
# section of docs/benchmarks.md. Expects the build of `make bench` (build/).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
native="$BUILD_DIR/bin/kelvane-nest-bench"
wasm=web/modules/cute-plan/nest/kelvane-nest.wasm
if [[ ! -x $native || ! -f $wasm ]]; then
  cmake --build "$BUILD_DIR" --target kelvane-nest-bench kelvane-nest-wasm
fi
node engine/bench/bench.mjs --wasm "$wasm" --native "$native" --sizes "${ENGINE_BENCH_SIZES:-100,1000,10000,30000}" --out docs/benchmarks.md
