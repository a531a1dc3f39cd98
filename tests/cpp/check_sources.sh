#!/bin/sh
# The two builds compile the same sources: the objects of the R package's
# src/Makevars.in (first argument) are the sources CMakeLists.txt lists for
# the library built for R (the other arguments, relative to the project),
# and both are every .cpp under src/ but the console of a build without R.
set -eu
makevars=$1
shift
src=$(dirname "$makevars")
# OBJECTS = a.o b/c.o ... with continuation lines, as src/ paths.
r_build=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$makevars" |
  sed -n 's/^OBJECTS *= *//p' | tr -s ' \t' '\n' | sed '/^$/d' |
  sed 's|^\(.*\)\.o$|src/\1.cpp|' | sort)
cmake_build=$(printf '%s\n' "$@" | sort)
tree=$(cd "$src/.." && find src -name '*.cpp' ! -name console_stderr.cpp | sort)
status=0
if [ "$r_build" != "$cmake_build" ]; then
  echo "src/Makevars.in and CMakeLists.txt differ:"
  printf '%s\n' "$r_build" >"${TMPDIR:-/tmp}/talvo-r.$$"
  printf '%s\n' "$cmake_build" | diff "${TMPDIR:-/tmp}/talvo-r.$$" - || true
  rm -f "${TMPDIR:-/tmp}/talvo-r.$$"
  status=1
fi
if [ "$tree" != "$cmake_build" ]; then
  echo "the sources under src/ and CMakeLists.txt differ:"
  printf '%s\n' "$tree" >"${TMPDIR:-/tmp}/talvo-t.$$"
  printf '%s\n' "$cmake_build" | diff "${TMPDIR:-/tmp}/talvo-t.$$" - || true
  rm -f "${TMPDIR:-/tmp}/talvo-t.$$"
  status=1
fi
[ $status -eq 0 ] && echo "sources: $(echo $cmake_build | wc -w) files, the same in both builds"
exit $status
