#!/bin/sh
# make run: the sample console goes to $BUILD/console the first time; then
# Kestrelux starts in a window, or headless with the demo script when there
# is no display.
set -e
BUILD=${1:-build}
if [ ! -d "$BUILD/console" ]; then
  "$BUILD/mkconsole" "$BUILD/console"
fi
if [ -n "$DISPLAY$WAYLAND_DISPLAY" ]; then
  exec "$BUILD/kestrelux" --console "$BUILD/console"
fi
mkdir -p "$BUILD/screenshots"
echo "No display: running share/demo.script headless; screenshots go to $BUILD/screenshots/"
exec "$BUILD/kestrelux" --console "$BUILD/console" --headless --input share/demo.script \
  --screenshot-dir "$BUILD/screenshots" --text-trace "$BUILD/screenshots/trace.txt"
