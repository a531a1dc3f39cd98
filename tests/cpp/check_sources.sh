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
# differ WHAT A B: says how the lists A and B differ, and fails, if they do.
differ() {
  [ "$2" = "$3" ] && return 0
  echo "$1 differ:"
  printf '%s\n' "$2" >"${TMPDIR:-/tmp}/talvo-sources.$$"
  printf '%s\n' "$3" | diff "${TMPDIR:-/tmp}/talvo-sources.$$" - || true
  rm -f "${TMPDIR:-/tmp}/talvo-sources.$$"
  return 1
}
status=0
differ "src/Makevars.in and CMakeLists.txt" "$r_build" "$cmake_build" || status=1
differ "the sources under src/ and CMakeLists.txt" "$tree" "$cmake_build" || status=1
[ $status -eq 0 ] && echo "sources: $(echo $cmake_build | wc -w) files, the same in both builds"
exit $status
