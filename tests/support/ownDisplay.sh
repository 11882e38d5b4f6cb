#!/usr/bin/env bash
# Runs a command on an X server of its own: an Xvfb that picks a free display itself (no race
# between test processes starting at once) and never resets (a server that resets when its last
# client leaves refuses the next one for a moment). Mesa's software renderer, so every machine
# draws the same.
#   tests/support/ownDisplay.sh command [args...]
set -euo pipefail

ready=$(mktemp)
trap 'rm -f "$ready"' EXIT
exec {fd}>"$ready"
Xvfb -displayfd "$fd" -noreset -nolisten tcp -screen 0 1920x1080x24 >/dev/null 2>&1 &
server=$!
exec {fd}>&-
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$ready"' EXIT
trap 'exit 143' TERM INT

# The server writes its display number once it accepts clients.
deadline=$((SECONDS + 60))
until [ "$(wc -l < "$ready")" -gt 0 ]; do
  kill -0 "$server" 2>/dev/null || { echo "ownDisplay: Xvfb did not start" >&2; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "ownDisplay: Xvfb not ready within 60 s" >&2; exit 1; }
  sleep 0.05
done

export DISPLAY=":$(head -n1 "$ready")" LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=x11
set +e
"$@"
