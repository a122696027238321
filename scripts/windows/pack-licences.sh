#!/usr/bin/env bash
# Puts the licences of the libraries the Windows zip ships beside the program into
# STAGE/licences: each library's copyright file from the Debian package it was built
# from or taken from, every licence text those files refer to, and README.txt, which
# says which file covers which DLL. Text files get CR LF, as Windows expects.
#
#   scripts/windows/pack-licences.sh STAGE
#
# Anything of others added to the zip (a DLL, a translation file) needs its Debian
# package in COPYRIGHTS and its lines in README.txt below; tests/package/
# check_windows_zip.py refuses a DLL that README.txt does not name.
set -euo pipefail
STAGE=${1:?usage: pack-licences.sh STAGE}
OUT=$STAGE/licences

# Debian package whose copyright file is copied | its name in the zip
COPYRIGHTS=(
  "qt6-base-dev|Qt-copyright.txt"
  "gcc-mingw-w64-x86-64-posix-runtime|GCC-runtime-copyright.txt"
  "mingw-w64-x86-64-dev|mingw-w64-copyright.txt"
  "qt6-translations-l10n|Qt-translations-copyright.txt"
)

rm -rf "$OUT" && mkdir -p "$OUT"
copyright_files=()
for entry in "${COPYRIGHTS[@]}"; do
  package=${entry%%|*}
  source=/usr/share/doc/$package/copyright
  if [ ! -r "$source" ]; then
    echo "pack-licences: $source is missing (is the package $package installed?)" >&2
    exit 1
  fi
  cp "$source" "$OUT/${entry#*|}"
  copyright_files+=("$source")
done

# Debian's copyright files name the long licence texts by their place on a Debian
# system; the zip carries each of them, and always the LGPL and the GPL it adds to.
mapfile -t licences < <({ printf '%s\n' LGPL-3 GPL-3
  grep -ho '/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9+]' "${copyright_files[@]}" |
    sed 's|.*/||'; } | sort -u)
for name in "${licences[@]}"; do
  text=/usr/share/common-licenses/$name
  if [ ! -r "$text" ]; then
    echo "pack-licences: $text is missing (package base-files)" >&2
    exit 1
  fi
  cp -L "$text" "$OUT/$name.txt"
done

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
cat >"$OUT/README.txt" <<EOF
Licences of the software shipped with Wirlex for Windows

Wirlexon.exe uses the libraries below, which are shipped beside it as DLLs. Each is
free software under the licence named here; its copyright holders, and the licences
of any code it carries within it, are in the copyright file named. The copyright
files are those of the Debian packages the libraries come from: where they refer to
/usr/share/common-licenses/NAME, that text is in this folder under the same
name, ending in .txt.

Qt 6.4.2: Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
styles\\qwindowsvistastyle.dll
  Licence: GNU Lesser General Public License version 3, LGPL-3.txt (it adds to the
  GNU General Public License version 3, GPL-3.txt).
  Copyright: Qt-copyright.txt (Debian's qt6-base $qt_version).
  Source: built unchanged from qt6-base_6.4.2+dfsg.orig.tar.xz, Debian's source of
  Qt Base, with the options in scripts/windows-build.sh of Wirlex's source. The file
  is kept at https://snapshot.debian.org/package/qt6-base/ . You may replace these
  DLLs with your own build of Qt 6.4.

GCC runtime libraries: libstdc++-6.dll, libgcc_s_seh-1.dll
  Licence: GNU General Public License version 3, GPL-3.txt, with the GCC Runtime
  Library Exception version 3.1, whose text is in GCC-runtime-copyright.txt.
  Copyright: GCC-runtime-copyright.txt (Debian's gcc-mingw-w64).

mingw-w64: libwinpthread-1.dll (winpthreads), and the start-up code in Wirlexon.exe
  Licence: the MIT (Expat) licence, and for some files the others given there in full.
  Copyright: mingw-w64-copyright.txt (Debian's mingw-w64).

Qt's translations: translations\\qtbase_ja.qm
  Licence: GNU General Public License version 3 with the Qt exception 1.0, GPL-3.txt;
  the exception's text is in Qt-translations-copyright.txt.
  Copyright: Qt-translations-copyright.txt (Debian's qt6-translations-l10n).
EOF

sed -i 's/$/\r/' "$OUT"/*.txt
