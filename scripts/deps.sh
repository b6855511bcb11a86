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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
