#!/usr/bin/env bash
# Installs the program into a folder of its own (DESTDIR, prefix /usr, as the package
# does), validates the desktop entry, the settings-file type and the AppStream file, and
# starts the installed program under the simulation with an empty HOME: it must take its
# demonstration configuration from the installed share folder, and end cleanly when the
# session ends it.  On an X server of its own (where Xvfb is installed) it then starts the
# program as the desktop opens a settings file: the window must show that file, carry the
# program's icon and the window class the desktop entry names.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=""
xserver=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  # Ended gently, the server takes its lock and socket with it.
  if [ -n "$xserver" ]; then
    kill -TERM "$xserver" 2>/dev/null || true
    wait "$xserver" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

app=com.velkoran.TunningTool
share=$root/usr/share
expected=(usr/bin/velkoran
          usr/share/applications/$app.desktop
          usr/share/mime/packages/$app.xml
          usr/share/icons/hicolor/scalable/apps/$app.svg
          usr/share/metainfo/$app.metainfo.xml
          usr/share/man/man1/velkoran.1.gz
          usr/lib/udev/rules.d/70-velkoran.rules
          usr/share/velkoran/simulation/Demostracion.vkran
          usr/share/velkoran/custom/ACR.png)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done
for size in 16 24 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is not drawn at that size"
done
[ -x "$root/usr/bin/velkoran" ] || fail "/usr/bin/velkoran is not executable"
grep -q 'TAG+="uaccess"' "$root/usr/lib/udev/rules.d/70-velkoran.rules" || fail "the udev rule lost its uaccess tag"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/$app.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is missing (package desktop-file-utils): the desktop entry is not validated"
fi
if command -v update-mime-database >/dev/null; then
  # The desktop's own database, made from the installed type, knows settings files by name.
  mkdir -p "$work/mime/packages"
  cp "$share/mime/packages/$app.xml" "$work/mime/packages/"
  update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log" >&2; fail "update-mime-database"; }
  grep -qx 'application/x-velkoran-settings:\*\.vkran' "$work/mime/globs" ||
    { cat "$work/mime/globs" >&2; fail "the settings-file type does not take *.vkran"; }
  grep -qx 'application/x-velkoran-settings' "$work/mime/types" || fail "no settings-file type"
else
  echo "update-mime-database is missing (package shared-mime-info): the settings-file type is not checked"
fi
if command -v man >/dev/null; then
  # Read as a terminal shows it, at several widths: it renders without a warning, and no
  # word (a Spanish text, a variable's name) is split at a line's end.
  for width in 60 80 100; do
    MANWIDTH=$width man --warnings -l "$root/usr/share/man/man1/velkoran.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
      { cat "$work/man.err" >&2; fail "man -l"; }
    [ -s "$work/man.err" ] && { cat "$work/man.err" >&2; fail "the manual page renders with warnings"; }
    grep -q '‐$' "$work/man.txt" && { grep -n '‐$' "$work/man.txt" >&2; fail "the manual page hyphenates at width $width"; }
    grep -q 'Desconectado' "$work/man.txt" || fail "the manual page lost the status text"
  done
else
  echo "man is missing (package man-db): the manual page is not read"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
else
  echo "appstreamcli is missing (package appstream): the metainfo file is not validated"
fi

# Starts the installed program with an empty HOME of its own, the given variables and
# arguments; its standard error goes to $work/err.
start_installed() {
  local home=$work/home-$1
  shift
  mkdir -m 700 "$home" "$home/run"
  env HOME="$home" XDG_RUNTIME_DIR="$home/run" VELKORAN_OFFLINE=1 "$@" >"$work/out" 2>"$work/err" &
  pid=$!
}

# Ends the program as a session does.  Returns the program's exit status.
end_installed() {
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

# Runs the installed program under the simulation for a few seconds.
run_installed() {
  start_installed "$1" QT_QPA_PLATFORM=offscreen VELKORAN_SIMULATE=1 "$root/usr/bin/velkoran"
  sleep 4
  end_installed
}

status=0
run_installed first || status=$?
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "the installed program exited with $status"; }
if grep -q "no demonstration configuration" "$work/err"; then
  cat "$work/err" >&2
  fail "the installed program did not find its demonstration configuration"
fi

# A settings file of the user's, named as a file manager hands it over (%f: one argument).
settings="$work/Mis ajustes.vkran"
cp "$share/velkoran/simulation/Demostracion.vkran" "$settings"

# The build tree's copy stays where it is: without the installed one, the program says it
# has none, naming the installed folder, so it never read another.
rm "$share/velkoran/simulation/Demostracion.vkran"
status=0
run_installed second || status=$?
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "the installed program exited with $status"; }
grep -q "no demonstration configuration in $share/velkoran/simulation/Demostracion.vkran" "$work/err" ||
  { cat "$work/err" >&2; fail "without its installed demonstration the program read one elsewhere"; }

if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null || ! command -v xprop >/dev/null; then
  echo "Xvfb, xwininfo or xprop is missing (packages xvfb, x11-utils): the program's window is not checked"
  echo "installed tree: ok"
  exit 0
fi
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 2>"$work/xvfb.err" &
xserver=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.err" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$work/display")

start_installed file QT_QPA_PLATFORM=xcb "$root/usr/bin/velkoran" "$settings"
window=""
for _ in $(seq 150); do
  window=$(xwininfo -root -tree | grep -F ' - Mis ajustes"' | awk '{print $1}' | head -1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { xwininfo -root -tree >&2; cat "$work/err" >&2; fail "the program's window did not show"; }
title=$(xprop -id "$window" -notype _NET_WM_NAME)
# The file holds no configuration name: the caption names the file.
[[ $title == *"Velkoran Tunning Tool -  "*" - Mis ajustes\"" ]] || fail "the window does not show the file it loaded: $title"
class=$(xprop -id "$window" -notype WM_CLASS)
wmclass=$(sed -n 's/^StartupWMClass=//p' "$share/applications/$app.desktop")
[[ $class == *"\"$wmclass\""* ]] || fail "the window's class ($class) is not the entry's StartupWMClass ($wmclass)"
# _NET_WM_ICON holds width, height and the pixels of each size in turn.
sizes=$(xprop -len 100000000 -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON |
  awk -F'[=,] *' '{ for (i = 2; i + 1 <= NF; i += 2 + $i * $(i + 1)) printf "%sx%s ", $i, $(i + 1) }')
for size in 16 24 32 48 64 128 256; do
  [[ " $sizes" == *" ${size}x${size} "* ]] || fail "the window's icon lacks ${size}x${size}: $sizes"
done
status=0
end_installed || status=$?
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "the program started with a file exited with $status"; }
echo "installed tree: ok"
