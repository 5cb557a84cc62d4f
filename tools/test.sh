#!/usr/bin/env bash
# The project's test command: installs what is missing, builds everything and
# the releases (tools/package.sh), and runs every test: the plain build (unit,
# end-to-end under Xvfb and Wine, the releases installed and removed), the
# sanitizer build, and the bounded fuzz runs. A test that fails fails the run:
# nothing is run again to pass.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh all
tools/build.sh win32 win64
# The same code with warnings as errors, under GCC and under clang (built, not run).
tools/build.sh werror werror-clang
tools/package.sh
# The Linux builds test what the other presets built, named to them here.
outputs=(-DNELISAV_WIN32_DIR="$PWD/build/win32" -DNELISAV_WIN64_DIR="$PWD/build/win64" -DNELISAV_DIST_DIR="$PWD/dist")
for preset in default asan; do
  cmake --preset "$preset" "${outputs[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
done
if grep -q '"name": "fuzz"' CMakePresets.json; then
  tools/build.sh fuzz
  ctest --preset fuzz
fi
echo "test.sh: all tests passed"
