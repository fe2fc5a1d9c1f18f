#!/usr/bin/env bash
# lv2info must find the built bundle by its URI alone and report the plug-in's name.
set -euo pipefail
bundle=$1
uri=$2

out=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")
echo "$out" | head -12

grep -Eq '^[[:space:]]*Name:[[:space:]]+Quillomere$' <<<"$out"
grep -Fq "Bundle:            file://$bundle/" <<<"$out"
