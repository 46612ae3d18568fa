#!/bin/sh
# Walks the program's accessible tree over the desktop's accessibility bus, under a virtual X server with
# openbox: each window and sheet it opens by keys, its controls, and the order Tab takes through them.
#   tools/a11y_walk/walk.sh build/main/Quillex5/quillex5 > walk.txt
# Needs xvfb, openbox, xdotool, at-spi2-core, dbus and python3-pyatspi.
set -eu
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
run=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$run"' EXIT
mkdir -m 700 "$run/runtime"
display=:$((100 + $$ % 800))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
tries=0
until xdpyinfo -display "$display" >/dev/null 2>&1; do
  tries=$((tries + 1)); [ $tries -lt 100 ] || { echo "no X server" >&2; exit 1; }; sleep 0.1
done
export DISPLAY="$display" HOME="$run" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QUILLEX_WALK_PROGRAM="$program" QUILLEX_WALK_DATA="$run/data"
exec 3>&1
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  openbox >/dev/null 2>&1 &
  "$QUILLEX_WALK_PROGRAM" -dataRoot "$QUILLEX_WALK_DATA" -demo 40 >/dev/null 2>&1 &
  /usr/bin/python3 "$0"
' "$here/walk.py"
