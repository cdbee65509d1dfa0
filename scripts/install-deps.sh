#!/usr/bin/env bash
# Installs everything the build, the tests and the client need from Debian's packages.
# Safe to run again: packages already present are skipped without touching apt.
set -euo pipefail

# llvm brings llvm-symbolizer: the sanitizer runtimes turn addresses into
# functions, files and lines with it (without it a report has bare addresses).
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3 clang libclang-rt-14-dev lld llvm
  googletest libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-dev
  libboost-dev libboost-system-dev libboost-thread-dev libboost-serialization-dev
  libboost-random-dev libboost-filesystem-dev
  zlib1g-dev lzma-dev xz-utils gzip coreutils
  liblua5.1-0-dev lua5.1 swig uthash-dev libglm-dev
  libcurl4-openssl-dev
  libsdl2-dev libsdl2-mixer-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev libjpeg-dev libtiff-dev libfreetype-dev libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core
  imagemagick libjpeg-turbo-progs libtiff-tools
  xvfb xauth sox libsox-fmt-mp3 iproute2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
