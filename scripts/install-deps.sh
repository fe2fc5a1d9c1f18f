#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those missing.
#   scripts/install-deps.sh          for this machine
#   scripts/install-deps.sh arm64    also what a cross build for 64-bit Arm needs: Debian's cross
#                                    compiler, qemu-user to run its programs, and the arm64
#                                    packages of the libraries below
set -euo pipefail

tools=(
  build-essential cmake pkg-config
  jackd2  # jackd's dummy driver and jack_lsp, for the standalone's JACK check
  lv2-dev lilv-utils xvfb xauth x11-utils
  clang libclang-rt-14-dev
  clang-format-14  # scripts/check-format.sh
  sordi  # sord_validate, which lv2_validate runs
)
# What the programs are built against: a cross build needs each for its own architecture.
libraries=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libhwy-dev
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev
  libjack-jackd2-dev  # the standalone app's JACK backend (JUCE loads libjack at run time)
)
# The arm64 builds of those a cross build links or its tests load (JUCE's CMake package and its
# tools stay this machine's), and of the image and compression libraries that Debian's JUCE
# takes from the system, which juce-modules-source brings for this machine alone. Not libjack:
# JACK does not run under the emulator, and an emulated app that found it would leave its
# architecture's metadata database where this machine's JACK keeps its own (/dev/shm).
cross_libraries=(
  libgtest-dev libgmock-dev libhwy-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev
  libpng-dev libjpeg-dev zlib1g-dev
)

packages=("${tools[@]}" "${libraries[@]}")
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo env DEBIAN_FRONTEND=noninteractive)  # sudo would drop it from the environment
fi
export DEBIAN_FRONTEND=noninteractive

case "${1:-}" in
  "") ;;
  arm64)
    packages+=(g++-aarch64-linux-gnu qemu-user "${cross_libraries[@]/%/:arm64}")
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      "${sudo_cmd[@]}" dpkg --add-architecture arm64  # apt-get update below lists its packages
    fi
    ;;
  *)
    echo "usage: $0 [arm64]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
