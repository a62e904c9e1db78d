#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing; packages
# named as arguments too (what one script alone needs).
set -euo pipefail
packages=(cmake ninja-build g++ clang qt6-base-dev libxcb1-dev libxcb-xkb-dev libgtest-dev libgmock-dev
          libbenchmark-dev libclang-rt-14-dev xvfb openbox metacity x11-utils)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
