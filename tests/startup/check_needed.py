#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Every quorvel-cli command starts by loading what the program names as
# NEEDED, before main: a library there costs each start its mapping,
# relocations and constructors, whether the command uses it or not. Only the
# C and C++ runtimes may be there (libm and libgcc_s come with libstdc++
# anyway); a library that one command needs is opened by that command
# (dlopen), as plot's cairo is.
#
# Usage: check_needed.py PROGRAM        (exits 1 naming each other library)
#        check_needed.py --self-test    (the check on readelf outputs of its own)
import re
import subprocess
import sys

ALLOWED = {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6"}


def needed(dynamic_section):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic_section)


def others(dynamic_section):
    return [lib for lib in needed(dynamic_section) if lib not in ALLOWED]


def self_test():
    line = " 0x0000000000000001 (NEEDED)             Shared library: [{}]\n"
    runtime = "".join(line.format(lib) for lib in sorted(ALLOWED))
    rows = [
        ("the runtime alone", runtime, []),
        ("cairo linked", runtime + line.format("libcairo.so.2"), ["libcairo.so.2"]),
        ("zlib and nettle", line.format("libz.so.1") + line.format("libnettle.so.8") + runtime,
         ["libz.so.1", "libnettle.so.8"]),
    ]
    bad = [name for name, text, expected in rows if others(text) != expected]
    if needed(runtime) != sorted(ALLOWED):
        bad.append("the runtime's lines were not all read")
    for name in bad:
        print(f"check_needed.py: the check is wrong on: {name}")
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print("usage: check_needed.py PROGRAM | --self-test", file=sys.stderr)
        return 2
    program = sys.argv[1]
    text = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    if not needed(text):
        print(f"{program}: readelf shows no NEEDED library at all:\n{text}")
        return 1
    extra = others(text)
    for lib in extra:
        print(f"{program} needs {lib} at every start: open it where it is used (dlopen), "
              "or take its work into the program")
    return 1 if extra else 0


if __name__ == "__main__":
    sys.exit(main())
