#!/bin/sh
# Stand-in for rtl_power in the process tests. Driven by environment
# variables so each test picks its behaviour:
#   FAKE_REPORT      file that gets the arguments (one per line), the working
#                    folder, whether FAKE_CHECK_FD is open, and the session id
#   FAKE_CHECK_FD    descriptor number to look for in this process
#   FAKE_CSV         file copied to the last argument (the output file name)
#   FAKE_SLEEP       seconds to sleep before exiting
#   FAKE_STDERR      text printed to the error output (may hold line breaks)
#   FAKE_STATUS      exit status (default 0)
#   FAKE_PID_FILE    file that gets this process's id at start
#   FAKE_IGNORE_TERM 1: ignore SIGTERM (so do the processes it starts)
#   FAKE_STRAY_FILE  start a process of the group that ignores SIGTERM and
#                    sleeps; the file gets its id
#   FAKE_HANG        1: never exit (after copying FAKE_CSV)
if [ -n "$FAKE_IGNORE_TERM" ]; then
    trap '' TERM
fi
if [ -n "$FAKE_PID_FILE" ]; then
    echo $$ >"$FAKE_PID_FILE.new" && mv "$FAKE_PID_FILE.new" "$FAKE_PID_FILE"
fi
if [ -n "$FAKE_STRAY_FILE" ]; then
    (trap '' TERM; exec sleep 1000) &
    echo $! >"$FAKE_STRAY_FILE.new" && mv "$FAKE_STRAY_FILE.new" "$FAKE_STRAY_FILE"
fi
if [ -n "$FAKE_REPORT" ]; then
    for argument in "$@"; do
        printf 'arg:%s\n' "$argument"
    done >"$FAKE_REPORT"
    printf 'cwd:%s\n' "$(pwd)" >>"$FAKE_REPORT"
    if [ -n "$FAKE_CHECK_FD" ]; then
        if [ -e "/proc/$$/fd/$FAKE_CHECK_FD" ]; then
            echo "fd:open" >>"$FAKE_REPORT"
        else
            echo "fd:closed" >>"$FAKE_REPORT"
        fi
    fi
    # Field 6 of /proc/PID/stat is the session id; a new session has the
    # leader's process id.
    session=$(cut -d' ' -f6 "/proc/$$/stat")
    if [ "$session" = "$$" ]; then
        echo "session:own" >>"$FAKE_REPORT"
    else
        echo "session:inherited" >>"$FAKE_REPORT"
    fi
fi
if [ -n "$FAKE_CSV" ]; then
    for last in "$@"; do :; done
    cp "$FAKE_CSV" "$last"
fi
if [ -n "$FAKE_SLEEP" ]; then
    sleep "$FAKE_SLEEP"
fi
if [ -n "$FAKE_HANG" ]; then
    while :; do sleep 1; done
fi
if [ -n "$FAKE_STDERR" ]; then
    printf '%s' "$FAKE_STDERR" >&2
fi
exit "${FAKE_STATUS:-0}"
