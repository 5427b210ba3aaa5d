#!/usr/bin/env bash
# tools/start-belvane with BELVANE_DEMO=hackrf and a stand-in belvane: it lays
# out BUILD/demo-hackrf with both virtual devices and the HackRF chosen, and
# the copy there sweeps the 2.4 GHz demo band through the system's
# hackrf_sweep; a HackRF on USB counts as a receiver (no demo).
#   start_belvane_hackrf_test.sh REPO_ROOT RECEIVER_LIB_DIR HACKRF_LIB_DIR
set -euo pipefail

repo=$1
receiver_lib=$2
hackrf_lib=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$build/scanner/ui" "$build/tools/virtual-receiver" "$build/tools/virtual-hackrf" \
  "$work/usb/1-1"
ln -s "$receiver_lib" "$build/tools/virtual-receiver/lib"
ln -s "$hackrf_lib" "$build/tools/virtual-hackrf/lib"
# What belvane does in a HackRF sweep, from its own folder.
cat > "$build/scanner/ui/belvane" <<'STANDIN'
#!/bin/sh
folder=$(cd "$(dirname "$0")" && pwd)
cd "$folder" && LD_BIND_NOW=1 ./hackrf_sweep -f 2400:2500 -1 -r scan.csv >hackrf_sweep.log 2>&1
echo "stand-in ran in $folder"
STANDIN
chmod +x "$build/scanner/ui/belvane"
echo 046d > "$work/usb/1-1/idVendor"; echo c077 > "$work/usb/1-1/idProduct"

start() { BELVANE_USB_DEVICES=$work/usb "$repo/tools/start-belvane" "$build"; }

out=$(BELVANE_DEMO=hackrf start)
demo=$build/demo-hackrf
grep -q "running the demo with a virtual HackRF" <<<"$out" || fail "no demo notice: $out"
grep -q "stand-in ran in $demo\$" <<<"$out" || fail "not started from the demo folder: $out"
for f in belvane rtl_power hackrf_sweep lib/librtlsdr.so.0 lib/libhackrf.so.0 \
    virtual-receiver.conf virtual-hackrf.conf belvane.ini; do
  [ -f "$demo/$f" ] || fail "demo folder lacks $f"
done
grep -qx "Receiver=1" "$demo/belvane.ini" || fail "settings do not choose the HackRF"
grep -qx "TillMHZ=2500000000" "$demo/belvane.ini" || fail "settings do not end at 2.5 GHz"
[ -s "$demo/scan.csv" ] || fail "hackrf_sweep wrote no scan.csv: $(cat "$demo/hackrf_sweep.log")"

# The strongest bin is the strongest carrier of the band (1 MHz bins); the
# configuration also has carriers for the RTL2832U's range.
read -r peak_hz _ < <(awk -F', *' '{ for (i = 7; i <= NF; ++i) printf "%.0f %s\n", $3 + (i - 6.5) * $5, $i }' \
  "$demo/scan.csv" | sort -k2,2 -g -r | head -n 1)
strongest=$(awk '$1 == "carrier" && $2 + 0 >= 2400 && $2 + 0 <= 2500 && (best == "" || $3 > best) {
    best = $3; hz = $2 } END { print hz }' \
  FS='[ \t=]+' "$demo/virtual-hackrf.conf")
strongest_hz=$(awk -v f="${strongest%M}" 'BEGIN { printf "%.0f", f * 1e6 }')
awk -v a="$peak_hz" -v b="$strongest_hz" 'BEGIN { d = a - b; exit !(d <= 1000000 && d >= -1000000) }' ||
  fail "strongest bin at $peak_hz Hz, strongest carrier at $strongest_hz Hz"

# The plain demo folder has the HackRF too, with the RTL2832U chosen.
out=$(BELVANE_DEMO=1 start)
[ -f "$build/demo/hackrf_sweep" ] || fail "the demo folder lacks hackrf_sweep"
grep -q "^Receiver=1" "$build/demo/belvane.ini" && fail "the plain demo chose the HackRF"

# A HackRF One on USB: the program starts from the build folder, no demo.
mkdir -p "$work/usb/3-1"
echo 1d50 > "$work/usb/3-1/idVendor"; echo 6089 > "$work/usb/3-1/idProduct"
out=$(start)
grep -q "stand-in ran in $build/scanner/ui\$" <<<"$out" || fail "with a HackRF: $out"
echo "start-belvane: HackRF demo and HackRF on USB passed"
