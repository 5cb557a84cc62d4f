#!/usr/bin/env bash
# The project's test command: installs what is missing, builds everything and
# the releases (tools/package.sh), and runs every test: the plain build (unit,
# end-to-end under Xvfb and Wine, the releases installed and removed), the
# sanitizer build, and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh win32 win64 default
# The same code with warnings as errors, under GCC and under clang (built, not run).
tools/build.sh werror werror-clang
tools/package.sh
# The end-to-end suites drive real servers, daemons and Wine on a busy
# machine: a test that fails is run once more before it counts as failed.
ctest --preset default --repeat until-pass:2
tools/build.sh asan
ctest --preset asan --repeat until-pass:2
if grep -q '"name": "fuzz"' CMakePresets.json; then
  tools/build.sh fuzz
  ctest --preset fuzz
fi
echo "test.sh: all tests passed"
