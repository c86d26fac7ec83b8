#!/usr/bin/env python3
"""Prints a Windows shortcut's (.lnk) target path, working folder and arguments, one a line.

The Shell Link format ([MS-SHLLINK]): a 76-byte header whose flags say which
parts follow; the target's local path is in the LinkInfo part, the working
folder among the strings after it.
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR = 1, 2, 4, 8, 0x10
HAS_ARGUMENTS = 0x20
IS_UNICODE = 0x80


def read(path):
    data = open(path, "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 76:
        raise ValueError(f"{path} is not a shortcut")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", data, at)
        if info_flags & 1:  # VolumeIDAndLocalBasePath
            end = data.index(b"\0", at + base)
            target = data[at + base:end].decode("mbcs" if sys.platform == "win32" else "cp1252")
            if header >= 0x24:  # a Unicode copy of the path follows
                unicode_base = struct.unpack_from("<I", data, at + 28)[0]
                end = at + unicode_base
                while data[end:end + 2] != b"\0\0":
                    end += 2
                target = data[at + unicode_base:end].decode("utf-16-le")
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            width = 2 if flags & IS_UNICODE else 1
            raw = data[at:at + count * width]
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            at += count * width
    return target, strings.get(HAS_WORKING_DIR, ""), strings.get(HAS_ARGUMENTS, "")


if __name__ == "__main__":
    target, working, arguments = read(sys.argv[1])
    print(target)
    print(working)
    print(arguments)
