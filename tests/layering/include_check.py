#!/usr/bin/env python3
"""Fails on an #include that its target may not use, and on a link between programs.

Every C and C++ file of the source tree belongs to a target: the one that lists
it among its sources, else the one whose folder holds it (the nearest). A
quoted include is resolved as the compiler would (the including file's folder,
then the include folders of the target and of what it links); the header it
finds must belong to the same target or to one that the target links, directly
or through the targets those make public. Includes that resolve outside the
tree (system and generated headers) are not checked. Every folder exports the
repository root, so the compiler alone lets any file include any other: this is
what keeps the arrows between the folders running one way.

The programs each have a folder at the root (PROGRAMS); what two or more of them
share is under common/. A target of one program links no target of another
program but a published one (the library and its header, which any caller
links), and a target under common/ links no program's target at all. Of common/,
only the windows' shared helpers (common/qtaccess) link Qt, and they link Qt alone.

Usage: include_check.py MANIFEST ROOT   (MANIFEST from kavro_write_target_manifest)
       include_check.py --self-test
"""
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
GENEX = re.compile(r"^\$<([A-Z_]+):(.*)>$")


def split_list(value):
    """A CMake list, with generator expressions kept whole."""
    items, depth, current = [], 0, ""
    for ch in value:
        if ch == ";" and depth == 0:
            items.append(current)
            current = ""
            continue
        if ch == "<" and current.endswith("$"):
            depth += 1
        elif ch == ">" and depth > 0:
            depth -= 1
        current += ch
    items.append(current)
    return [item.strip() for item in items if item.strip()]


def unwrap(item, keep_link_only):
    """The name inside $<BUILD_INTERFACE:...>, $<LINK_ONLY:...>; None for what does not apply."""
    match = GENEX.match(item)
    if not match:
        return None if item.startswith("$<") else item
    kind, inner = match.groups()
    if kind == "BUILD_INTERFACE":
        return unwrap(inner, keep_link_only)
    if kind == "LINK_ONLY":
        return unwrap(inner, keep_link_only) if keep_link_only else None
    return None


class Target:
    def __init__(self, name, folder):
        self.name = name
        self.folder = os.path.realpath(folder)
        self.sources = set()
        self.links = []
        self.usage = []
        self.includes = []
        self.published = False


def read_manifest(path):
    targets, current = {}, None
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            key, _, value = line.rstrip("\n").partition("\t")
            if key == "target":
                name, _, folder = value.partition("\t")
                current = targets[name] = Target(name, folder)
            elif key == "sources":
                for item in split_list(value):
                    if item.startswith("$<"):
                        continue
                    path_ = item if os.path.isabs(item) else os.path.join(current.folder, item)
                    current.sources.add(os.path.realpath(path_))
            elif key == "links":
                current.links = [n for n in (unwrap(i, True) for i in split_list(value)) if n]
            elif key == "usage":
                current.usage = [n for n in (unwrap(i, False) for i in split_list(value)) if n]
            elif key == "published":
                current.published = value == "1"
            elif key == "includes":
                for item in split_list(value):
                    folder = unwrap(item, False)
                    if folder and os.path.isabs(folder):
                        current.includes.append(os.path.realpath(folder))
    return targets


def reachable(targets, name):
    """The targets whose headers `name` may include: itself, what it links, and what
    those make public to their users, transitively."""
    seen, todo = {name}, [n for n in targets[name].links if n in targets]
    while todo:
        dep = todo.pop()
        if dep in seen:
            continue
        seen.add(dep)
        todo.extend(n for n in targets[dep].usage if n in targets)
    return seen


def owners(targets, path):
    """The targets a file belongs to: the ones listing it, else those of the nearest folder."""
    listing = {t.name for t in targets.values() if path in t.sources}
    if listing:
        return listing
    best, found = -1, set()
    for t in targets.values():
        if path == t.folder or path.startswith(t.folder + os.sep):
            if len(t.folder) > best:
                best, found = len(t.folder), {t.name}
            elif len(t.folder) == best:
                found.add(t.name)
    return found


def source_files(root):
    skip = {".git"}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs
                   if d not in skip and not d.startswith("build")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for file in files:
            if file.endswith(SOURCE_SUFFIXES):
                yield os.path.realpath(os.path.join(folder, file))


def check(targets, root):
    problems = []
    closures = {name: reachable(targets, name) for name in targets}
    for path in sorted(source_files(root)):
        mine = owners(targets, path)
        if not mine:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for included in INCLUDE.findall(text):
            # A file of several targets (a folder with more than one) may include what any
            # of them may.
            allowed, folders = set(), [os.path.dirname(path)]
            for name in sorted(mine):
                allowed |= closures[name]
            for name in sorted(allowed):
                folders.extend(targets[name].includes)
            resolved = next((os.path.realpath(os.path.join(f, included)) for f in folders
                             if os.path.isfile(os.path.join(f, included))), None)
            if resolved is None or not resolved.startswith(os.path.realpath(root) + os.sep):
                continue
            theirs = owners(targets, resolved)
            if theirs and not theirs & allowed:
                problems.append("%s: includes \"%s\" of %s, which %s does not link" % (
                    os.path.relpath(path, root), included, "/".join(sorted(theirs)),
                    "/".join(sorted(mine))))
    return problems


PROGRAMS = ("console", "kavro2k", "ports", "sim")
SHARED = "common"
# The one folder of common/ with Qt in it (what both windows share); it links Qt alone.
SHARED_QT = "common/qtaccess"


def is_qt(name):
    return name.startswith("Qt6::") or name.startswith("Qt::")


def top_folder(target, root):
    relative = os.path.relpath(target.folder, os.path.realpath(root))
    return relative.split(os.sep)[0]


def check_links(targets, root):
    """Links that cross from one program to another's inside, or from common/ to a program;
    Qt linked by a part of common/ other than SHARED_QT, or SHARED_QT linking more than Qt."""
    problems = []
    for target in sorted(targets.values(), key=lambda t: t.name):
        mine = top_folder(target, root)
        if mine not in PROGRAMS and mine != SHARED:
            continue
        relative = os.path.relpath(target.folder, os.path.realpath(root)).replace(os.sep, "/")
        for name in sorted(set(target.links) | set(target.usage)):
            if mine == SHARED and relative != SHARED_QT and is_qt(name):
                problems.append("%s (%s/) links %s; in common/ only %s/ has Qt" % (
                    target.name, relative, name, SHARED_QT))
            elif relative == SHARED_QT and not is_qt(name):
                problems.append("%s (%s/) links %s; it links Qt alone" % (
                    target.name, relative, name))
            other = targets.get(name)
            if other is None:
                continue
            theirs = top_folder(other, root)
            if theirs not in PROGRAMS or theirs == mine:
                continue
            if mine == SHARED:
                problems.append("%s (%s/) links %s of the program folder %s/; shared parts "
                                "link no program" % (target.name, mine, name, theirs))
            elif not other.published:
                problems.append("%s (%s/) links %s, inside the program folder %s/" % (
                    target.name, mine, name, theirs))
    return problems


def self_test():
    """Two targets, app linking lib: lib may not include app's header."""
    with tempfile.TemporaryDirectory() as root:
        files = {
            "lib/Lib.h": "#pragma once\n",
            "lib/Lib.cpp": '#include "lib/Lib.h"\n#include <vector>\n',
            "app/App.h": '#include "lib/Lib.h"\n',
            "app/Main.cpp": '#include "App.h"\n#include "generated.h"\n',
        }
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        manifest = os.path.join(root, "manifest")
        with open(manifest, "w", encoding="utf-8") as out:
            out.write("target\tlib\t%s/lib\nsources\tLib.cpp;Lib.h\nlinks\t\nusage\t\n"
                      "includes\t$<BUILD_INTERFACE:%s>\n" % (root, root))
            out.write("target\tapp\t%s/app\nsources\tMain.cpp\nlinks\tlib;Qt6::Core\nusage\t\n"
                      "includes\t\n" % root)
        clean = check(read_manifest(manifest), root)
        with open(os.path.join(root, "lib/Lib.cpp"), "a", encoding="utf-8") as out:
            out.write('#include "app/App.h"\n')
        wrong = check(read_manifest(manifest), root)
    if clean or len(wrong) != 1 or "lib/Lib.cpp" not in wrong[0]:
        print("self-test failed: clean tree %r, wrong-way include %r" % (clean, wrong))
        return 1
    return links_self_test()


def links_self_test():
    """console may link the published kavro2k, not sim's inside; common links no program."""
    with tempfile.TemporaryDirectory() as root:
        def manifest(lines):
            path = os.path.join(root, "manifest")
            with open(path, "w", encoding="utf-8") as out:
                for name, folder, links, published in lines:
                    os.makedirs(os.path.join(root, folder), exist_ok=True)
                    out.write("target\t%s\t%s/%s\nsources\t\nlinks\t%s\nusage\t\n"
                              "includes\t\npublished\t%d\n" % (name, root, folder, links,
                                                                  published))
            return read_manifest(path)
        base = [("lib", "kavro2k", "", 1), ("core", "sim", "", 0), ("wire", "common/wire", "", 0),
                ("access", SHARED_QT, "Qt6::Widgets", 0),
                ("window", "console/window", "lib;wire;access", 0)]
        clean = check_links(manifest(base), root)
        inside = check_links(manifest(base[:4] + [("window", "console/window", "core", 0)]), root)
        shared = check_links(manifest(base[:2] + [("wire", "common/wire", "lib", 0)]), root)
        qt = check_links(manifest(base[:2] + [("wire", "common/wire", "Qt6::Gui", 0)]), root)
        beyond = check_links(manifest(base[:3] + [("access", SHARED_QT, "Qt6::Widgets;wire", 0)]),
                             root)
    if clean or len(inside) != 1 or len(shared) != 1 or len(qt) != 1 or len(beyond) != 1:
        print("self-test failed: clean %r, program inside %r, common to program %r, Qt in "
              "common %r, the Qt helpers beyond Qt %r" % (clean, inside, shared, qt, beyond))
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    targets = read_manifest(argv[1])
    problems = check(targets, argv[2])
    links = check_links(targets, argv[2])
    for problem in problems + links:
        print(problem)
    print("%d wrong-way include(s), %d link(s) across programs" % (len(problems), len(links)))
    return 1 if problems or links else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
