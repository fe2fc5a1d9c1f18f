#!/usr/bin/env bash
# Renders the same thing with two builds of the render tool, this build's and a reference built
# for another architecture, and fails unless the WAV files are the same bytes. This build's tool
# starts through the emulator in QUILLOMERE_RUNNER, if any.
#   tests/render/check-same-render.sh REFERENCE_TOOL TOOL [render arguments...]
# A --midi argument of "chords" plays the phrase write-chords-midi.sh writes.
set -euo pipefail
reference=$1
tool=$2
shift 2
read -ra runner <<< "${QUILLOMERE_RUNNER-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arguments=()
for argument in "$@"; do
  if [ "$argument" = chords ]; then
    "$(dirname "$0")/write-chords-midi.sh" "$work/chords.mid"
    argument=$work/chords.mid
  fi
  arguments+=("$argument")
done

"$reference" "${arguments[@]}" --out "$work/reference.wav"
"${runner[@]}" "$tool" "${arguments[@]}" --out "$work/built.wav"
if ! cmp "$work/reference.wav" "$work/built.wav"; then
  echo "FAIL: this build's render differs from the reference's ($reference)"
  cmp -l "$work/reference.wav" "$work/built.wav" | wc -l | xargs echo "bytes that differ:"
  exit 1
fi
echo "ok: $(stat -c %s "$work/built.wav") bytes, the same from both"
