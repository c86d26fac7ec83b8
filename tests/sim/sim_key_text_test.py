#!/usr/bin/env python3
"""kavro-sim given --scbk HEX keeps no copy of the key's text once it serves its line.

The simulator is started with a key on its command line; once it says it serves the line,
its private memory (heap, anonymous mappings, stack) is read through /proc/PID/mem, which
a parent may read of its own child. The key's text must be nowhere, in either case, and the
key's bytes only once: in the readers' holder.

Usage: sim_key_text_test.py KAVRO_SIM
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import time

KEY_TEXT = "8a1f3c5e7b9d02468ace13579bdf0246"
KEY_BYTES = bytes.fromhex(KEY_TEXT)
MAX_MAPPING = 1 << 30


def wait_for_line(process, timeout):
    deadline = time.monotonic() + timeout
    seen = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], deadline - time.monotonic())
        if not ready:
            break
        chunk = os.read(process.stdout.fileno(), 4096)
        if not chunk:
            break
        seen += chunk
        if b"serving COM" in seen:
            return True
    return False


def private_memory(pid):
    """(name, bytes) of each readable private mapping backed by no file."""
    with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            name = fields[5] if len(fields) > 5 else ""
            if "r" not in fields[1] or name not in ("", "[heap]", "[stack]"):
                continue
            low, high = (int(x, 16) for x in fields[0].split("-"))
            if high - low > MAX_MAPPING:
                continue  # a sanitizer's shadow memory, not the program's own
            try:
                mem.seek(low)
                yield name or "anonymous", mem.read(high - low)
            except (OSError, ValueError, OverflowError):
                continue  # a guard page or a mapping gone meanwhile


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory() as ports:
        env = dict(os.environ, KAVRO2K_PORTS=ports)
        process = subprocess.Popen(
            [argv[1], "--osdp", "--scbk", KEY_TEXT, "--port", "9", "--stay"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        try:
            if not wait_for_line(process, 10):
                print("kavro-sim did not start serving its line")
                return 1
            problems, copies = [], 0
            for name, data in private_memory(process.pid):
                for text in (KEY_TEXT, KEY_TEXT.upper()):
                    for match in re.finditer(re.escape(text.encode()), data):
                        problems.append("the key's text in %s at offset %#x" % (name, match.start()))
                copies += data.count(KEY_BYTES)
        finally:
            process.kill()
            process.wait()
    if copies > 1:
        problems.append("the key's bytes %d times, where only the readers' holder has them" % copies)
    if copies == 0:
        problems.append("the key's bytes nowhere: the scan did not read the simulator's heap")
    for problem in problems:
        print(problem)
    if not problems:
        print("no copy of the key's text; the key's bytes once")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
