#!/bin/sh
# The guest's init: loads the drivers, mounts the host's root read-only over 9p with the
# guest's own /proc, /sys, /dev, /tmp and /run over it, and the build tree (exported by
# itself when it lies under /tmp) at its own path; then runs the script that the kernel
# command line names (kavro.script=PATH, with kavro.arg=ARG) in it as root and powers off.
# The script runs under the host's bash. Lines to the host start with "@host " (see run-guest.sh); the last is "@host exit N".
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
exec </dev/console >/dev/console 2>&1
for m in $(cat /modules/order); do
  insmod "/modules/$m" || echo "init: could not load $m"
done

script= arg= build=
for word in $(cat /proc/cmdline); do
  case "$word" in
    kavro.script=*) script=${word#kavro.script=} ;;
    kavro.arg=*) arg=${word#kavro.arg=} ;;
    kavro.build=*) build=${word#kavro.build=} ;;
  esac
done

fail() { echo "init: $*"; echo "@host exit 125"; poweroff -f; }
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 hostroot /newroot ||
  fail "the host's root did not mount"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o ptmxmode=666 devpts /newroot/dev/pts
mount -t tmpfs tmp /newroot/dev/shm
mount -t tmpfs -o mode=1777 tmp /newroot/tmp
mount -t tmpfs -o mode=755 run /newroot/run
mount -t tmpfs -o mode=700 root /newroot/root
mkdir -p /newroot/run/kavro-vm
mount -t 9p -o trans=virtio,version=9p2000.L,ro kavrowork /newroot/run/kavro-vm ||
  fail "the run's folder did not mount"
if [ -n "$build" ]; then
  mkdir -p "/newroot$build"
  mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 buildtree "/newroot$build" ||
    fail "the build tree did not mount at $build"
fi
[ -n "$script" ] || fail "no kavro.script on the kernel command line"
HOME=/root TMPDIR=/tmp PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 \
  chroot /newroot /bin/bash "$script" "$arg"
status=$?
echo "@host exit $status"
sync
poweroff -f
