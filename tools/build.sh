#!/usr/bin/env bash
# Configures and builds the given presets (default: the Windows .scr, then the
# Linux programs and tests, which use the .scr in their Wine tests).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(win32 default)
for p in "${presets[@]}"; do
  echo "== build: $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$(nproc)"
done
