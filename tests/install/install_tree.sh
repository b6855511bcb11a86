#!/usr/bin/env bash
# Installs the program into a folder of its own (DESTDIR, prefix /usr, as the package
# does), validates the desktop entry and the AppStream file, and starts the installed
# program under the simulation with an empty HOME: it must take its demonstration
# configuration from the installed share folder, and end cleanly when the session ends it.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

app=com.velkoran.TunningTool
share=$root/usr/share
for f in usr/bin/velkoran \
         usr/share/applications/$app.desktop \
         usr/share/icons/hicolor/scalable/apps/$app.svg \
         usr/share/icons/hicolor/256x256/apps/$app.png \
         usr/share/metainfo/$app.metainfo.xml \
         usr/lib/udev/rules.d/70-velkoran.rules \
         usr/share/velkoran/simulation/Demostracion.vkran \
         usr/share/velkoran/custom/ACR.png; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done
[ -x "$root/usr/bin/velkoran" ] || fail "/usr/bin/velkoran is not executable"
grep -q 'TAG+="uaccess"' "$root/usr/lib/udev/rules.d/70-velkoran.rules" || fail "the udev rule lost its uaccess tag"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/$app.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is missing (package desktop-file-utils): the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
else
  echo "appstreamcli is missing (package appstream): the metainfo file is not validated"
fi

# Runs the installed program for a few seconds, then ends it as a session does; its
# standard error goes to $work/err.  Returns the program's exit status.
run_installed() {
  local home=$work/home-$1
  mkdir -m 700 "$home" "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen VELKORAN_SIMULATE=1 VELKORAN_OFFLINE=1 \
    "$root/usr/bin/velkoran" >"$work/out" 2>"$work/err" &
  pid=$!
  sleep 4
  kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; pid=""; cat "$work/err" >&2; fail "the program ended by itself"; }
  kill -TERM "$pid"
  local status=0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end within 10 s of SIGTERM"
  wait "$pid" || status=$?
  pid=""
  return $status
}

status=0
run_installed first || status=$?
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "the installed program exited with $status"; }
if grep -q "no demonstration configuration" "$work/err"; then
  cat "$work/err" >&2
  fail "the installed program did not find its demonstration configuration"
fi

# The build tree's copy stays where it is: without the installed one, the program says it
# has none, naming the installed folder, so it never read another.
rm "$share/velkoran/simulation/Demostracion.vkran"
status=0
run_installed second || status=$?
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "the installed program exited with $status"; }
grep -q "no demonstration configuration in $share/velkoran/simulation/Demostracion.vkran" "$work/err" ||
  { cat "$work/err" >&2; fail "without its installed demonstration the program read one elsewhere"; }
echo "installed tree: ok"
