#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libhwy-dev
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev
  libjack-jackd2-dev  # the standalone app's JACK backend (JUCE loads libjack at run time)
  jackd2  # jackd's dummy driver and jack_lsp, for the standalone's JACK check
  lv2-dev lilv-utils xvfb xauth x11-utils
  clang libclang-rt-14-dev
  clang-format-14  # scripts/check-format.sh
  sordi  # sord_validate, which lv2_validate runs
)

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
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo env DEBIAN_FRONTEND=noninteractive)  # sudo would drop it from the environment
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
