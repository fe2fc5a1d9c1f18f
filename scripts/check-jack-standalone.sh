#!/usr/bin/env bash
# Plays the standalone app through JACK, headless: a JACK server of its own with the dummy
# driver, the app on a virtual display with JACK chosen in its settings. Checks that the app's
# two output ports appear on the JACK graph, that it keeps running, and that it quits cleanly on
# SIGINT, as on Ctrl-C. Exits 77 (skipped) when a tool it needs is missing.
#
#   scripts/check-jack-standalone.sh build/plugin/Quillomere_artefacts/Release/Standalone/Quillomere [seconds]
set -euo pipefail

app=$(realpath "$1")
seconds=${2:-5}

# A cross build's app, which starts through an emulator (QUILLOMERE_RUNNER): jackd for its
# architecture cannot be installed beside this machine's, and under qemu-user both jackd and a
# client of this machine's server crash.
if [ -n "${QUILLOMERE_RUNNER-}" ]; then
  echo "skipped: JACK does not run under the emulator ($QUILLOMERE_RUNNER)"
  exit 77
fi

for tool in jackd jack_lsp jack_wait Xvfb; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
jack_pid=
xvfb_pid=
app_pid=
cleanup() {
  for pid in $app_pid $xvfb_pid $jack_pid; do
    kill "$pid" 2> /dev/null || true
  done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in jackd app; do
    echo "--- $log output"
    cat "$work/$log.log" 2> /dev/null || true
  done
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A server of our own, named so that it meets no other; no realtime, no audio hardware.
export JACK_DEFAULT_SERVER="quillomere-check-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || fail "jackd did not start"

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> "$work/display" > /dev/null 2>&1 &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"

# The app keeps its audio device in ~/.config/Quillomere.settings: a home of our own, with
# JACK and the server's playback ports chosen.
export HOME="$work/home"
mkdir -p "$HOME/.config"
cat > "$HOME/.config/Quillomere.settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
EOF

# libX11 preloaded, so that it stays loaded until the app has exited: JUCE dlopens it and closes
# it on the way out, which would leave the locale data libX11 keeps in its statics for the
# window title unreachable at LeakSanitizer's check. The path is the one the loader finds for
# the name JUCE opens, libX11.so.6.
x11=$(LD_PRELOAD=libX11.so.6 ldd "$app" 2> /dev/null |
  awk '$1 == "libX11.so.6" && $3 ~ /^\// { print $3; exit }' || true)
[ -n "$x11" ] || fail "the loader finds no libX11.so.6 for the app"
app_preload="$x11${LD_PRELOAD:+:$LD_PRELOAD}"

# Job control on: a background job of a script would otherwise start with SIGINT ignored.
set -m
DISPLAY=":$(cat "$work/display")" LD_PRELOAD="$app_preload" "$app" > "$work/app.log" 2>&1 &
set +m
app_pid=$!

ports() { jack_lsp 2> /dev/null | grep -c '^Quillomere:out_[12]$' || true; }
has_both_ports() { [ "$(ports)" -eq 2 ]; }
has_no_ports() { [ "$(ports)" -eq 0 ]; }
# Gone or a zombie: a child that has exited stays in the process table until it is waited for.
stopped() { [ ! -e "/proc/$app_pid" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$app_pid/stat"; }
wait_for 20 has_both_ports || fail "the app's two output ports did not appear: $(jack_lsp 2>&1 | tr '\n' ' ')"
echo "ports: $(jack_lsp | grep '^Quillomere:' | tr '\n' ' ')"

sleep "$seconds"
stopped && fail "the app stopped by itself"
has_both_ports || fail "the app's ports went away while it ran"

kill -INT "$app_pid"
wait_for 10 stopped || fail "the app did not quit within 10 s of SIGINT"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the app exited with status $status"
wait_for 5 has_no_ports || fail "the app's ports stayed on the graph"
echo "ok: two output ports on JACK, ran ${seconds} s, quit cleanly"
