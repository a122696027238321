#!/usr/bin/env bash
# Fetches a source package of Debian 12 (bookworm, main) without touching the system's
# package manager. apt runs with a configuration of its own under the cache folder: its
# own list of sources (one deb-src entry), its own index state and its own cache, passed
# with -o options. The system's sources are only read, to find the mirror this machine
# already uses; nothing under /etc/apt or /var/lib/apt is written, and no root rights
# are needed.
#
# A build script once wrote a one-line deb-src list into /etc/apt/sources.list.d. On a
# system whose sources are in the deb822 form, with Signed-By, apt then refused every
# command ("Conflicting values set for option Signed-By"); hence the private list.
#
#   scripts/debian-source.sh fetch PACKAGE DEST   downloads PACKAGE's source files into DEST
#   scripts/debian-source.sh uris PACKAGE         reads the index, prints the files' addresses
#   scripts/debian-source.sh apt-options          makes the configuration, prints apt's
#                                                 options for it, one argument per line
#
#   WIRLEX_CACHE            cache folder (default ~/.cache/wirlex); the configuration is
#                           kept in its apt/ folder
#   WIRLEX_DEBIAN_MIRROR    the mirror (default: the one the system's sources name for
#                           bookworm main, else http://deb.debian.org/debian/)
#   WIRLEX_DEBIAN_KEYRING   the keyring that signs the mirror's index (default: Debian's
#                           archive keyring, as installed by debian-archive-keyring)
#   WIRLEX_SYSTEM_APT_ETC   the system's apt folder that is read for the mirror (default
#                           /etc/apt; the tests point it at a scratch copy)
set -euo pipefail

SUITE=bookworm
COMPONENT=main
DEFAULT_MIRROR=http://deb.debian.org/debian/
KEYRING=${WIRLEX_DEBIAN_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}
SYSTEM_APT_ETC=${WIRLEX_SYSTEM_APT_ETC:-/etc/apt}
PRIVATE=$(realpath -m "${WIRLEX_CACHE:-$HOME/.cache/wirlex}/apt")

# The mirror the system already fetches bookworm main from, as apt itself reads the
# sources (both the one-line and the deb822 form). Empty when it names none or cannot
# read them.
system_mirror() {
  apt-get -o Dir::Etc="$SYSTEM_APT_ETC" indextargets --no-release-info \
      --format '$(RELEASE) $(COMPONENT) $(REPO_URI)' 2>/dev/null |
    awk -v suite="$SUITE" -v component="$COMPONENT" '$1 == suite && $2 == component { print $3; exit }' || true
}

# The list an older build script left behind breaks apt on deb822 systems; it is the
# user's system, so it is only named here, not removed.
warn_about_old_list() {
  local old="$SYSTEM_APT_ETC/sources.list.d/wirlex-deb-src.list"
  if [ -e "$old" ]; then
    echo "debian-source: $old was written by an older Wirlex build script and can break apt;" \
         "nothing needs it now: remove it with 'sudo rm $old'" >&2
  fi
}

make_configuration() {
  warn_about_old_list
  local mirror=${WIRLEX_DEBIAN_MIRROR:-}
  if [ -z "$mirror" ]; then
    mirror=$(system_mirror)
    [ -n "$mirror" ] || mirror=$DEFAULT_MIRROR
  fi
  if [ ! -r "$KEYRING" ]; then
    echo "debian-source: no keyring at $KEYRING to check Debian's index with (package debian-archive-keyring)" >&2
    exit 1
  fi
  mkdir -p "$PRIVATE/sources.list.d" "$PRIVATE/lists/partial" "$PRIVATE/cache/archives/partial"
  : >"$PRIVATE/sources.list"
  local entry="$PRIVATE/sources.list.d/debian-source.sources"
  cat >"$entry.new" <<EOF
Types: deb-src
URIs: $mirror
Suites: $SUITE
Components: $COMPONENT
Signed-By: $KEYRING
EOF
  mv "$entry.new" "$entry"
}

apt_options() {
  printf '%s\n' \
    -o "Dir::Etc::sourcelist=$PRIVATE/sources.list" \
    -o "Dir::Etc::sourceparts=$PRIVATE/sources.list.d" \
    -o "Dir::State::lists=$PRIVATE/lists" \
    -o "Dir::Cache=$PRIVATE/cache" \
    -o "Dir::Cache::archives=$PRIVATE/cache/archives" \
    -o "Dir::Cache::pkgcache=$PRIVATE/cache/pkgcache.bin" \
    -o "Dir::Cache::srcpkgcache=$PRIVATE/cache/srcpkgcache.bin"
}

private_apt() {
  local options
  mapfile -t options < <(apt_options)
  "$1" "${options[@]}" "${@:2}"
}

update_index() {
  make_configuration
  private_apt apt-get update -qq
}

command=${1:-}
case "$command" in
  apt-options)
    make_configuration
    apt_options
    ;;
  uris)
    [ $# -eq 2 ] || { echo "usage: $0 uris PACKAGE" >&2; exit 2; }
    update_index
    private_apt apt-get source --print-uris -qq "$2/$SUITE"
    ;;
  fetch)
    [ $# -eq 3 ] || { echo "usage: $0 fetch PACKAGE DEST" >&2; exit 2; }
    update_index
    mkdir -p "$3"
    (cd "$3" && private_apt apt-get source --download-only -qq "$2/$SUITE")
    ;;
  *)
    echo "usage: $0 fetch PACKAGE DEST | uris PACKAGE | apt-options" >&2
    exit 2
    ;;
esac
