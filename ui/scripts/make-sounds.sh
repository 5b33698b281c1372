#!/usr/bin/env bash
# Makes the ten interface sounds from synthesised tones and writes them to src/sounds/clips.
# The clips are committed; run this only to change them. Needs Debian's sox and libsox-fmt-mp3.
set -euo pipefail
clips=$(cd "$(dirname "$0")/../src/sounds/clips" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# note RATE WAVE PITCH LENGTH DELAY: one decaying mono note that starts DELAY seconds in; prints its file.
note() {
  # Called inside command substitutions, so a counter would not survive: mktemp names the file.
  local file
  file=$(mktemp -p "$work" note-XXXXXX.wav)
  local attack release
  attack=$(awk "BEGIN{print ($4 < 0.04) ? 0.002 : 0.004}")
  release=$(awk "BEGIN{print $4 - 2 * $attack}")
  sox -n -r "$1" -c 1 "$file" synth "$4" "$2" "$3" fade p "$attack" "$4" "$release" pad "$5" 0
  echo "$file"
}

# clip NAME RATE CHANNELS KBPS LENGTH EFFECTS... NOTES...: mixes the notes, trims to LENGTH and encodes.
clip() {
  local name=$1 rate=$2 channels=$3 kbps=$4 length=$5
  shift 5
  local effects=() notes=()
  while [ "$1" != "--" ]; do effects+=("$1"); shift; done
  shift
  notes=("$@")
  local mixed="$work/$name.wav"
  if [ ${#notes[@]} -gt 1 ]; then sox -m "${notes[@]}" "$mixed"; else cp "${notes[0]}" "$mixed"; fi
  # The encoder adds about 25 ms of padding, so the shaped clip is cut that much shorter.
  local cut
  cut=$(awk "BEGIN{print $length - 0.025}")
  sox -V1 "$mixed" "$work/$name-shaped.wav" "${effects[@]}" pad 0 1 trim 0 "$cut" fade t 0 "$cut" 0.03 norm -4
  sox "$work/$name-shaped.wav" -r "$rate" -c "$channels" -C "$kbps" "$clips/$name.mp3"
}

clip copy_2_signature_piano 44100 1 56 0.55 -- \
  "$(note 44100 pluck C5 0.5 0)" "$(note 44100 pluck G5 0.45 0.09)"
clip success_1_signature_kalimba 44100 1 56 1.23 -- \
  "$(note 44100 pluck C6 0.8 0)" "$(note 44100 pluck E6 0.8 0.12)" \
  "$(note 44100 pluck G6 0.8 0.24)" "$(note 44100 pluck C7 0.85 0.36)"
clip error_3_futuristic 44100 2 64 1.05 lowpass 1800 tremolo 18 40 -- \
  "$(note 44100 square 440-300 0.42 0)" "$(note 44100 square 300-150 0.6 0.42)"
clip pause 48000 2 64 0.53 -- \
  "$(note 48000 sine 880 0.22 0)" "$(note 48000 sine 587 0.3 0.2)"
clip resume 48000 2 64 0.53 -- \
  "$(note 48000 sine 587 0.22 0)" "$(note 48000 sine 880 0.3 0.2)"
clip warning 44100 2 64 1.05 lowpass 3000 -- \
  "$(note 44100 triangle 740 0.22 0)" "$(note 44100 triangle 554 0.22 0.3)" \
  "$(note 44100 triangle 740 0.3 0.6)"
clip notification_2_kit 44100 2 64 0.6 -- \
  "$(note 44100 sine 1047 0.35 0)" "$(note 44100 sine 1568 0.45 0.12)"
clip hover_click 44100 2 64 0.29 reverb 15 -- \
  "$(note 44100 sine 1800 0.025 0)" "$(note 44100 sine 1200 0.03 0.012)"
clip search_open 44100 2 64 0.76 -- \
  "$(note 44100 sine 520-1250 0.55 0)"
clip search_close 44100 2 64 0.84 -- \
  "$(note 44100 sine 1250-520 0.6 0)"
