#!/usr/bin/env bash
# Installs the Debian packages Kestrune needs to build, run and test. Installs only what is missing,
# so a second run costs a few dpkg queries and nothing else.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libepoxy-dev
  libgl1 libglx-mesa0 libegl1 libegl-mesa0 libgl1-mesa-dri
  libopenal-dev libstb-dev fonts-dejavu-core
  libsqlite3-dev libsodium-dev
  libpq-dev postgresql
  libcpp-httplib-dev libssl-dev
  # Boost 1.81 for the server's HTTP side; it conflicts with the default 1.74 -dev packages, which apt
  # then removes (nothing here uses them).
  libboost1.81-dev
  nlohmann-json3-dev libglm-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  clang-format
)
# `make fuzz` builds its own tree with clang and libFuzzer; only it asks for them.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "deps: missing packages (${missing[*]}) and not root, and sudo is not available" >&2
    exit 1
  fi
fi

echo "deps: installing ${#missing[@]} missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "deps: done"
