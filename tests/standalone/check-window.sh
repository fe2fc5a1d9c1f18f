#!/usr/bin/env bash
# Opens the standalone app under a private X server and waits for its window, at least as large
# as the editor's 500 x 501. A cross build's app starts through the emulator in QUILLOMERE_RUNNER,
# which takes seconds more.
set -euo pipefail
app="$1"
read -ra runner <<< "${QUILLOMERE_RUNNER-}"

probe() {
  "${runner[@]}" "$app" > /dev/null 2>&1 &
  app_pid=$!
  trap 'kill "$app_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 600); do
    line=$(xwininfo -root -tree | grep '"Quillomere": ("Quillomere"' || true)
    if [ -n "$line" ]; then
      size=$(echo "$line" | grep -oE '[0-9]+x[0-9]+\+' | head -n 1 | tr -d '+')
      width=${size%x*}
      height=${size#*x}
      if [ "$width" -ge 500 ] && [ "$height" -ge 501 ]; then
        echo "window ${width}x${height}"
        return 0
      fi
    fi
    sleep 0.1
  done
  echo "no Quillomere window of at least 500x501 appeared" >&2
  xwininfo -root -tree >&2 || true
  return 1
}

if [ "${1:-}" = "--inside" ]; then
  shift
  app="$1"
  probe
else
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside "$app"
fi
