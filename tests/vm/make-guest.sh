#!/usr/bin/env bash
# Makes the driver tests' guest in DIR, once: Debian's own kernel (the versioned package
# that linux-image-amd64 depends on, downloaded with apt-get and unpacked, never
# installed) and a busybox initramfs that loads the serial, USB, USB gadget and 9p
# drivers, mounts the host's root read-only and runs the test script the kernel command
# line names (see guest-init.sh). The downloaded package stays in DIR for the next time.
#
#   make-guest.sh DIR     leaves DIR/vmlinuz and DIR/initrd.cpio.gz
set -euo pipefail
dir=${1:?usage: make-guest.sh DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

busybox=/bin/busybox
[ -x "$busybox" ] && file -L "$busybox" | grep -q 'statically linked' ||
  { echo "make-guest.sh: a static busybox is needed: install busybox-static" >&2; exit 1; }

mkdir -p "$dir"
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
[ -n "$package" ] || { echo "make-guest.sh: apt-cache names no kernel behind linux-image-amd64" >&2; exit 1; }
deb=$(ls "$dir/${package}"_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  cached=$(ls /var/cache/apt/archives/"${package}"_*.deb 2>/dev/null | head -n 1 || true)
  if [ -n "$cached" ]; then
    cp "$cached" "$dir/"
  else
    (cd "$dir" && apt-get download -q "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2) || true
  fi
  deb=$(ls "$dir/${package}"_*.deb 2>/dev/null | head -n 1 || true)
  [ -n "$deb" ] || { echo "make-guest.sh: could not download $package" >&2; exit 1; }
fi

kernel=$dir/kernel
rm -rf "$kernel" "$dir/initrd"
dpkg-deb -x "$deb" "$kernel"
release=$(ls "$kernel/lib/modules" | head -n 1)
cp "$kernel/boot/vmlinuz-$release" "$dir/vmlinuz"

root=$dir/initrd
mkdir -p "$root"/{bin,dev,proc,sys,modules,newroot}
cp "$busybox" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init"
# Loaded in this order by the init (the package has no modules.dep).
# dummy_hcd and g_serial make a USB gadget port, ttyGS0, whose host side is ttyACM0.
modules=(usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio cdc-acm
  configfs udc-core libcomposite u_serial usb_f_acm dummy_hcd g_serial
  virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
  9pnet 9pnet_virtio netfs fscache 9p)
for m in "${modules[@]}"; do
  file=$(find "$kernel/lib/modules/$release" -name "$m.ko" -o -name "${m//-/_}.ko" | head -n 1)
  if [ -z "$file" ]; then
    # Built into this kernel: nothing to load.
    grep -qE "/(${m}|${m//-/_})\.ko$" "$kernel/lib/modules/$release/modules.builtin" && continue
    echo "make-guest.sh: no module $m in $package" >&2
    exit 1
  fi
  cp "$file" "$root/modules/"
  echo "$(basename "$file")" >>"$root/modules/order"
done
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) >"$dir/initrd.cpio.gz.new"
mv "$dir/initrd.cpio.gz.new" "$dir/initrd.cpio.gz"
rm -rf "$kernel" "$root"
