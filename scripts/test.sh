#!/usr/bin/env bash
# Runs every suite; each prints its own summary. Fails when a suite fails or runs no test.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
declare -A result
order=()

suite() {
  local name=$1; shift
  order+=("$name")
  echo
  echo "==== $name: $*"
  if "$@"; then result[$name]=passed; else result[$name]=FAILED; fi
}

suite native ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j 2
suite web npx vitest run --config web/vite.config.ts
if compgen -G 'server/tests/api/*.test.mjs' >/dev/null; then
  suite api env KELVANE_SERVER_BIN="$PWD/$BUILD_DIR/bin/kelvane-server" node --test --test-concurrency=1 server/tests/api/
else
  order+=(api); result[api]="FAILED (no API tests found)"
fi
suite e2e npx playwright test --config e2e/playwright.config.ts

echo
echo "==== summary"
failed=0
for n in "${order[@]}"; do
  printf '  %-8s %s\n' "$n" "${result[$n]}"
  [[ ${result[$n]} == passed ]] || failed=$((failed + 1))
done
passed=$(( ${#order[@]} - failed ))
echo "suites: $passed passed, $failed failed"
exit $(( failed > 0 ))
