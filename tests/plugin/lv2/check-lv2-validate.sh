#!/usr/bin/env bash
# Runs lv2_validate on the built bundle. JUCE writes the Turtle itself, and its generator
# makes a few statements the LV2 schemas reject; those are listed in the known-faults file.
# Anything else fails the test.
set -euo pipefail
bundle=$1
known=$2

if ! command -v lv2_validate >/dev/null || ! command -v sord_validate >/dev/null; then
  echo "lv2_validate or sord_validate is missing"
  exit 77
fi

report=$(lv2_validate "$bundle"/*.ttl 2>&1 || true)
echo "$report" | grep -v '^Skipping file' || true

# One line per error: the message, then the predicate it is about.
found=$(awk '
  /^error: / { if (msg != "") print msg " | " pred; msg = substr($0, 8); n = 0; pred = ""; next }
  msg != "" && /^[[:space:]]+[^[:space:]]/ { n++; if (n == 2) { pred = $1 } }
  END { if (msg != "") print msg " | " pred }
' <<<"$report" | sort -u)

unexpected=$(comm -23 <(echo "$found" | sed '/^$/d') <(grep -v '^#' "$known" | sed '/^$/d' | sort -u))
if [ -n "$unexpected" ]; then
  echo "Faults not known to come from JUCE's generator:"
  echo "$unexpected"
  exit 1
fi
echo "Only known generator faults: $(echo "$found" | sed '/^$/d' | wc -l)"
