#!/usr/bin/env bash
# Installs what building, running and testing Kelvane needs on Debian 12.
# Only missing packages are installed, so a second run is quick.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git ca-certificates curl
  clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 libclang-rt-14-dev
  clang-format
  libboost1.74-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libsodium-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth
  minisign wrk hyperfine
  libcairo2-dev libpango1.0-dev poppler-utils libpoppler-glib-dev fonts-dejavu-core
  libzint-dev zbar-tools libcurl4-openssl-dev libjpeg-dev
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node.js may come from another packager; install Debian's only when absent.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: Debian packages present"
fi

# npm ci only when the lock file changed since the last install.
if [[ -f package-lock.json ]]; then
  stamp=node_modules/.kelvane-lock.sha
  sum=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [[ ! -f $stamp || "$(cat "$stamp")" != "$sum" ]]; then
    PUPPETEER_SKIP_DOWNLOAD=1 PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
    echo "$sum" > "$stamp"
  else
    echo "deps: node_modules up to date"
  fi
fi
