#!/usr/bin/env bash
# Builds the Linux program and runs it: in a window on this desktop by default,
# or with the arguments given (/s full screen, /c settings, -window-id ID, ...).
# On Wayland it runs natively, on X11 otherwise. Without a display it renders
# a short animation to build/nelisav.gif instead. Only what the program needs
# is installed and built (the .scr and the tests: tools/build.sh, tools/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh run
# The tests and benchmarks stay out of this configure; the next plain
# `cmake --preset default` (tools/test.sh) takes them in again.
cmake --preset default -DNELISAV_TESTS=OFF -DNELISAV_BENCH=OFF >/dev/null
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build --preset default -j "$(nproc)" --target nelisav
  exec build/default/nelisav "${@:--window}"
fi
cmake --build --preset default -j "$(nproc)" --target nelisav-render
echo "run.sh: no display; rendering 10 s of the scene to build/nelisav.gif"
build/default/tools/nelisav-render --screen 800x600 --ticks 600 --gif build/nelisav.gif
