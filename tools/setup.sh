#!/usr/bin/env bash
# Installs what a task needs on a Debian 12 machine: the packages listed in
# tools/deps/SET.txt (one a line, '#' starts a comment) for each SET named.
#   tools/setup.sh run        building and running the Linux program (tools/run.sh)
#   tools/setup.sh all        every set: the .scr, every test, the releases (the default)
#   tools/setup.sh run x11    the program and its X11 checks, and so on
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(all)
lists=()
for set in "${sets[@]}"; do
  if [ "$set" = all ]; then
    lists+=(tools/deps/*.txt)
  elif [ -f "tools/deps/$set.txt" ]; then
    lists+=("tools/deps/$set.txt")
  else
    echo "setup: no package set '$set' (tools/deps/*.txt, or all)" >&2
    exit 2
  fi
done
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_if_needed dpkg --add-architecture i386
  need_update=1
fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "setup: installing ${missing[*]:-nothing new}"
  sudo_if_needed apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Japanese dialog texts need a Japanese locale for Wine's ANSI calls.
if printf '%s\n' "${lists[@]}" | grep -qx tools/deps/win32.txt && command -v locale-gen >/dev/null && ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    sudo_if_needed sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | sudo_if_needed tee -a /etc/locale.gen >/dev/null
    sudo_if_needed locale-gen >/dev/null
  fi
fi
