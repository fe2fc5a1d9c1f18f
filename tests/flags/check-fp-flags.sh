#!/usr/bin/env bash
# Every file this build compiles keeps floating point exact, as the root CMakeLists.txt asks:
# each command's last word on contraction is -ffp-contract=off, and none asks for fast-math or
# for code tuned to the machine that builds it.
#   tests/flags/check-fp-flags.sh build/compile_commands.json
set -euo pipefail
commands=$1
[ -s "$commands" ] || { echo "no compile commands in $commands"; exit 1; }

awk '
  /^[[:space:]]*"command":/ {
    total++
    n = split($0, words, /[[:space:]]+/)
    contract = ""
    wrong = ""
    for (i = 1; i <= n; i++) {
      if (words[i] ~ /^-ffp-contract=/) contract = words[i]
      if (words[i] ~ /^-(ffast-math|Ofast|funsafe-math-optimizations|march=native|mtune=native)$/)
        wrong = wrong " " words[i]
    }
    if (contract != "-ffp-contract=off" || wrong != "") {
      bad++
      if (bad <= 5) print "not exact (" (contract == "" ? "no -ffp-contract" : contract) wrong "): " $0
    }
  }
  END {
    if (total == 0) { print "no commands found"; exit 1 }
    if (bad) { print bad " of " total " compile commands are not exact"; exit 1 }
    print "all " total " compile commands keep floating point exact"
  }' "$commands"
