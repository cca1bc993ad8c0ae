#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing,
# so a second run costs one dpkg query.
set -euo pipefail
packages=(
  g++ cmake ninja-build make pkg-config python3 clang-format
  qt6-base-dev qt6-base-dev-tools
  libsqlite3-dev zlib1g-dev libsodium-dev
  libgtest-dev libgmock-dev
  zip unzip poppler-utils fonts-liberation xdg-utils sqlite3 desktop-file-utils
  nginx-light
  chromium chromium-driver
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
