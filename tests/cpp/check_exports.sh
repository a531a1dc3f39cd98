#!/bin/sh
# The shared library exports exactly the public operations, by plain name:
# the operations of the header and, when it is built for R (second argument
# "R"), the .External entries that R finds by name.
set -eu
want="cwt cwtmorlet dmatrix dvector four1 free_dmatrix free_dvector free_imatrix imatrix invcwt invmorlet morletFD scalinv scaling"
if [ "${2:-}" = R ]; then want="$want band_pass_call binnedlogpower coherence_series_call coherence_sim_call column_mask_call cone_of_influence_call cone_reach_call criticalarea_call cross_wavelet_call cwtmorlet_call histogram_quantiles_call invmorlet_call patches_call rednoisequantiles same_transform_call sided_share_call three_series_series_call three_series_sim_call wwz_call wwz_red_noise_call"; fi
got=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
want=$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
  echo "exported: $got"
  echo "expected: $want"
  exit 1
fi
echo "exports: $got"
