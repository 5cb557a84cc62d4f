#!/usr/bin/env bash
# Builds the releases into dist/: the Debian package of the Linux program
# (CPack with dpkg-shlibdeps, checked by lintian), the Windows installer
# (NSIS) and a zip of both .scr builds with a text on installing them by hand.
# Every name and version comes from project(VERSION) in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh win32 win64 package

version=$(sed -n 's/^#define NELISAV_VERSION "\(.*\)"$/\1/p' build/package/generated/nelisav_version.h)
[ -n "$version" ] || { echo "package.sh: no version in build/package/generated/nelisav_version.h" >&2; exit 1; }
scr32=build/win32/nelisav.scr
scr64=build/win64/nelisav.scr
rm -rf dist build/package/stage
mkdir -p dist build/package/stage

echo "== package: nelisav_${version}_amd64.deb"
cpack --config build/package/CPackConfig.cmake -B build/package/stage/cpack >/dev/null
mv build/package/stage/cpack/nelisav_"${version}"_*.deb dist/
deb=$(ls dist/nelisav_"${version}"_*.deb)
# Errors fail the release; warnings and notes are printed for a person to read.
lintian --fail-on error --tag-display-limit 0 "$deb"
# mate-screensaver offers the hacks that have a desktop entry in its folder,
# each run with -root in the window it hands over.
entry=build/package/stage/nelisav.desktop
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/screensavers/nelisav.desktop > "$entry"
desktop-file-validate --no-hints "$entry"
grep -qx 'Exec=/usr/libexec/xscreensaver/nelisav -root' "$entry" ||
  { echo "package.sh: the desktop entry does not run the packaged hack with -root" >&2; exit 1; }

# The licence with Windows line ends, for the zip (installer.sh makes the installer's page its own).
sed 's/$/\r/' LICENSE > build/package/stage/LICENSE.txt

echo "== package: nelisav-${version}-setup.exe"
tools/package/installer.sh "$version" "$scr32" "$scr64" "dist/nelisav-${version}-setup.exe"

echo "== package: nelisav-${version}-windows.zip"
top=build/package/stage/nelisav-"${version}"-windows
mkdir -p "$top/32-bit" "$top/64-bit"
cp "$scr32" "$top/32-bit/nelisav.scr"
cp "$scr64" "$top/64-bit/nelisav.scr"
# Windows line ends, so that Notepad on any Windows shows the lines.
sed "s/@VERSION@/$version/g; s/\$/\r/" tools/package/windows-install.txt > "$top/INSTALL.txt"
cp build/package/stage/LICENSE.txt "$top/LICENSE.txt"
(cd build/package/stage && zip -q -X -r "../../../dist/nelisav-${version}-windows.zip" "nelisav-${version}-windows")

ls -l dist
