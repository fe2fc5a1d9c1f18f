#!/usr/bin/env bash
# Fails when an engine file includes a layer its own layer may not use, or an engine header
# without naming its folder. Each layer may use itself and these:
#   base     -
#   formant  base
#   lanes    formant, base, simd
#   simd     -
set -euo pipefail
cd "$(dirname "$0")/../engine"

allowed() {
  case "$1" in
    base) echo "base" ;;
    formant) echo "base formant" ;;
    lanes) echo "base formant lanes simd" ;;
    simd) echo "simd" ;;
  esac
}

status=0
for layer in base formant lanes simd; do
  uses=" $(allowed "$layer") "
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/.*"([^"]+)".*/\1/' <<< "${rest#*:}")
    folder=${target%%/*}
    if [ "$folder" = "$target" ] || [[ "$uses" != *" $folder "* ]]; then
      echo "engine/$file:$line: $layer may not include \"$target\" (it uses:${uses% })" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$layer" || true)
done
folders=$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort | tr '\n' ' ')
if [ "$folders" != "base formant lanes simd " ]; then
  echo "engine/ holds folders the layer check does not know: $folders" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "layers ok: each engine folder includes only what it may use"
exit "$status"
