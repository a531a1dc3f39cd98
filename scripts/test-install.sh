#!/bin/sh
# cmake --install of a build, then the consumer project tests/consumer
# built out of the tree against the installed copy, once by
# find_package(talvo) and once by pkg-config, and run: test-install.sh BUILD
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
stage="$build/stage"
rm -rf "$stage" "$build/consumer"
cmake --install "$build" --prefix "$stage" >/dev/null
for f in include/talvo.h; do
  [ -f "$stage/$f" ] || { echo "install: $f missing"; exit 1; }
done
pcdir=$(dirname "$(find "$stage" -name talvo.pc | head -n 1)")

# The one message the consumer provokes, on the console of a build
# without R, the standard error stream.
run() {
  "$1" 2>"$1.stderr"
  if [ "$(cat "$1.stderr")" != "allocation failure in dvector()" ]; then
    echo "install: $1 printed on stderr: $(cat "$1.stderr")"
    exit 1
  fi
}

cmake -S "$src/tests/consumer" -B "$build/consumer" \
  -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$build/consumer" >/dev/null
run "$build/consumer/consumer"

export PKG_CONFIG_PATH="$pcdir"
libdir=$(pkg-config --variable=libdir talvo)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$src/tests/consumer/consumer.c" \
  $(pkg-config --cflags --libs talvo) -lm -Wl,-rpath,"$libdir" \
  -o "$build/consumer/consumer-pc"
run "$build/consumer/consumer-pc"
echo "install: find_package(talvo) and pkg-config consumers built and ran"
