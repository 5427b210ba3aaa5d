#!/bin/sh
# Stands in for rtl_power in the window tests. It runs in the program folder
# (its current directory) and is steered by files there:
#   delay         seconds to sleep before finishing
#   fail_message  printed to the error output, then exit with fail_status (default 1)
#   next.csv      copied to scan.csv on success
# Every run appends its arguments to runs.log; a run that starts while
# another one is still going appends OVERLAP.
if [ -f running ]; then echo OVERLAP >> runs.log; fi
: > running
printf '%s\n' "$*" >> runs.log
if [ -f delay ]; then sleep "$(cat delay)"; fi
rm -f running
if [ -f fail_message ]; then
  cat fail_message >&2
  exit "$(cat fail_status 2>/dev/null || echo 1)"
fi
if [ -f next.csv ]; then cp next.csv scan.csv; fi
exit 0
