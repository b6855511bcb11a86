# Installs the Debian packages the build, the tests and the program need.
# Sourced by scripts/run and scripts/test; quiet when everything is already there.

VELKORAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools
  libcairo2-dev libusb-1.0-0-dev gettext
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev locales-all
  desktop-file-utils appstream file lintian xvfb x11-utils shared-mime-info
  umockdev libumockdev-dev
)

velkoran_install_deps() {
  local missing=()
  for p in "${VELKORAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  # Another apt or an unattended upgrade may hold the package lock: wait for it a while.
  local apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
  if ! "${apt[@]}" update -qq || ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    velkoran_report_apt_lock "$sudo"
    return 1
  fi
}

# Says which processes hold apt's and dpkg's locks, if any (after a failed apt-get).
velkoran_report_apt_lock() {
  local sudo=$1 fd pid found=0
  local match=() lock
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    match+=(${match[@]:+-o} -lname "$lock")
  done
  # An open lock file shows as a link from the holder's /proc/<pid>/fd.
  while read -r fd; do
    pid=${fd#/proc/}
    pid=${pid%%/*}
    [ "$found" -eq 0 ] && echo "apt-get failed; the package lock is held by:" >&2
    found=1
    echo "  $(ps -o pid=,args= -p "$pid" 2>/dev/null || echo "$pid")" >&2
  done < <($sudo find /proc/[0-9]*/fd -maxdepth 1 -type l \( "${match[@]}" \) 2>/dev/null |
    sort -t/ -k3,3n -u)
  [ "$found" -eq 1 ] || echo "apt-get failed, and no process holds the package lock." >&2
}
