#!/bin/sh
# Walks the program's accessible tree over the desktop's accessibility bus, under a virtual X server with
# openbox: each window, sheet and view it opens by keys, its controls, and the order Tab takes through them.
#   tools/a11y_walk/walk.sh build/main/Quillex5/quillex5 > walk.txt
# Needs xvfb, x11-utils, openbox, xdotool, at-spi2-core, dbus and python3-gi with gir1.2-atspi-2.0
# (scripts/install-deps installs them). The whole walk is bounded: it never waits longer than a few minutes,
# and it ends every process it started.
set -eu
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
run=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$run"' EXIT
mkdir -m 700 "$run/runtime"
mkdir "$run/files"
display=:$((100 + $$ % 800))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
tries=0
until xdpyinfo -display "$display" >/dev/null 2>&1; do
  tries=$((tries + 1)); [ $tries -lt 100 ] || { echo "no X server" >&2; exit 1; }; sleep 0.1
done
export DISPLAY="$display" HOME="$run" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime"
export LANG=C.UTF-8 LANGUAGE=en LC_ALL=C.UTF-8
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QUILLEX_WALK_PROGRAM="$program"
export QUILLEX_WALK_DATA="$run/data" QUILLEX_WALK_FILES="$run/files"
# The walk's own messages go to this stderr; the bus daemons' to a log, shown when the walk fails.
exec 4>&2
status=0
timeout -k 10 480 dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
  openbox >/dev/null 2>&1 & manager=$!
  "$QUILLEX_WALK_PROGRAM" -dataRoot "$QUILLEX_WALK_DATA" -demo 40 >/dev/null 2>&1 & walked=$!
  trap "kill \$walked \$manager \$bus 2>/dev/null || true" EXIT INT TERM
  /usr/bin/python3 "$0" 2>&4
' "$here/walk.py" 2>"$run/session.log" || status=$?
[ $status -eq 0 ] || { echo "the walk failed ($status):" >&2; tail -n 20 "$run/session.log" >&2; }
exit $status
