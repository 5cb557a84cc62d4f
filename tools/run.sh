#!/usr/bin/env bash
# Builds the saver and runs it: in a window on this desktop by default, or with
# the arguments given (/s full screen, /c settings, -window-id ID, ...).
# On Wayland it runs natively, on X11 otherwise. Without a display it renders
# a short animation to build/nelisav.gif instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh win32 default
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/default/nelisav "${@:--window}"
fi
echo "run.sh: no display; rendering 10 s of the scene to build/nelisav.gif"
build/default/tools/nelisav-render --screen 800x600 --ticks 600 --gif build/nelisav.gif
