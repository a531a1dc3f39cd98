#!/bin/sh
# The shared library exports exactly the public operations, by plain name:
# the thirteen of the header, the .C entry cwtmorlet and the four .Call
# entries that R finds by name.
set -eu
want="binnedlogpower cwt cwtmorlet cwtmorlet_call dmatrix dvector four1 free_dmatrix free_dvector free_imatrix imatrix invcwt invmorlet invmorlet_call morletFD rednoisequantiles scalinv scaling"
got=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
want=$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
  echo "exported: $got"
  echo "expected: $want"
  exit 1
fi
echo "exports: $got"
