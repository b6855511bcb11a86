#!/usr/bin/env bash
# The package's version and changelog from a history of its own: each change to what is
# packaged gives a version above the last, one that changes only tests or scripts does
# not, a new changelog entry is the version as it stands, and a source without its
# history is the changelog's newest entry.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
script=$source_dir/cmake/PackageVersion.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v git >/dev/null || { echo "git is missing: the package version is not checked"; exit 0; }

tree=$work/tree
mkdir -p "$tree/packaging/debian" "$tree/shell" "$tree/tests" "$tree/scripts"
entry() {
  printf 'velkoran (1.4.47.0-%s) stable; urgency=medium\n\n  * Revision %s.\n\n -- T <t@example.org>  Thu, 17 Dec 2026 12:00:00 +0000\n\n' "$1" "$1"
}
entry 1 >"$tree/packaging/debian/changelog"
g() { git -C "$tree" -c user.name=T -c user.email=t@example.org "$@"; }
commit() { # <subject> <file>...
  local subject=$1
  shift
  for f in "$@"; do echo "$subject" >>"$tree/$f"; done
  g add -A
  g commit -qm "$subject"
}
version() { cmake -DSOURCE_DIR="$tree" -DOUTPUT="$work/changelog" -P "$script"; }
expect() { # <what> <version>
  local got
  got=$(version)
  [ "$got" = "$2" ] || fail "$1: $got, expected $2"
}
short() { g rev-parse HEAD | cut -c1-12; }

g init -q
commit "First package" shell/a.cpp
expect "the changelog's own commit" 1.4.47.0-1

commit "Tests and scripts only" tests/t.cpp scripts/test README.md
expect "a change to tests, scripts and README" 1.4.47.0-1

commit "Shell: a change the package carries, with a subject long enough to be wrapped onto a second line" shell/a.cpp
first=$(short)
expect "a packaged change" "1.4.47.0-1+git1.$first"
if command -v dpkg-parsechangelog >/dev/null; then
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "1.4.47.0-1+git1.$first" ] ||
    fail "the changelog's newest entry is not the package's version"
  dpkg-parsechangelog -l "$work/changelog" -S Changes | grep -q "Shell: a change the package carries" ||
    fail "the changelog's newest entry does not list the change"
  [ "$(dpkg-parsechangelog -l "$work/changelog" --offset 1 --count 1 -S Version)" = 1.4.47.0-1 ] ||
    fail "the changelog's entries below the new one are not kept"
fi
awk 'length > 80 { exit 1 }' "$work/changelog" || fail "a changelog line is longer than 80 characters"

commit "Tests again" tests/t.cpp
expect "a later change to tests only" "1.4.47.0-1+git1.$first"

commit "Config: a second packaged change" shell/b.cpp
second=$(short)
expect "a second packaged change" "1.4.47.0-1+git2.$second"
if command -v dpkg >/dev/null; then
  for pair in "1.4.47.0-1+git1.$first 1.4.47.0-1" "1.4.47.0-1+git2.$second 1.4.47.0-1+git1.$first" \
    "1.4.47.0-2 1.4.47.0-1+git2.$second" "1.4.47.0-1 1.4.47.0"; do
    read -r newer older <<<"$pair"
    dpkg --compare-versions "$newer" gt "$older" || fail "$newer does not upgrade $older"
  done
fi

{ entry 2; cat "$tree/packaging/debian/changelog"; } >"$work/next"
mv "$work/next" "$tree/packaging/debian/changelog"
commit "Revision 2" shell/b.cpp
expect "a new changelog entry" 1.4.47.0-2

rm -rf "$tree/.git"
expect "a source without its history" 1.4.47.0-2
echo "package version: ok"
