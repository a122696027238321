#!/usr/bin/env bash
# Cross-builds Wirlex for Windows (x86_64, mingw-w64 with the posix thread model)
# against Qt 6.4.2 built for Windows, and packs wirlex-<version>-windows-x86_64.zip.
#
#   scripts/windows-build.sh            the program and the zip
#   scripts/windows-build.sh --tests    the same and the test programs
#
# Qt for Windows comes from ../shared/toolchains/qt-6.4.2-mingw-w64-x86_64.tar.xz when
# that archive is there, else it is built from Debian's own qt6-base source (about
# 40 minutes on 2 cores, once). Either way it lands in $WIRLEX_QT_CACHE
# (default ~/.cache/wirlex/qt6-mingw) and is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

BUILD=${WINDOWS_BUILD:-build-windows}
JOBS=${JOBS:-$(nproc)}
SHARED_TOOLCHAINS=${WIRLEX_SHARED_TOOLCHAINS:-$ROOT/../shared/toolchains}
CACHE=${WIRLEX_CACHE:-$HOME/.cache/wirlex}
QT=${WIRLEX_QT_CACHE:-$CACHE/qt6-mingw}
QT_ARCHIVE=$SHARED_TOOLCHAINS/qt-6.4.2-mingw-w64-x86_64.tar.xz
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
MINGW_GCC_RUNTIME=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
MINGW_LIB=/usr/x86_64-w64-mingw32/lib

WITH_TESTS=OFF
[ "${1:-}" = "--tests" ] && WITH_TESTS=ON

if [ "$WITH_TESTS" = ON ]; then
  bash scripts/install-deps.sh test-windows
else
  bash scripts/install-deps.sh windows
fi

build_qt_from_debian_source() {
  local work="$CACHE/qt6-base-src"
  echo "Qt for Windows: building qt6-base 6.4.2 from Debian's source into $QT (about 40 minutes)"
  mkdir -p "$work"
  (
    cd "$work"
    if ! ls qtbase-everywhere-src-6.4.2 >/dev/null 2>&1; then
      if ! ls qt6-base_6.4.2*.orig.tar.xz >/dev/null 2>&1; then
        # Through a private apt configuration: the system's own is left as it is.
        WIRLEX_CACHE="$CACHE" bash "$ROOT/scripts/debian-source.sh" fetch qt6-base "$work"
      fi
      tar xJf qt6-base_6.4.2*.orig.tar.xz
    fi
    # The dfsg source has no wintab (so no tablet events), and the windows platform
    # plugin of 6.4.2 needs OpenGL (dynamic, loaded at run time).
    cmake -G Ninja -S qtbase-everywhere-src-6.4.2 -B build \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$QT" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
      -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
      -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_system_zlib=OFF \
      -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON
    cmake --build build -j"$JOBS"
    cmake --install build
  )
  rm -rf "$work"
}

if [ ! -x "$QT/bin/qt-cmake" ]; then
  mkdir -p "$(dirname "$QT")"
  if [ -f "$QT_ARCHIVE" ]; then
    echo "Qt for Windows: unpacking $QT_ARCHIVE into $(dirname "$QT")"
    rm -rf "$QT.partial" && mkdir -p "$QT.partial"
    tar xJf "$QT_ARCHIVE" -C "$QT.partial"
    rm -rf "$QT" && mv "$QT.partial/qt6-mingw" "$QT" && rmdir "$QT.partial"
  else
    build_qt_from_debian_source
  fi
fi

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
"$QT/bin/qt-cmake" -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" -DWIRLEX_WINDOWS_TESTS=$WITH_TESTS "${LAUNCHER[@]}" >/dev/null
if [ "$WITH_TESTS" = ON ]; then
  cmake --build "$BUILD" -j"$JOBS" --target wirlexon wirlex_windows_tests
else
  cmake --build "$BUILD" -j"$JOBS" --target wirlexon
fi

# The zip: the program and everything it loads, the manual beside it, a README and the
# licences of what it ships. Made and checked for the tests as well, so that a test run
# also proves the zip complete.
VERSION=$(sed -n 's/^project(Wirlex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
NAME=wirlex-$VERSION-windows-x86_64
STAGE=$BUILD/$NAME
rm -rf "$STAGE" && mkdir -p "$STAGE/platforms" "$STAGE/styles"
cp "$BUILD/src/wirlexon.exe" "$STAGE/Wirlexon.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$QT/bin/$dll.dll" "$STAGE/"; done
cp "$QT/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
# Qt's own texts (file dialogs, standard buttons) for a Japanese desktop, from Debian's
# translations of the same Qt version; the program looks in translations/ beside it.
mkdir -p "$STAGE/translations" && cp /usr/share/qt6/translations/qtbase_ja.qm "$STAGE/translations/"
cp "$MINGW_GCC_RUNTIME/libstdc++-6.dll" "$MINGW_GCC_RUNTIME/libgcc_s_seh-1.dll" "$MINGW_LIB/libwinpthread-1.dll" "$STAGE/"
# Debug information stays in the build folder; the zip carries none.
x86_64-w64-mingw32-strip --strip-unneeded "$STAGE"/*.exe "$STAGE"/*.dll "$STAGE"/platforms/*.dll "$STAGE"/styles/*.dll
cp -r manual "$STAGE/manual"
cp scripts/windows/README.txt "$STAGE/README.txt"
# Windows expects CR LF in a text file opened from Explorer.
sed -i 's/$/\r/' "$STAGE/README.txt"
bash scripts/windows/pack-licences.sh "$STAGE"
rm -f "$NAME.zip"
(cd "$BUILD" && zip -qr9 "$ROOT/$NAME.zip" "$NAME")
if ! check=$(python3 tests/package/check_windows_zip.py "$NAME.zip"); then
  echo "$check" >&2
  echo "$NAME.zip is incomplete" >&2
  exit 1
fi
echo "$NAME.zip"
