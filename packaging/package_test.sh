#!/usr/bin/env bash
# Usage: package_test.sh BUILD-FOLDER PACKAGE...
# Makes the Debian packages from the build tree and checks them as a Debian
# user and a developer would meet them: lintian finds no error or warning that
# is not overridden with a written reason; each package holds its files, its
# copyright, changelog and manual pages; unpacked into a scratch root, every
# program answers --version or --help, the simulator serves a line, and a C
# program built against libkavro2k-dev through pkg-config sends it a command.
set -euo pipefail
build=$1
shift
packages=("$@")
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch

deb() { echo "$work/out/$1_"*.deb; }
for p in "${packages[@]}"; do [ -f "$(deb "$p")" ] || fail "no package $p"; done
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./||'; }
has() {  # package, path...
  local package=$1 list
  shift
  list=$(contents "$package")
  for path in "$@"; do
    grep -qxF "$path" <<<"$list" || fail "$package lacks $path"
  done
}

# What each package holds, and what it asks for.
version=$(field libkavro2k1 Version)
upstream=${version%-*}
for p in "${packages[@]}"; do
  [ "$(field "$p" Version)" = "$version" ] || fail "$p is not at version $version"
  has "$p" "usr/share/doc/$p/copyright" "usr/share/doc/$p/changelog.Debian.gz"
  grep -q "^kavro ($version)" <(dpkg-deb --fsys-tarfile "$(deb "$p")" |
    tar -xO "./usr/share/doc/$p/changelog.Debian.gz" | gunzip) || fail "$p: changelog not at $version"
  dpkg-deb -I "$(deb "$p")" | sed -n '/^ Package:/,$p'
done
has libkavro2k1 "$libdir/libkavro2k.so.1" "$libdir/libkavro2k.so.1.0.0"
has libkavro2k-dev usr/include/kavro2k.h "$libdir/libkavro2k.so" "$libdir/pkgconfig/kavro2k.pc"
has kavro-console usr/bin/kavro-console usr/share/man/man1/kavro-console.1.gz \
  usr/share/applications/kavro-console.desktop usr/share/icons/hicolor/scalable/apps/kavro-console.svg \
  usr/share/metainfo/kavro-console.metainfo.xml
has kavro-sim usr/bin/kavro-sim usr/share/man/man1/kavro-sim.1.gz usr/share/applications/kavro-sim.desktop \
  usr/share/icons/hicolor/scalable/apps/kavro-sim.svg
[[ " ${packages[*]} " != *" kavro2k-ports "* ]] ||
  has kavro2k-ports usr/bin/kavro2k-ports usr/share/man/man1/kavro2k-ports.1.gz \
    "$libdir/wireshark/plugins/kavro2k.lua"
dpkg-deb -I "$(deb libkavro2k1)" shlibs | grep -qx "libkavro2k 1 libkavro2k1 (>= $version)" || fail "shlibs"
dpkg-deb -I "$(deb libkavro2k1)" triggers | grep -qx "activate-noawait ldconfig" || fail "ldconfig trigger"
dpkg-deb -I "$(deb libkavro2k1)" postinst >/dev/null 2>&1 && fail "libkavro2k1 has a postinst"
field libkavro2k1 Depends | grep -qw libc-ares2 || fail "the library does not depend on c-ares"
field libkavro2k-dev Depends | grep -qF "libkavro2k1 (= $version)" || fail "-dev does not depend on the library"
field kavro-console Depends | grep -qF "libkavro2k1 (>= $version)" || fail "console does not depend on the library"
field kavro-console Recommends | grep -qw fonts-wine || fail "console does not recommend fonts-wine"
field kavro-console Suggests | grep -qw kavro-sim || fail "console does not suggest kavro-sim"
for p in libkavro2k1 kavro-console kavro-sim; do
  ls "$work"/out/"$p"-dbgsym_"$version"_*.ddeb >/dev/null || fail "no debugging symbols package for $p"
done

# Debian's checker: errors and warnings fail, unless overridden with a reason.
for p in "${packages[@]}"; do
  { dpkg-deb --fsys-tarfile "$(deb "$p")" | tar -xO --wildcards "./usr/share/lintian/overrides/*" 2>/dev/null || true; } |
    awk -v p="$p" '/^#/ { reason = 1; next } /^[[:space:]]*$/ { next }
                   !reason { print p ": lintian override without a reason: " $0; bad = 1 } { reason = 0 }
                   END { exit bad }' || fail "lintian overrides"
done
lintian --fail-on error,warning --display-level ">=warning" "$work"/out/*.deb "$work"/out/*.ddeb ||
  fail "lintian"

# Unpacked, the desktop entries and the AppStream file pass the desktop's own checks, the
# programs run and find the packaged library.
root=$work/root
for p in "${packages[@]}"; do dpkg -x "$(deb "$p")" "$root"; done
for entry in "$root"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/kavro-console.metainfo.xml" ||
  fail "appstreamcli validate kavro-console.metainfo.xml"
for program in kavro-console kavro-sim; do
  [ "$("$root/usr/bin/$program" --version)" = "$program $upstream" ] || fail "$program --version"
done
[ ! -e "$root/usr/bin/kavro2k-ports" ] || "$root/usr/bin/kavro2k-ports" --help >/dev/null || fail "kavro2k-ports --help"
libraries=$(ldd "$root/usr/bin/kavro-console")
grep -q "libkavro2k\.so\.1 => $root/" <<<"$libraries" ||
  { echo "$libraries"; fail "the console does not find the packaged library"; }

mkdir "$work/ports"
export KAVRO2K_PORTS=$work/ports
# Ended with this script, even when it is killed: the simulator stays past its input's end.
setpriv --pdeathsig TERM "$root/usr/bin/kavro-sim" --port 5 --stay </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^serving COM5' "$work/sim.out" && break; sleep 0.1; done
grep -q '^serving COM5' "$work/sim.out" || { cat "$work/sim.out"; fail "the simulator does not serve COM5"; }

# A program of the developer's, built against the -dev package by pkg-config.
cat >"$work/beep.c" <<'EOF'
#include <kavro2k.h>
#include <stdio.h>

int main(void) {
  uint8_t block[100] = {0};
  if (InicializaCom(5, 9600) != 1) return 1;
  int32_t answer = Envia_Dados(1, block, 8, 0, 0); /* short beep */
  FinalizaCom();
  printf("%d\n", (int)answer);
  return answer == 31 ? 0 : 1;
}
EOF
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs kavro2k)
echo "pkg-config --cflags --libs kavro2k: $flags"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror "$work/beep.c" $flags -o "$work/beep" || fail "the C program does not build"
grep -q 'NEEDED.*\[libkavro2k\.so\.1\]' <<<"$(readelf -d "$work/beep")" || fail "the C program does not need libkavro2k.so.1"
[ "$(LD_LIBRARY_PATH=$root/$libdir "$work/beep")" = 31 ] || { cat "$work/sim.out"; fail "the C program's beep"; }
for _ in $(seq 50); do grep -q '^T1 beep$' "$work/sim.out" && break; sleep 0.1; done
grep -q '^T1 beep$' "$work/sim.out" || { cat "$work/sim.out"; fail "the simulator did not hear the beep"; }
echo "packages build, pass lintian, install and run"
