#!/bin/sh
# Reads the log of R CMD check --as-cran and fails on any ERROR or WARNING,
# and on any NOTE but these three, each in the exact words R gives it:
# - the top-level folder include/: the library's public C header, where a
#   C program that links the library finds it;
# - no calls to R_registerRoutines and R_useDynamicSymbols: R finds the
#   library's entries by their plain names in its export table, which is
#   how the library is meant to be loaded;
# - "unable to verify current time": the check asks a time server, and the
#   build machine is offline.
# The count of R's own Status line must be those of them that occurred.
# With a second argument "absent" (scripts/check-bare.sh), one more NOTE
# is allowed: the one R gives when the suggested packages that the tests
# and examples skip without (future, future.apply, ggplot2, progressr,
# vdiffr) are not installed.
set -eu
absent="${2:-}"

# R quotes with typographic quotes in a UTF-8 locale, plain ones otherwise.
sed "s/‘/'/g; s/’/'/g" "$1" | awk -v absent="$absent" '
  function flush() {
    if ((head, body) in allowed) explained++
    else if (head ~ /\.\.\. *(NOTE|WARNING|ERROR)$/ ||
             body ~ /\n *(NOTE|WARNING|ERROR)(\n|$)/)
      bad = bad "\n" head body
    head = ""
  }
  BEGIN {
    allowed["* checking top-level files ... NOTE",
            "\nNon-standard file/directory found at top level:\n  '\''include'\''"]
    allowed["* checking compiled code ... NOTE",
            "\nFile '\''talvo/libs/talvo.so'\'':" \
            "\n  Found no calls to: '\''R_registerRoutines'\'', '\''R_useDynamicSymbols'\''" \
            "\n\nIt is good practice to register native routines and to disable symbol" \
            "\nsearch.\n\nSee '\''Writing portable packages'\'' in the '\''Writing R Extensions'\'' manual."]
    allowed["* checking for future file timestamps ... NOTE",
            "\nunable to verify current time"]
    if (absent == "absent")
      allowed["* checking package dependencies ... NOTE",
              "\nPackages suggested but not available for checking:" \
              "\n  '\''future'\'', '\''future.apply'\'', '\''ggplot2'\'', '\''progressr'\'', '\''vdiffr'\''"]
  }
  # One section per "* checking ..." line, with the lines below it, up to
  # the Status line of the summary.
  /^\* / { flush(); head = $0; body = ""; next }
  /^Status:/ { flush(); status = $0; next }
  head != "" { body = body "\n" $0 }
  END {
    flush()
    notes = 0
    if (match(status, /[0-9]+ NOTE/)) notes = substr(status, RSTART, RLENGTH - 5) + 0
    if (status == "" || status ~ /ERROR|WARNING/ || notes != explained)
      bad = bad "\n" (status == "" ? "no Status line: the check did not finish" : status)
    if (bad != "") { print "R CMD check --as-cran: not allowed:" bad; exit 1 }
  }
'
