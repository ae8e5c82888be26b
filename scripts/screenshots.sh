#!/bin/sh
# make screenshots: runs the demo script headless on a fresh sample console
# and keeps one picture of every screen it visits in docs/screens/.
set -e
BUILD=${1:-build}
WORK="$BUILD/screens-console"
rm -rf "$WORK" docs/screens
mkdir -p docs/screens
"$BUILD/mkconsole" "$WORK" >/dev/null
"$BUILD/kestrelux" --console "$WORK" --headless --input share/demo.script \
  --screenshot-dir docs/screens >/dev/null
rm -rf "$WORK"
ls docs/screens
