#!/usr/bin/env bash
# Writes a standard MIDI file (type 0, 480 ticks a beat, 120 bpm) of chords under the sustain
# pedal with pitch bends through them: a phrase whose every kind of event reaches the sound.
#   tests/render/write-chords-midi.sh out.mid
set -euo pipefail
out=$1

# Delta ticks, then the event's bytes in hex.
events=(
  "0 B0 40 7F"                                  # pedal down
  "0 90 3C 64" "0 90 40 5A" "0 90 43 50"        # C major
  "240 E0 00 50"                                # bend up
  "240 E0 00 60"
  "240 80 3C 40" "0 80 40 40" "0 80 43 40"      # let go; the pedal holds them
  "240 E0 00 40"                                # bend back to the middle
  "0 90 39 70" "0 90 3C 46" "0 90 40 3C"        # A minor over the held chord
  "480 E0 00 20"                                # bend down
  "240 B0 40 00"                                # pedal up: the first chord ends
  "240 E0 7F 7F"                                # as far up as a bend goes
  "240 80 39 00" "0 80 3C 00" "0 80 40 00"
  "0 E0 00 40"
  "0 90 30 7F" "120 90 37 20" "120 90 3E 60"    # a rising spread chord
  "480 80 30 40" "0 80 37 40" "0 80 3E 40"
  "0 FF 2F 00"                                  # end of track
)

# A delta time as a variable-length quantity, in hex.
quantity() {
  local value=$1 bytes
  bytes=$(printf '%02X' $((value & 0x7F)))
  value=$((value >> 7))
  while ((value > 0)); do
    bytes="$(printf '%02X' $(((value & 0x7F) | 0x80))) $bytes"
    value=$((value >> 7))
  done
  echo "$bytes"
}

track=""
for event in "${events[@]}"; do
  read -r delta bytes <<< "$event"
  track+="$(quantity "$delta") $bytes "
done
read -ra track_bytes <<< "$track"
length=${#track_bytes[@]}

hex="4D546864 00000006 0000 0001 01E0 4D54726B $(printf '%08X' "$length") ${track_bytes[*]}"
printf '%b' "$(tr -d ' ' <<< "$hex" | sed 's/../\\x&/g')" > "$out"
