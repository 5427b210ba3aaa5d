#!/usr/bin/env bash
# tools/start-belvane with a stand-in belvane: without a receiver on USB it
# lays out the demo program folder, says so, and starts the copy there, whose
# rtl_power then measures the demo band; a settings file the user changed
# survives the next start; with a receiver it starts the built program itself.
#   start_belvane_test.sh REPO_ROOT RECEIVER_LIB_DIR
set -euo pipefail

repo=$1
lib=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$build/scanner/ui" "$build/tools/virtual-receiver" "$work/usb/1-1" "$work/usb/2-1"
ln -s "$lib" "$build/tools/virtual-receiver/lib"
# What belvane does in a sweep, from its own folder.
cat > "$build/scanner/ui/belvane" <<'STANDIN'
#!/bin/sh
folder=$(cd "$(dirname "$0")" && pwd)
cd "$folder" && LD_BIND_NOW=1 ./rtl_power -f 88000000:108000000:100k -1 -i 1s scan.csv >rtl_power.log 2>&1
echo "stand-in ran in $folder"
STANDIN
chmod +x "$build/scanner/ui/belvane"
# No receiver: a mouse and a hub.
echo 046d > "$work/usb/1-1/idVendor"; echo c077 > "$work/usb/1-1/idProduct"
echo 1d6b > "$work/usb/2-1/idVendor"; echo 0002 > "$work/usb/2-1/idProduct"

start() { BELVANE_USB_DEVICES=$work/usb "$repo/tools/start-belvane" "$build"; }

out=$(start)
demo=$build/demo
grep -q "running the demo with a virtual receiver" <<<"$out" || fail "no demo notice: $out"
grep -q "stand-in ran in $demo\$" <<<"$out" || fail "not started from the demo folder: $out"
for f in belvane rtl_power lib/librtlsdr.so.0 virtual-receiver.conf belvane.ini; do
  [ -f "$demo/$f" ] || fail "demo folder lacks $f"
done
[ -L "$demo/belvane" ] && fail "belvane is a symbolic link"
grep -qx "FromMHZ=88000000" "$demo/belvane.ini" || fail "settings do not start at 88 MHz"
grep -qx "TillMHZ=108000000" "$demo/belvane.ini" || fail "settings do not end at 108 MHz"
[ -s "$demo/scan.csv" ] || fail "rtl_power wrote no scan.csv: $(cat "$demo/rtl_power.log")"

# The strongest bin of the sweep is the strongest configured station, and it
# stands well above the median level.
strongest_hz=$(awk '$1 == "carrier" && (best == "" || $3 > best) { best = $3; hz = $2 } END { print hz }' \
  FS='[ \t=]+' "$demo/virtual-receiver.conf")
case "$strongest_hz" in
  *M) strongest_hz=$(awk -v f="${strongest_hz%M}" 'BEGIN { printf "%.0f", f * 1e6 }') ;;
esac
bins=$(awk -F', *' '{ for (i = 7; i <= NF; ++i) printf "%.0f %s\n", $3 + (i - 7) * $5, $i }' "$demo/scan.csv")
read -r peak_hz peak_db < <(sort -k2,2 -g -r <<<"$bins" | head -n 1)
count=$(wc -l <<<"$bins")
median_db=$(sort -k2,2 -g <<<"$bins" | sed -n "$((count / 2 + 1))p" | cut -d' ' -f2)
awk -v a="$peak_hz" -v b="$strongest_hz" 'BEGIN { d = a - b; exit !(d < 78125 && d > -78125) }' ||
  fail "strongest bin at $peak_hz Hz, strongest station at $strongest_hz Hz"
awk -v p="$peak_db" -v m="$median_db" 'BEGIN { exit !(p - m > 20) }' ||
  fail "peak $peak_db dB is not 20 dB above the median $median_db dB"

# The user's settings survive the next start; the executable is refreshed.
echo "DrawTime=1" >> "$demo/belvane.ini"
echo "# rebuilt" >> "$build/scanner/ui/belvane"
start >/dev/null
grep -qx "DrawTime=1" "$demo/belvane.ini" || fail "settings file was replaced"
cmp -s "$build/scanner/ui/belvane" "$demo/belvane" || fail "demo copy of belvane not refreshed"

# A receiver on USB (upper-case hex as some kernels write it): the program
# starts from the build folder, no demo.
mkdir -p "$work/usb/3-2"
echo 0BDA > "$work/usb/3-2/idVendor"; echo 2838 > "$work/usb/3-2/idProduct"
out=$(start)
grep -q "stand-in ran in $build/scanner/ui\$" <<<"$out" || fail "with a receiver: $out"
grep -q "virtual receiver" <<<"$out" && fail "with a receiver the demo notice appeared: $out"

# BELVANE_DEMO forces the demo even then.
out=$(BELVANE_DEMO=1 start)
grep -q "stand-in ran in $demo\$" <<<"$out" || fail "BELVANE_DEMO=1: $out"
echo "start-belvane: demo and receiver cases passed"
