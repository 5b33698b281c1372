#!/usr/bin/env bash
# Runs a desktop test program on an X display and a session bus of its own: a private
# Xvfb (which picks a free display number itself, so parallel tests never collide)
# under dbus-run-session. Listing the tests needs neither.
set -euo pipefail

for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/deps" >&2; exit 1; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing: run scripts/deps" >&2; exit 1; }

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT

# Xvfb writes the display number once it accepts connections.
for _ in $(seq 200); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[ -s "$display_file" ] || { echo "Xvfb did not report its display" >&2; exit 1; }

DISPLAY=":$(head -n1 "$display_file")" dbus-run-session -- "$@"
