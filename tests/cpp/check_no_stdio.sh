#!/bin/sh
# A library built for R writes nothing to stdout or stderr and never ends
# the process: none of the C library's streams, printing or exit functions
# is among what it takes from other libraries (its console is Rprintf).
set -eu
bad=$(nm -D --undefined-only "$1" | awk '{print $NF}' | sed 's/@.*//' |
  grep -xE 'std(in|out|err)|v?f?printf|f?puts|putc(har)?|fputc|fwrite|perror|abort|_?exit|__assert_fail' || true)
if [ -n "$bad" ]; then
  echo "the library takes: $(echo $bad)"
  exit 1
fi
echo "no stdio, exit or abort in $1"
