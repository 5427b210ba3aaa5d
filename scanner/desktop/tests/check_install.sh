#!/usr/bin/env bash
# belvane installed into a fresh prefix, started as a desktop user would:
#   check_install.sh BUILD_DIR WORK_DIR DRIVER RECORDER RECEIVER_LIB_DIR VERSION
# (SANITIZER_PRELOAD, in a sanitizer build: the runtime preloaded before the
# driver.)
# --version works without a display; then three offscreen starts (driven by the
# LD_PRELOAD driver: START, one sweep, STOP, save pictures, close) with HOME
# and XDG_* in WORK_DIR and rtl_power on PATH:
#   1. with XDG_RUNTIME_DIR: settings written to $XDG_CONFIG_HOME/belvane/
#      (folder mode 700), rtl_power ran in a private folder under the runtime
#      folder (mode 700, the user's) that is gone after exit, pictures in
#      ~/Pictures/belvane with the status bar naming the folder, nothing
#      written beside the executable;
#   2. without XDG_RUNTIME_DIR: the private folder is made in TMPDIR, and the
#      settings of the first run are read (a range changed in the file);
#   3. with --portable DIR: settings, rtl_power's folder and pictures in DIR;
#   4. with --replay FILE (a name relative to the folder it starts in): the
#      recording's three sweeps play as recorded, the status bar counting
#      them, and rtl_power is not started.
# Bad options end with status 2 before a display is needed.
set -euo pipefail
build=$1 work=$2 driver=$3 recorder=$4 receiver=$5 version=$6
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component belvane >/dev/null
belvane=$prefix/bin/belvane
[ -x "$belvane" ] || fail "no $belvane"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$belvane" --version)
[ "$out" = "belvane $version" ] || fail "--version printed '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$belvane" --help | grep -q -- '--portable' ||
  fail "--help does not name --portable"
for bad in "--bogus" "--portable $work/missing" "stray" "--replay"; do
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$belvane" $bad 2>"$work/err" || status=$?
  [ "$status" = 2 ] && grep -q '^belvane: ' "$work/err" || fail "'belvane $bad' ended with $status"
done

home=$work/home
runtime=$work/runtime
tools=$work/tools
mkdir -p "$home" "$tools" "$work/tmp"
mkdir -m 700 "$runtime"
cp "$recorder" "$tools/rtl_power"
printf 'devices = 1\nseed = 3\ndeterministic = 1\ncarrier = 94700000 -25\n' >"$work/receiver.conf"
before=$(cd "$prefix" && find . | sort)

run() {  # run LOG [VAR=value...] [-- OPTIONS...]: one driven start; the report goes to $work/report
  local log=$1; shift
  local vars=()
  while [ $# -gt 0 ] && [ "${1#*=}" != "$1" ] && [ "${1#-}" = "$1" ]; do vars+=("$1"); shift; done
  env -i HOME="$home" PATH="$tools:/usr/bin:/bin" QT_QPA_PLATFORM=offscreen \
    XDG_CONFIG_HOME="$home/.config" LD_PRELOAD="${SANITIZER_PRELOAD:+$SANITIZER_PRELOAD:}$driver" \
    BELVANE_DRIVER_REPORT="$work/report" \
    RECORDER_LOG="$log" RECORDER_RECEIVER="$receiver" VIRTUAL_RECEIVER_CONFIG="$work/receiver.conf" \
    "${vars[@]}" "$belvane" "$@" >"$work/belvane.out" 2>&1 ||
    fail "belvane ended with $?: $(cat "$work/report" 2>/dev/null) $(tail -5 "$work/belvane.out")"
}

# 1. With a runtime folder.
run "$work/run1.log" XDG_RUNTIME_DIR="$runtime" TMPDIR="$work/tmp"
settings=$home/.config/belvane/belvane.ini
[ -f "$settings" ] || fail "no settings file in the XDG config folder"
[ "$(stat -c %a "$home/.config/belvane")" = 700 ] || fail "settings folder is not private"
grep -qx '\[App\]' "$settings" && grep -qx 'FromMHZ=64000000' "$settings" || fail "settings: $(cat "$settings")"
cwd=$(sed -n 's/^cwd=//p' "$work/run1.log" | sort -u)
case "$cwd" in
  "$runtime"/belvane-??????) ;;
  *) fail "rtl_power ran in '$cwd', not in a private folder of the runtime folder" ;;
esac
[ "$(sed -n 's/^mode=//p' "$work/run1.log" | sort -u)" = 700 ] ||
  fail "working folder: $(grep mode= "$work/run1.log")"
[ "$(sed -n 's/^owner=//p' "$work/run1.log" | sort -u)" = "$(id -u)" ] ||
  fail "working folder is not the user's"
[ ! -e "$cwd" ] || fail "working folder $cwd left behind"
[ -z "$(ls -A "$runtime")" ] || fail "runtime folder keeps $(ls -A "$runtime")"
pictures=$home/Pictures/belvane
ls "$pictures"/spectrum_64000000-108000000_*.bmp >/dev/null 2>&1 || fail "no spectrum picture in $pictures"
ls "$pictures"/waterfall_64000000-108000000_*.bmp >/dev/null 2>&1 || fail "no waterfall picture in $pictures"
[ "$(cat "$work/report")" = "Spectrum and waterfall saved in $pictures" ] ||
  fail "status bar: $(cat "$work/report")"
[ "$(cd "$prefix" && find . | sort)" = "$before" ] || fail "files written beside the executable"
[ -z "$(find "$home" -name scan.csv)" ] || fail "a scan.csv was left in the home folder"

# 2. Without one, and with the range changed in the settings file.
sed -i 's/^FromMHZ=.*/FromMHZ=88000000/' "$settings"
run "$work/run2.log" TMPDIR="$work/tmp"
cwd=$(sed -n 's/^cwd=//p' "$work/run2.log" | sort -u)
case "$cwd" in
  "$work/tmp"/belvane-??????) ;;
  *) fail "without XDG_RUNTIME_DIR rtl_power ran in '$cwd'" ;;
esac
grep -q '^args=-f 88000000:108000000:100k ' "$work/run2.log" ||
  fail "the settings file was not read: $(grep args= "$work/run2.log")"
[ ! -e "$cwd" ] || fail "working folder $cwd left behind"
[ "$(cd "$prefix" && find . | sort)" = "$before" ] || fail "files written beside the executable"
# 3. --portable: everything in that folder, nothing in the user's folders.
portable=$work/portable
mkdir -p "$portable"
rm -rf "$home/.config" "$pictures"
run "$work/run3.log" XDG_RUNTIME_DIR="$runtime" --portable "$portable"
[ "$(sed -n 's/^cwd=//p' "$work/run3.log" | sort -u)" = "$portable" ] ||
  fail "with --portable rtl_power ran in $(grep cwd= "$work/run3.log")"
[ -f "$portable/belvane.ini" ] || fail "no settings file in the --portable folder"
ls "$portable"/spectrum_*.bmp "$portable"/waterfall_*.bmp >/dev/null 2>&1 || fail "no pictures in the --portable folder"
[ "$(cat "$work/report")" = "Spectrum and waterfall saved" ] || fail "status bar: $(cat "$work/report")"
# (Qt keeps its own dialogs' settings in ~/.config/QtProject.conf in any mode.)
[ ! -e "$home/.config/belvane" ] && [ ! -e "$pictures" ] ||
  fail "--portable wrote into the user's folders: $(find "$home")"
# 4. --replay: a recording of three sweeps a second apart, named as a user
#    types it in the folder that holds it.
for second in 1 2 3; do
  printf '2026-12-14, 14:00:0%s, 88000000, 89000000, 500000.00, 12, -80.0, -3%s.0, -80.0\n' \
    "$second" "$second"
done >"$work/session.csv"
cd "$work"
run "$work/run4.log" XDG_RUNTIME_DIR="$runtime" BELVANE_DRIVER_REPLAY=1 --replay session.csv
[ "$(cat "$work/report")" = "Replaying session.csv: sweep 1 of 3
Replaying session.csv: sweep 2 of 3" ] || fail "--replay: status bar showed $(cat "$work/report")"
[ ! -e "$work/run4.log" ] || fail "rtl_power started during a replay: $(cat "$work/run4.log")"
echo "installed belvane: version, options, settings, private working folder, pictures and replay check out"
