#!/bin/sh
# R CMD check --as-cran of the tarball $1 as on a machine without the
# suggested packages that only tests, examples and pictures use (future,
# future.apply, ggplot2, progressr, vdiffr): R's site library seen through
# a folder of links to every package in it but those, and an empty local
# repository in place of CRAN (offline, the check asks it about the
# missing ones). Every test and example needing one must skip; the check
# must end at the three explained NOTEs and the one R gives for absent
# suggested packages (scripts/cran-notes.sh ... absent).
set -eu
here=$(pwd)
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
makevars=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$work/repo/src/contrib" "$work/repo/web/packages" "$work/check"
for site in /usr/local/lib/R/site-library /usr/lib/R/site-library; do
  [ -d "$site" ] || continue
  for d in "$site"/*; do
    b=$(basename "$d")
    case $b in
      future|future.apply|ggplot2|progressr|vdiffr) ;;
      *) [ -e "$work/lib/$b" ] || ln -s "$d" "$work/lib/$b" ;;
    esac
  done
done
: >"$work/repo/src/contrib/PACKAGES"
Rscript -e 'saveRDS(data.frame(Package = character(0), Version = character(0), Depends = character(0), Maintainer = character(0)), commandArgs(TRUE)[1])' \
  "$work/repo/web/packages/packages.rds"
printf 'options(repos = c(CRAN = "file://%s/repo"))\n' "$work" >"$work/profile.R"
cd "$work/check"
R_PROFILE_USER="$work/profile.R" R_LIBS_SITE="$work/lib" R_LIBS= \
  _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
  R_MAKEVARS_USER="$makevars" \
  R CMD check --as-cran --no-manual "$tarball" >check.log 2>&1 || { cat check.log; exit 1; }
cp check.log "$(dirname "$tarball")/r-check-bare.log"
sh "$here/scripts/cran-notes.sh" check.log absent
grep '^Status' check.log | sed 's/^/R CMD check --as-cran without the suggested packages: /'
