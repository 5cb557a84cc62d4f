#!/usr/bin/env bash
# Builds the Windows installer from nelisav.nsi:
#   installer.sh VERSION SCR32 SCR64 OUTFILE [TARGET]
# tools/package.sh makes the release with it (the default target, a 32-bit
# program); the Wine tests make a 64-bit one (TARGET amd64-unicode) of the
# same script for a machine that can run no 32-bit program.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 VERSION SCR32 SCR64 OUTFILE [TARGET]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
version=$1
scr32=$(realpath "$2")
scr64=$(realpath "$3")
outfile=$(realpath -m "$4")
target=()
[ $# -lt 5 ] || target=(-DTARGET="$5")
# The licence page, with Windows line ends.
licence=$(mktemp --suffix=.txt)
trap 'rm -f "$licence"' EXIT
sed 's/$/\r/' "$here/../../LICENSE" > "$licence"
kb() { echo $(( ($(stat -c %s "$1") + 1023) / 1024 )); }
makensis -V2 -INPUTCHARSET UTF8 "${target[@]}" \
  -DVERSION="$version" -DSCR32="$scr32" -DSCR64="$scr64" \
  -DSCR32_KB="$(kb "$scr32")" -DSCR64_KB="$(kb "$scr64")" \
  -DICON="$here/../../resources/nelisav.ico" -DLICENSE="$licence" -DOUTFILE="$outfile" \
  "$here/nelisav.nsi"
