#!/usr/bin/env bash
# clang-format check on our C++; prettier, eslint and vue-tsc on the web client and the e2e suite.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
files=$(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | grep -v '^third_party/' || true)
if [[ -n $files ]]; then
  echo "$files" | xargs clang-format --dry-run --Werror || status=1
fi
npx prettier --check --log-level warn web e2e eslint.config.js || status=1
npx eslint web e2e || status=1
npx vue-tsc --noEmit -p web/tsconfig.json || status=1
exit $status
