#!/usr/bin/env bash
# Installs belvane's component into a fresh prefix and checks the desktop
# files there as a software centre and a desktop would read them:
#   check_desktop_files.sh BUILD_DIR SOURCE_DIR WORK_DIR APP_ID
set -euo pipefail
build=$1 source=$2 work=$3 app_id=$4
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component belvane >/dev/null

fail() { echo "check_desktop_files: $*" >&2; exit 1; }

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "no $desktop"
[ -f "$metainfo" ] || fail "no $metainfo"
[ -x "$prefix/bin/belvane" ] || fail "no bin/belvane"
[ -f "$prefix/share/man/man1/belvane.1" ] || fail "no man page"

# Hints are style advice of the validator, not faults.
desktop-file-validate --no-hints "$desktop"
appstreamcli validate --no-net --pedantic "$metainfo"

# The icon the entry names, as SVG and at the three drawn sizes.
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$app_id" ] || fail "Icon=$icon"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no SVG icon"
for size in 48 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done

# The modaliases are the receiver lists that tools/start-belvane reads.
expected=$(cat "$source/scanner/desktop/rtl2832u-usb-ids" "$source/scanner/desktop/hackrf-usb-ids" |
  grep -E '^[0-9a-f]{4}:[0-9a-f]{4}$' | tr 'a-f' 'A-F' | sed 's/^\(....\):\(....\)$/usb:v\1p\2d*/')
listed=$(sed -n 's/.*<modalias>\(.*\)<\/modalias>.*/\1/p' "$metainfo")
[ "$listed" = "$expected" ] || fail "modaliases differ from rtl2832u-usb-ids and hackrf-usb-ids"
[ "$(printf '%s\n' "$listed" | wc -l)" -ge 40 ] || fail "too few modaliases"

# The list is the one Debian's librtlsdr grants access to with its udev rules.
rules=/lib/udev/rules.d/60-librtlsdr0.rules
if [ -f "$rules" ]; then
  debian=$(sed -n 's/.*idVendor}=="\([0-9a-f]*\)", ATTRS{idProduct}=="\([0-9a-f]*\)".*/\1:\2/p' "$rules" | sort)
  ours=$(grep -E '^[0-9a-f]{4}:[0-9a-f]{4}$' "$source/scanner/desktop/rtl2832u-usb-ids" | sort)
  [ "$debian" = "$ours" ] || fail "rtl2832u-usb-ids differs from $rules"
fi
# The HackRF boards are among those Debian's libhackrf0 grants access to.
rules=/lib/udev/rules.d/60-libhackrf0.rules
if [ -f "$rules" ]; then
  debian=$(sed -n 's/.*idVendor}=="\([0-9a-f]*\)", ATTRS*{idProduct}=="\([0-9a-f]*\)".*/\1:\2/p' "$rules")
  for id in $(grep -E '^[0-9a-f]{4}:[0-9a-f]{4}$' "$source/scanner/desktop/hackrf-usb-ids"); do
    grep -qx "$id" <<<"$debian" || fail "$id of hackrf-usb-ids is not in $rules"
  done
fi
echo "desktop entry, metainfo, icons and man page check out"
