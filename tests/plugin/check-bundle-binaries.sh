#!/usr/bin/env bash
# The bundles' binaries are built for the architecture this build targets, sit where hosts look
# for that architecture, and export the entry points hosts call.
#   tests/plugin/check-bundle-binaries.sh VST3_BUNDLE LV2_BUNDLE PROCESSOR   (x86_64, aarch64)
set -euo pipefail
vst3=$1
lv2=$2
processor=$3

case $processor in
  x86_64 | AMD64) machine="Advanced Micro Devices X86-64" folder=x86_64-linux ;;
  aarch64 | arm64) machine="AArch64" folder=aarch64-linux ;;
  *) echo "no expectation for $processor"; exit 1 ;;
esac

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
# binary, then the symbols it must export as defined functions
check() {
  local binary=$1 found
  shift
  [ -f "$binary" ] || { fail "$binary is missing"; return; }
  command -v file > /dev/null && echo "$(basename "$binary"): $(file -b "$binary")"
  found=$(readelf -h "$binary" | sed -n 's/^ *Machine: *//p')
  [ "$found" = "$machine" ] || fail "$binary is built for $found, not $machine"
  for symbol in "$@"; do
    readelf -W --dyn-syms "$binary" |
      awk -v s="$symbol" '$8 == s && $4 == "FUNC" && $5 == "GLOBAL" && $7 != "UND" { found = 1 }
        END { exit !found }' || fail "$binary does not export $symbol"
  done
}

check "$vst3/Contents/$folder/Quillomere.so" GetPluginFactory ModuleEntry ModuleExit
others=$(find "$vst3/Contents" -mindepth 1 -maxdepth 1 -name '*-linux' ! -name "$folder")
[ -z "$others" ] || fail "the VST3 bundle holds other architectures' folders: $others"

binary=$(sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' "$lv2/manifest.ttl" | sort -u)
[ "$binary" = libQuillomere.so ] || fail "manifest.ttl names the binaries '$binary'"
check "$lv2/libQuillomere.so" lv2_descriptor lv2ui_descriptor

[ "$status" -eq 0 ] && echo "ok: both bundles hold $processor binaries with their entry points"
exit "$status"
