#!/bin/sh
# rtl_power for the install test, found on PATH: notes where it runs and how
# private that folder is, then runs the system's rtl_power on the virtual
# receiver.
#   RECORDER_LOG         file that gets "cwd=<folder>", "mode=<octal>",
#                        "owner=<uid>" and "args=<arguments>"
#   RECORDER_RECEIVER    folder of the virtual receiver's librtlsdr.so.0
#   VIRTUAL_RECEIVER_CONFIG  the band it hears
# The system's tools get neither the window driver nor, in a sanitizer
# build, the sanitizer runtime preloaded before it (which hangs them).
unset LD_PRELOAD
{
  echo "cwd=$(pwd)"
  echo "mode=$(stat -c %a .)"
  echo "owner=$(stat -c %u .)"
  echo "args=$*"
} >> "$RECORDER_LOG"
LD_LIBRARY_PATH=$RECORDER_RECEIVER exec /usr/bin/rtl_power "$@"
