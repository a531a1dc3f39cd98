#!/bin/sh
# The README's C example, tested as it is printed: under "## From C" the
# ```c block must be examples/sine.c to the byte, the lines of the ```sh
# block after it are run as they stand from the top of the clone, and what
# they print last must be the ```text block after that (before it come the
# build's own lines).
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Fenced block k (1, 2, 3) of the section "## From C" into its own file.
awk -v dir="$tmp" '
  /^## / { in_c = ($0 == "## From C") }
  in_c && /^```/ {
    if (open) { open = 0; close(file) } else { open = 1; k++; file = dir "/block" k }
    next
  }
  in_c && open { print > file }
' README.md
for k in 1 2 3; do
  [ -f "$tmp/block$k" ] || { echo "README: the C example lacks block $k"; exit 1; }
done
if ! cmp -s "$tmp/block1" examples/sine.c; then
  echo "README: the C program differs from examples/sine.c:"
  diff "$tmp/block1" examples/sine.c || true
  exit 1
fi
sh -e "$tmp/block2" >"$tmp/all"
tail -n "$(wc -l <"$tmp/block3")" "$tmp/all" >"$tmp/out"
if ! cmp -s "$tmp/out" "$tmp/block3"; then
  echo "README: the C example printed something else:"
  diff "$tmp/block3" "$tmp/out" || true
  exit 1
fi
echo "README C example: compiled, ran and printed what the README shows"
