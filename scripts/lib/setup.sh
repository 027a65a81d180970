# Shared by the scripts in this folder: installs the Debian packages that are missing, then configures and
# builds. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

BUILD_PACKAGES=(cmake make g++ qt6-base-dev libxcb1-dev libfontconfig-dev nlohmann-json3-dev libicu-dev)
RUNTIME_PACKAGES=(fonts-nanum fonts-symbola fonts-noto-color-emoji qt6-translations-l10n)
TEST_PACKAGES=(python3 xvfb xauth openbox xdotool wmctrl x11-utils trayer dpkg-dev file desktop-file-utils man-db
  imagemagick ibus ibus-hangul dbus-daemon libglib2.0-bin dbus at-spi2-core python3-pyatspi clang libclang-rt-14-dev
  fcitx5 fcitx5-hangul fcitx5-frontend-qt6 mutter kwin-x11 xfwm4 weston xwayland qt6-wayland syncthing x11-xserver-utils
  python3-dbus python3-gi)
BENCH_PACKAGES=(python3 python3-pil libbenchmark-dev syncthing xvfb openbox xdotool wmctrl x11-utils)

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing missing packages: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir="$1"
  shift
  local launcher=()
  # Rebuilds of several trees on one machine share their objects when ccache is there; it is optional.
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$ROOT/$dir" "${launcher[@]}" "$@"
  cmake --build "$ROOT/$dir" -j"$JOBS"
}
