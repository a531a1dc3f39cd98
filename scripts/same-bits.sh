#!/bin/sh
# Whether a change moves any result: the library and the R package of the
# git revision REV (default main) and of the working tree, each built
# alone, run the same table of calls, every export and every R function on
# sizes and grids (same-bits/dump_exports.c, same-bits/dump.R); their
# outputs must agree byte for byte.
#
#   sh scripts/same-bits.sh [REV]
set -eu
rev=${1:-main}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/before" "$work/after"
git -C "$root" archive "$rev" | tar -x -C "$work/before"
(cd "$root" && git ls-files -co --exclude-standard | tar -c -T - ) | tar -x -C "$work/after"
cc -O1 "$root/scripts/same-bits/dump_exports.c" -o "$work/dump_exports" -ldl -lm
for side in before after; do
  src=$work/$side
  cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DTALVO_TESTS=OFF >/dev/null
  cmake --build "$src/build" -j "${JOBS:-4}" >/dev/null
  mkdir -p "$src/Rlib"
  R CMD INSTALL --no-multiarch --library="$src/Rlib" "$src" >"$src/install.log" 2>&1 ||
    { cat "$src/install.log"; exit 1; }
  "$work/dump_exports" "$src/build/libtalvo.so" >"$work/$side.c.out"
  R_LIBS="$src/Rlib" Rscript "$root/scripts/same-bits/dump.R" "$work/$side.R.out"
done
status=0
for kind in c R; do
  a=$(sha256sum <"$work/before.$kind.out")
  b=$(sha256sum <"$work/after.$kind.out")
  if [ "$a" = "$b" ]; then
    echo "same bits ($kind): ${a%% *}"
  else
    echo "the $kind outputs differ: $rev ${a%% *}, the tree ${b%% *}"
    status=1
  fi
done
exit $status
