#!/usr/bin/env bash
# lv2info must find the built bundle by its URI alone and report the plug-in's name, and the
# author's e-mail as a mailto: URI rather than a file in the bundle.
set -euo pipefail
bundle=$1
uri=$2
email=$3

out=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")
echo "$out" | head -12

grep -Eq '^[[:space:]]*Name:[[:space:]]+Quillomere$' <<<"$out"
grep -Fq "Bundle:            file://$bundle/" <<<"$out"
mailbox=$(sed -n 's/^[[:space:]]*Author Email:[[:space:]]*//p' <<<"$out")
if [ "$mailbox" != "mailto:$email" ]; then
  echo "Author Email: expected mailto:$email, got $mailbox"
  exit 1
fi
