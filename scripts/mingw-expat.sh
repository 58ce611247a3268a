#!/usr/bin/env bash
# Cross-builds expat for 64-bit Windows from Debian 12's source package, for
# the Windows build's conversions, as a static archive with its header:
#
#   scripts/mingw-expat.sh DEPS-DIR
#
# prints, as its last line on standard output, the folder it installed into,
# DEPS-DIR/expat-VERSION (lib/libexpat.a, include/expat.h), VERSION being the
# Debian source version (2.5.0-1+deb12u6, say). A folder of a finished build
# is used again as it is: a second run fetches and builds nothing. Set
# TESSAWELD_EXPAT_REFRESH=1 to look for a newer source version (a security
# update) all the same, which then gets a folder of its own.
#
# The source comes through apt-get, in a state of its own below DEPS-DIR/apt
# (its own lists and cache, and its own sources list: a deb-src entry for
# each of the system's own Debian 12 entries, bookworm and bookworm-security,
# from the same archives); the system's apt is left as it is. apt checks the .dsc and the tarballs against the
# signed Release files; dpkg-source -x checks the tarballs against the .dsc
# and applies Debian's patches. The build is expat's own CMake with the
# compilers of cmake/mingw-w64.cmake, optimized and without debugging
# information, so that no path reaches the archive: it is the same bytes from
# any clone.
# Needs apt-get, dpkg-source (dpkg-dev), cmake, make and MinGW-w64.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# = 1 ] || { echo "usage: $0 DEPS-DIR" >&2; exit 2; }
mkdir -p "$1"
deps=$(cd "$1" && pwd)

finished() { [ -f "$1/lib/libexpat.a" ] && [ -f "$1/include/expat.h" ] && [ -f "$1/.finished" ]; }

if [ "${TESSAWELD_EXPAT_REFRESH:-}" != 1 ]; then
  newest=$(find "$deps" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' -printf '%f\n' | sort -V | tail -n 1)
  if [ -n "$newest" ] && finished "$deps/$newest"; then
    echo "$deps/$newest"
    exit 0
  fi
fi

# Everything below goes to standard error: standard output is the folder.
exec 3>&1 1>&2
state=$deps/apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/source"
# The system's archives for Debian 12, as source indexes.
python3 - "$state/sources.list" <<'PY'
import glob, re, sys
entries = []
def take(kind, options, uri, suite, components):
    if "deb" in kind.split() and suite in ("bookworm", "bookworm-security") and "main" in components:
        entries.append(f"deb-src [{options}] {uri} {suite} main" if options else f"deb-src {uri} {suite} main")
for path in glob.glob("/etc/apt/sources.list.d/*.sources"):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = dict((k.strip(), v.strip()) for k, _, v in
                      (line.partition(":") for line in stanza.splitlines() if line and not line.startswith("#")))
        if fields.get("Enabled", "yes") == "no":
            continue
        options = f"signed-by={fields['Signed-By']}" if "Signed-By" in fields else ""
        for uri in fields.get("URIs", "").split():
            for suite in fields.get("Suites", "").split():
                take(fields.get("Types", ""), options, uri, suite, fields.get("Components", "").split())
for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.list"):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        match = re.match(r"\s*(deb)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s+(.*)", line)
        if match:
            take(match[1], match[2] or "", match[3], match[4], match[5].split())
if not entries:
    sys.exit("no Debian 12 archive (bookworm) in the system's apt sources: expat's source cannot be fetched")
open(sys.argv[1], "w").write("\n".join(sorted(set(entries))) + "\n")
PY
apt_options=(-q -o "Dir::State=$state" -o "Dir::State::status=/dev/null" -o "Dir::Cache=$state/cache"
             -o "Dir::Etc::SourceList=$state/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null)
# As root, apt would hand the downloads to its own user, which cannot write here.
[ "$(id -u)" = 0 ] && apt_options+=(-o APT::Sandbox::User=root)
echo "== expat for MinGW-w64: fetching Debian's source package"
apt-get "${apt_options[@]}" update >"$state/update.log" 2>&1 || { cat "$state/update.log"; exit 1; }
rm -rf "$state/source"
mkdir -p "$state/source"
(cd "$state/source" && apt-get "${apt_options[@]}" source --download-only expat >"$state/source.log" 2>&1) ||
  { cat "$state/source.log"; exit 1; }
dsc=$(find "$state/source" -maxdepth 1 -name 'expat_*.dsc')
version=$(sed -n 's/^Version: //p' "$dsc")
prefix=$deps/expat-$version
if finished "$prefix"; then
  echo "$prefix" >&3
  exit 0
fi

source=$deps/src/expat-$version
build=$deps/build/expat-$version
rm -rf "$source" "$build" "$prefix"
mkdir -p "$deps/src"
dpkg-source -q -x "$dsc" "$source" >"$state/unpack.log" 2>&1 || { cat "$state/unpack.log"; exit 1; }
# Debian's patches test XML_DTD with "== 1", as its autotools build defines
# it; expat's CMake defines it empty. Debian's build also defines XML_GE=1.
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$source/expat/expat_config.h.cmake"
grep -qx '#cmakedefine XML_DTD 1' "$source/expat/expat_config.h.cmake" ||
  { echo "expat $version: expat_config.h.cmake has no '#cmakedefine XML_DTD' to mend"; exit 1; }

echo "== expat $version for MinGW-w64: building"
cmake -S "$source/expat" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS=-DXML_GE=1 \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_BUILD_FUZZERS=OFF \
  >"$state/build.log" 2>&1 &&
  cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" >>"$state/build.log" 2>&1 &&
  cmake --install "$build" >>"$state/build.log" 2>&1 || { cat "$state/build.log"; exit 1; }
grep -q '^#define XML_DTD 1$' "$build/expat_config.h" ||
  { echo "expat $version: XML_DTD is not defined as 1"; exit 1; }
rm -rf "$build"
touch "$prefix/.finished"
echo "$prefix" >&3
