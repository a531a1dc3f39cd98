#!/bin/sh
# The rooms of src/ include one another one way only: numeric/ (the arrays
# and the FFTs) below wavelet/ (the transform), below analysis/ (the
# statistics on it), below host/ (the only code that knows R). A room may
# include its own files, those of the rooms below it and src/'s own
# headers (platform, config, console), never a room above it.
#
#   sh check_rooms.sh SRC
set -eu
src=$1
status=0
# above ROOM: the rooms a file of ROOM must not include.
above() {
  case $1 in
    numeric) echo "wavelet analysis host" ;;
    wavelet) echo "analysis host" ;;
    analysis) echo "host" ;;
    *) echo "" ;;
  esac
}
for room in numeric wavelet analysis host; do
  for up in $(above $room); do
    found=$(grep -ln "#include \"\.\./$up/" "$src/$room"/* 2>/dev/null || true)
    for f in $found; do
      echo "$f (in $room/) includes $up/, a room above it:"
      grep -n "#include \"\.\./$up/" "$f"
      status=1
    done
  done
done
[ $status -eq 0 ] && echo "rooms: numeric < wavelet < analysis < host, no include runs back up"
exit $status
