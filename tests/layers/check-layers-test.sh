#!/usr/bin/env bash
# scripts/check-layers.sh on copies of the project, each with a fault planted: every case must end
# with its status and print its lines. The copies hold only what the configure reads.
#   check-layers-test.sh <source folder> <C++ compiler>
set -euo pipefail
source=$1
compiler=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir "$tmp/project"
cp -R "$source"/{CMakeLists.txt,engine,scripts,tests,tools,fuzz} "$tmp/project/"
# A compiler that works but loses stderr, and with it -H's listing.
printf '#!/bin/sh\nexec %q "$@" 2>/dev/null\n' "$compiler" > "$tmp/silent-c++"
chmod +x "$tmp/silent-c++"

nothing() { :; }
base_uses_lanes() {
  sed -i '1i #include "lanes/LaneRenderer.h"' engine/base/Channel.cpp
}
# Two faults a run, as each run costs seconds: one every build sees, one only the counting one.
# The first comes first in its file: a header already included is not opened, nor listed, again.
base_uses_lanes_twice() {
  base_uses_lanes
  printf '#ifdef QUILLOMERE_COUNT_DERIVED_MAKES\n#include "lanes/LaneRenderer.h"\n#endif\n' \
    >> engine/base/ParameterBank.h
}

failures=0
check() { # case plant CXX cmake-argument status lines...
  local name=$1 plant=$2 cxx=$3 argument=$4 want=$5 got=0 arguments=() line missing=()
  shift 5
  cp -R "$tmp/project" "$tmp/$name"
  (cd "$tmp/$name" && "$plant")
  [ -z "$argument" ] || arguments=("$argument")
  (
    cd "$tmp/$name"
    if [ -n "$cxx" ]; then export CXX=$cxx; fi
    scripts/check-layers.sh "${arguments[@]}"
  ) > "$tmp/$name.log" 2>&1 || got=$?
  for line; do
    grep -qF -- "$line" "$tmp/$name.log" || missing+=("$line")
  done
  if [ "$got" -ne "$want" ] || [ "${#missing[@]}" -gt 0 ]; then
    echo "FAIL $name: it ended with $got (wanted $want) and printed:"
    sed 's/^/  /' "$tmp/$name.log"
    for line in "${missing[@]}"; do echo "  but not: $line"; done
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  rm -rf "${tmp:?}/$name"
}

both='[quillomere_engine, quillomere_engine_counting]'
lanes='base may not use engine/lanes/LaneRenderer.h (lanes)'
#     case             plant                  CXX                argument  status  lines it prints
check clean            nothing                ""                 ""        0 \
  "allows its layer, as built for quillomere_engine; quillomere_engine_counting"
check base-uses-lanes  base_uses_lanes_twice  ""                 ""        1 \
  "engine/base/Channel.cpp: $lanes $both" \
  "engine/base/ParameterBank.h: $lanes [quillomere_engine_counting]"
check silent-compiler  base_uses_lanes        "$tmp/silent-c++"  ""        1 \
  "engine/base/Channel.cpp: the preprocessor listed no file it opened, not even this one $both"
check cmake-argument   nothing                ""  -DCMAKE_CXX_COMPILER=/nonexistent/c++  1 \
  "layer check: configuring the engine failed"

[ "$failures" -eq 0 ]
