#!/usr/bin/env bash
# Runs nelisav-trace and nelisav-render of two builds on the same set of scenes
# and compares what they write byte for byte: the trace text, the PNG stills
# and the GIF. A change that should leave the scene as it was must pass this.
#
#   tools/compare_outputs.sh BEFORE AFTER
#
# BEFORE and AFTER are build folders (holding tools/nelisav-trace and
# tools/nelisav-render) or folders holding the two programs themselves.
# Exits 0 when every output is identical, 1 at the first difference.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR" >&2
  exit 2
fi

tool() {   # tool DIR NAME: the program of that name in a build folder or a plain one
  if [ -x "$1/tools/$2" ]; then echo "$1/tools/$2"; elif [ -x "$1/$2" ]; then echo "$1/$2"; else
    echo "$0: no $2 in $1" >&2; exit 2; fi
}
before_trace=$(tool "$1" nelisav-trace); before_render=$(tool "$1" nelisav-render)
after_trace=$(tool "$2" nelisav-trace); after_render=$(tool "$2" nelisav-render)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seed monsters screen view ticks ("-" for a view the size of the screen).
# Large screens run fewer ticks: the render of a 4K frame is the slow part.
configs=(
  "1 1 800x600 - 3000"
  "7 2 800x600 152x112 3000"
  "42 3 1024x768 400x300 3000"
  "99 4 1920x1080 - 2000"
  "1234 5 1920x1080 152x112 3000"
  "65535 6 800x600 - 4000"
  "31337 6 1280x1024 400x300 3000"
  "5 2 3840x2160 - 600"
  "77 3 3840x2160 400x300 1500"
  "2024 1 640x480 152x112 4000"
  "8 6 1920x1080 400x300 3000"
  "0 2 1024x768 - 5000"
)

run_one() {   # run_one SIDE TRACE RENDER seed monsters screen view ticks
  local side=$1 trace=$2 render=$3 seed=$4 monsters=$5 screen=$6 view=$7 ticks=$8
  local out="$work/$side/$seed-$monsters-$screen-$view"
  mkdir -p "$out/frames"
  local args=(--seed "$seed" --monsters "$monsters" --screen "$screen" --ticks "$ticks")
  [ "$view" != - ] && args+=(--view "$view")
  "$trace" "${args[@]}" > "$out/trace.jsonl"
  "$render" "${args[@]}" --quiet --frames "$out/frames" --every $((ticks / 5)) \
    --gif "$out/scene.gif" --gif-step 8
}

status=0
for c in "${configs[@]}"; do
  # shellcheck disable=SC2086
  set -- $c
  run_one before "$before_trace" "$before_render" "$@"
  run_one after "$after_trace" "$after_render" "$@"
  name="$1-$2-$3-$4"
  if diff -rq "$work/before/$name" "$work/after/$name" > "$work/diff" && [ -s "$work/before/$name/trace.jsonl" ]; then
    echo "same:    seed $1, $2 monsters, screen $3, view $4, $5 ticks ($(ls "$work/before/$name/frames" | wc -l) stills, $(wc -l < "$work/before/$name/trace.jsonl") trace lines)"
  else
    echo "DIFFERS: seed $1, $2 monsters, screen $3, view $4, $5 ticks" >&2
    cat "$work/diff" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "compare_outputs: every trace, still and animation is identical"
exit $status
