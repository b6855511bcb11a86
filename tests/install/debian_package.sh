#!/usr/bin/env bash
# Builds the Debian package into a folder of its own and lists what it carries.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing: no package built"; exit 0; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/velkoran_*.deb)
[ -f "${debs[0]}" ] || { cat "$work/cpack.log" >&2; fail "no velkoran_*.deb"; }
deb=${debs[0]}

dpkg-deb -c "$deb" >"$work/files"
app=com.velkoran.TunningTool
for f in ./usr/bin/velkoran \
         ./usr/share/applications/$app.desktop \
         ./usr/share/icons/hicolor/scalable/apps/$app.svg \
         ./usr/share/icons/hicolor/256x256/apps/$app.png \
         ./usr/share/metainfo/$app.metainfo.xml \
         ./usr/lib/udev/rules.d/70-velkoran.rules \
         ./usr/share/velkoran/simulation/Demostracion.vkran; do
  grep -q " $f\$" "$work/files" || { cat "$work/files" >&2; fail "the package lacks $f"; }
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libusb-1.0-0 libcairo2 qt6-qpa-plugins; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -e "$deb" "$work/control"
grep -q "udevadm control --reload-rules" "$work/control/postinst" || fail "postinst does not reload the udev rules"
echo "package $(basename "$deb"): ok"
