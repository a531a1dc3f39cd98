#!/bin/sh
# The shared library exports exactly the public operations, by plain name.
set -eu
want="coherence_call coherence_sim_call cwt cwtmorlet dmatrix dvector four1 free_dmatrix free_dvector free_imatrix imatrix invcwt invmorlet morletFD scalinv scaling"
got=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
want=$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
  echo "exported: $got"
  echo "expected: $want"
  exit 1
fi
echo "exports: $got"
