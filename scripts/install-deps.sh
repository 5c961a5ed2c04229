#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already present. Uses sudo only when not run as root.
set -euo pipefail

packages=(g++ cmake make pkg-config libwxgtk3.2-dev libgtk-3-dev libcairo2-dev libgtest-dev xvfb xauth fonts-dejavu-core
          clang libclang-rt-14-dev
          libzstd-dev zlib1g-dev ola libola-dev
          time
          "$@")

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
