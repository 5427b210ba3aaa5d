#!/bin/sh
# Stands in for rtl_power in the window tests. It runs in the program folder
# (its current directory) and is steered by files there:
#   delay         seconds to sleep before finishing
#   fail_message  printed to the error output, then exit with fail_status (default 1)
#   next.levels   one line of levels per hop: written to scan.csv as rtl_power
#                 would, the hops laid evenly over the range of the -f argument
#   next.csv      copied to scan.csv on success as it is (when there is no
#                 next.levels), for cut and foreign files
#   hang          never finish (after writing scan.csv)
#   ignore_term   ignore SIGTERM; each one is noted in signals.log
# Every run appends its arguments to runs.log and its process id to
# pids.log; a run that starts while another one is still going appends
# OVERLAP.
if [ -f ignore_term ]; then trap 'echo TERM >> signals.log' TERM; fi
echo $$ >> pids.log
if [ -f running ]; then echo OVERLAP >> runs.log; fi
: > running
printf '%s\n' "$*" >> runs.log
if [ -f delay ]; then sleep "$(cat delay)"; fi
if [ -f fail_message ]; then
  rm -f running
  cat fail_message >&2
  exit "$(cat fail_status 2>/dev/null || echo 1)"
fi
if [ -f next.levels ]; then
  range=
  while [ $# -gt 0 ]; do
    if [ "$1" = -f ]; then range=$2; fi
    shift
  done
  awk -v range="$range" '
    { lines[NR] = $0 }
    END {
      split(range, part, ":")
      from = part[1] + 0; span = part[2] - from
      for (i = 1; i <= NR; i++) {
        low = from + int(span * (i - 1) / NR); high = from + int(span * i / NR)
        bins = split(lines[i], unused, ",")
        printf "2026-12-14, 14:05:09, %d, %d, %.2f, 12, %s\n", low, high, (high - low) / bins, lines[i]
      }
    }' next.levels > scan.csv
elif [ -f next.csv ]; then
  cp next.csv scan.csv
fi
if [ -f hang ]; then
  while :; do sleep 0.05; done
fi
rm -f running
exit 0
