#!/usr/bin/env bash
# The render tool end to end: the WAV it writes for the demo phrase and for a MIDI file.
set -euo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
expect() { if [ "$2" != "$3" ]; then echo "$1: expected $3, got $2"; exit 1; fi; }

# Offset of a chunk's contents, wherever the writer put it.
chunk() {
  local file=$1 want=$2 offset=12 size id
  while :; do
    id=$(dd if="$file" bs=1 skip="$offset" count=4 2>/dev/null)
    size=$(u32 "$file" $((offset + 4)))
    if [ "$id" = "$want" ]; then echo $((offset + 8)); return; fi
    [ -n "$id" ] || { echo "no $want chunk in $file" >&2; exit 1; }
    offset=$((offset + 8 + size + size % 2))
  done
}

check_header() {
  local file=$1 tag=$2 rate=$3 bits=$4 fmt
  fmt=$(chunk "$file" "fmt ")
  expect "format tag" "$(u16 "$file" "$fmt")" "$tag"
  expect "channels" "$(u16 "$file" $((fmt + 2)))" 2
  expect "sample rate" "$(u32 "$file" $((fmt + 4)))" "$rate"
  expect "bits" "$(u16 "$file" $((fmt + 14)))" "$bits"
}

data_size() { u32 "$1" $(($(chunk "$1" data) - 4)); }

# The demo phrase as 24-bit integers, then as floats at another rate and block size.
"$render" --out "$work/demo24.wav" --bits 24
check_header "$work/demo24.wav" 1 44100 24
"$render" --out "$work/demo.wav" --rate 48000 --block 100
check_header "$work/demo.wav" 3 48000 32

# One beat of A4 at 120 bpm from a type-0 file (480 ticks a beat), then a quarter second.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\105\144\203\140\200\105\0\0\377\57\0' \
  > "$work/a4.mid"
"$render" --midi "$work/a4.mid" --out "$work/a4.wav" --tail 0.25
check_header "$work/a4.wav" 3 44100 32
expect "data bytes" "$(data_size "$work/a4.wav")" $((33075 * 2 * 4))
loud=$(od -An -v -f -j "$(chunk "$work/a4.wav" data)" "$work/a4.wav" | awk '{ for (i = 1; i <= NF; i++) if ($i > 0.01 || $i < -0.01) n++ } END { print n + 0 }')
if [ "$loud" -lt 1000 ]; then echo "the note is not heard ($loud loud samples)"; exit 1; fi

# Nonsense is refused with a usage message.
set +e
"$render" --bits 16 --out "$work/x.wav" 2>/dev/null
rc=$?
set -e
expect "exit status for --bits 16" "$rc" 2
[ ! -e "$work/x.wav" ] || { echo "a refused render wrote a file"; exit 1; }
echo "render tool ok"
