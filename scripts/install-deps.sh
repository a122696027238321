#!/usr/bin/env bash
# Installs the Debian packages that one or more purposes need, only when one of them is
# missing, so repeated runs cost nothing.
#
#   scripts/install-deps.sh PURPOSE...     install what the purposes need
#   scripts/install-deps.sh --list PURPOSE...   print the packages, one a line, and stop
#
# A purpose is what a make target does, so that trying the program does not bring in
# Wine or a cross-compiler:
#   run           build the program and run it (make run, make build)
#   test          run, plus the test tools and the package checks (make test)
#   package       run, plus what makes the Debian package (make package)
#   bench         run, plus what the benchmarks link and the profiler (make bench)
#   screenshot    run, plus a virtual display and a screen grabber (make screenshot)
#   fuzz          run, plus clang and its fuzzing runtime (make fuzz)
#   windows       the cross-build of the Windows zip (make windows)
#   test-windows  windows, plus the fonts and Wine that its tests run on (make test-windows)
#   all           every purpose (also what no purpose at all means)
#
# The lists below hold one package per line, grouped by why they are needed; a package
# that a new piece of work needs goes into the list of the purpose that uses it.
set -euo pipefail

# Compiling the program: compiler, CMake and its fast helpers, Qt's development files.
BUILD_PACKAGES=(
  build-essential
  cmake
  pkg-config
  ninja-build
  ccache
  lld
  qt6-base-dev
  qt6-base-dev-tools
  libgl-dev
)

# Running it: Qt's display plugins, the fonts the windows ask for (Japanese text,
# control pictures), icons, and xdg-open, which opens the help page.
RUN_PACKAGES=(
  qt6-qpa-plugins
  # Qt's own dialogs and buttons in the user's language
  qt6-translations-l10n
  fonts-noto-cjk
  fonts-freefont-ttf
  fonts-dejavu-core
  fonts-unifont
  adwaita-icon-theme
  hicolor-icon-theme
  xdg-utils
)

# GoogleTest, which the test programs and the benchmarks link.
GOOGLETEST_PACKAGES=(
  libgtest-dev
  libgmock-dev
)

# What the tests start or call: a virtual X display with a window manager for the
# window-system tests, Python for the checks from outside.
TEST_PACKAGES=(
  xvfb
  xauth
  openbox
  libxcb1-dev
  python3
  # the remote-port tests serve a pseudo-terminal over the network
  ser2net
  # the file-transfer tests run lrzsz as the far side
  lrzsz
)

# The Debian package (dependencies read from the program), and its checks.
PACKAGE_PACKAGES=(
  dpkg-dev
  file
)
PACKAGE_CHECK_PACKAGES=(
  lintian
  desktop-file-utils
  appstream
)

# Profiling the benchmarks (perf record; the profiles in docs/performance.md).
BENCH_PACKAGES=(
  linux-perf
)

# Pictures of the window on a virtual display.
SCREENSHOT_PACKAGES=(
  xvfb
  xauth
  imagemagick
)

# The libFuzzer targets.
FUZZ_PACKAGES=(
  clang
  libclang-rt-14-dev
)

# The Windows zip: mingw-w64 with the posix thread model, and zip. Qt's host tools
# come from qt6-base-dev-tools (build list).
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix
  zip
  python3
  # qtbase_ja.qm goes into the zip
  qt6-translations-l10n
)

# The Windows tests: GoogleTest's sources, built with mingw; Wine to run them; socat
# for the pair of COM ports.
WINDOWS_TEST_PACKAGES=(
  googletest
  wine64
  wine
  socat
)

packages_for() {
  case "$1" in
    run)          printf '%s\n' "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" ;;
    test)         packages_for run
                  printf '%s\n' "${GOOGLETEST_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
                                 "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}" ;;
    package)      packages_for run; printf '%s\n' "${PACKAGE_PACKAGES[@]}" ;;
    bench)        packages_for run; printf '%s\n' "${GOOGLETEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" ;;
    screenshot)   packages_for run; printf '%s\n' "${SCREENSHOT_PACKAGES[@]}" ;;
    fuzz)         packages_for run; printf '%s\n' "${FUZZ_PACKAGES[@]}" ;;
    windows)      printf '%s\n' "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" ;;
    test-windows) packages_for windows; printf '%s\n' "${RUN_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}" ;;
    all)          for purpose in test bench screenshot fuzz test-windows; do packages_for "$purpose"; done ;;
    *)            echo "install-deps.sh: unknown purpose '$1' (run, test, package, bench, screenshot, fuzz, windows, test-windows, all)" >&2
                  return 1 ;;
  esac
}

list_only=0
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
fi
# Without a purpose, everything, as before the lists were split.
[ $# -gt 0 ] || set -- all

wanted=()
for purpose in "$@"; do
  list=$(packages_for "$purpose")
  mapfile -t -O "${#wanted[@]}" wanted <<<"$list"
done
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk 'NF && !seen[$0]++')

if [ "$list_only" -eq 1 ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
