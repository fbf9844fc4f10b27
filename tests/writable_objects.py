#!/usr/bin/env python3
"""Every writable object of the engine library is in the engine record, or listed in the internals.

Usage: writable_objects.py LIBRARY.a INTERNALS.md

Reads the library's symbol table (objdump -t) and finds the objects in writable sections (.data,
.bss and the thread-local ones, not the read-only-after-relocation .data.rel.ro). Each must be named
in the table under the heading "Writable objects outside the engine record" of INTERNALS.md; a
listed name that the library no longer has is a fault of the document. Exits non-zero on either.
"""
import re
import subprocess
import sys

WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")
READ_ONLY = re.compile(r"^\.data\.rel\.ro(\.|$)")
# objdump -t: address, seven flag characters, section, tab, size, name.
LINE = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ (.*)$")


def writable_objects(library):
    table = subprocess.run(["objdump", "-t", library], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in table.splitlines():
        m = LINE.match(line)
        if m is None:
            continue
        flags, section, name = m.groups()
        if flags[5] == "d" or flags[6] == "f" or flags[6] == "F":
            continue  # debugging, file and function symbols
        if not WRITABLE.match(section) or READ_ONLY.match(section):
            continue
        name = name.replace(".hidden ", "").strip()
        # The compiler's own: references to the exception personality, the guard of a function's
        # static (it comes and goes with that static), and what a sanitizer adds to each object.
        if name.startswith(("DW.ref.", "_ZGV", "__odr_asan", "__asan", "___asan", "__ubsan", "__sancov", "__tsan")):
            continue
        names.add(name)
    if not names:
        return set()
    demangled = subprocess.run(["c++filt"], input="\n".join(sorted(names)), check=True, capture_output=True,
                               text=True).stdout.split("\n")
    return {d.strip() for d in demangled if d.strip()}


def listed_objects(internals):
    text = open(internals, encoding="utf-8").read()
    m = re.search(r"^#+ Writable objects outside the engine record\s*$(.*?)(?=^#)", text, re.M | re.S)
    if m is None:
        sys.exit("%s has no section 'Writable objects outside the engine record'" % internals)
    listed = set()
    for row in m.group(1).splitlines():
        cell = re.match(r"^\|\s*`([^`]+)`", row)
        if cell:
            listed.add(cell.group(1))
    return listed


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    found = writable_objects(sys.argv[1])
    listed = listed_objects(sys.argv[2])
    unlisted = sorted(found - listed)
    stale = sorted(listed - found)
    for name in unlisted:
        print("writable object outside the engine record, not listed: %s" % name)
    for name in stale:
        print("listed as outside the engine record, but not in the library: %s" % name)
    print("%d writable objects outside the engine record" % len(found))
    return 1 if unlisted or stale else 0


if __name__ == "__main__":
    sys.exit(main())
