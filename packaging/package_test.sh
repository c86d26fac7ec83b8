#!/usr/bin/env bash
# Builds the Debian package from this build tree, unpacks it and runs what it
# installed: the simulator publishes a line, the console finds its library.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -I "$deb" | grep -E 'Package|Depends'
dpkg-deb -c "$deb" >"$work/contents"
for f in usr/bin/kavro-console usr/bin/kavro-sim usr/include/kavro2k.h \
         usr/share/applications/kavro-console.desktop \
         usr/share/applications/kavro-sim.desktop \
         usr/share/icons/hicolor/scalable/apps/kavro-console.svg \
         usr/share/icons/hicolor/scalable/apps/kavro-sim.svg; do
  grep -q "\./$f\$" "$work/contents" || { echo "missing in package: $f"; exit 1; }
done
grep -q 'libkavro2k\.so' "$work/contents" || { echo "missing in package: libkavro2k.so"; exit 1; }

dpkg -x "$deb" "$work/root"
ldd "$work/root/usr/bin/kavro-console" | grep -q "$work/root/.*libkavro2k" ||
  { echo "the console does not find the packaged library"; ldd "$work/root/usr/bin/kavro-console"; exit 1; }
mkdir "$work/ports"
KAVRO2K_PORTS="$work/ports" timeout 20 "$work/root/usr/bin/kavro-sim" --port 5 </dev/null | grep -q '^serving COM5'
echo "package installs and runs"
