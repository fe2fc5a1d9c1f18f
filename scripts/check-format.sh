#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it under .clang-format.
# Only clang-format 14, Debian 12's, is used: other versions lay some constructs out differently.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
if ! command -v "$format" > /dev/null; then
  if clang-format --version 2> /dev/null | grep -q ' version 14\.'; then
    format=clang-format
  else
    echo "clang-format 14 is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
fi

mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
"$format" --dry-run --Werror "${files[@]}"
echo "formatting ok: ${#files[@]} files"
