#!/usr/bin/env bash
# Builds the Debian package into a folder of its own and lists what it carries; in a
# hardened (optimised) build also checks the packaged program's hardening and runs
# lintian, which may report nothing but the spelling of the program's own texts.
set -euo pipefail
build=$1
build_type=${2:-}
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
expected=(./usr/bin/velkoran
          ./usr/share/applications/$app.desktop
          ./usr/share/mime/packages/$app.xml
          ./usr/share/icons/hicolor/scalable/apps/$app.svg
          ./usr/share/metainfo/$app.metainfo.xml
          ./usr/share/man/man1/velkoran.1.gz
          ./usr/share/doc/velkoran/copyright
          ./usr/share/doc/velkoran/changelog.Debian.gz
          ./usr/lib/udev/rules.d/70-velkoran.rules
          ./usr/share/velkoran/simulation/Demostracion.vkran)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for f in "${expected[@]}"; do
  grep -q " $f\$" "$work/files" || { cat "$work/files" >&2; fail "the package lacks $f"; }
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libusb-1.0-0 libcairo2; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# Debian's X11 platform plugin comes with libqt6gui6; the package named qt6-qpa-plugins
# holds only the others.
[[ $depends != *qt6-qpa-plugins* ]] || fail "Depends names qt6-qpa-plugins: $depends"
# Only the update check needs the certificates, so they are recommended, not required.
[ "$(dpkg-deb -f "$deb" Recommends)" = ca-certificates ] || fail "Recommends is not ca-certificates"
dpkg-deb -e "$deb" "$work/control"
grep -q "udevadm control --reload-rules" "$work/control/postinst" || fail "postinst does not reload the udev rules"

dpkg-deb -x "$deb" "$work/root"
# The package's version is its changelog's newest entry, the program's own version with
# a revision.
version=$(dpkg-deb -f "$deb" Version)
[[ $version == 1.4.47.0-* ]] || fail "the package version $version has no revision of 1.4.47.0"
if command -v dpkg-parsechangelog >/dev/null; then
  gzip -dc "$work/root/usr/share/doc/velkoran/changelog.Debian.gz" >"$work/changelog"
  logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$logged" = "$version" ] || fail "the changelog's newest entry is $logged, the package $version"
fi
entry=$work/root/usr/share/applications/$app.desktop
grep -qx 'Exec=velkoran %f' "$entry" || fail "the desktop entry does not hand the program the file opened"
grep -qx 'MimeType=application/x-velkoran-settings;' "$entry" || fail "the desktop entry names no settings-file type"
grep -q '<glob pattern="\*.vkran"/>' "$work/root/usr/share/mime/packages/$app.xml" ||
  fail "the settings-file type does not take *.vkran"
grep -qx 'Exec=env VELKORAN_SIMULATE=1 velkoran' "$entry" || fail "the desktop entry has no demonstration action"

case $build_type in
Release | RelWithDebInfo | MinSizeRel) ;;
*)
  echo "package $(basename "$deb"): ok (a ${build_type:-unnamed} build: hardening and lintian not checked)"
  exit 0
  ;;
esac

bin=$work/root/usr/bin/velkoran
readelf -d "$bin" | grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b' || fail "the program is not linked with -z now"
readelf -lW "$bin" | grep -q GNU_RELRO || fail "the program has no read-only relocations"
readelf --dyn-syms -W "$bin" >"$work/symbols"
grep -q ' __stack_chk_fail' "$work/symbols" || fail "the program has no stack protection"
grep -Eq ' __[a-z]+_chk(@|$)' <(grep -v __stack_chk_fail "$work/symbols") || fail "the program calls no fortified function"
! readelf -SW "$bin" | grep -q ' \.comment ' || fail "the packaged program keeps its .comment section"

if command -v lintian >/dev/null; then
  # Every level of tag.  It ends with 1 when it reports an error, and also when it could
  # not check the package at all; its remarks (running as root) go to stderr.
  status=0
  lintian --display-info --pedantic --display-experimental --tag-display-limit 0 "$deb" \
    >"$work/lintian" 2>"$work/lintian.err" || status=$?
  if [ "$status" -ne 0 ] && ! grep -q '^E: ' "$work/lintian"; then
    cat "$work/lintian" "$work/lintian.err" >&2
    fail "lintian could not check the package"
  fi
  if grep -Ev '^[A-Z]: velkoran[^:]*: spelling-error-in-binary ' "$work/lintian" | grep -q .; then
    cat "$work/lintian" >&2
    fail "lintian reports more than the spelling of the program's own texts"
  fi
else
  echo "lintian is missing (package lintian): the package is not checked by it"
fi
echo "package $(basename "$deb"): ok"
