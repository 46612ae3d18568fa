#!/usr/bin/env python3
"""Checks that a shared library exports exactly the listed symbols (one a line), as `nm -D` shows them.

    check_exports.py LIBRARY SYMBOLS_FILE
"""

import subprocess
import sys


def main(argv: list) -> int:
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    listing = subprocess.run(["nm", "-D", "--defined-only", argv[1]], check=True, capture_output=True, text=True)
    exported = {line.split()[-1] for line in listing.stdout.splitlines() if line.split()}
    declared = set(open(argv[2], encoding="utf-8").read().split())
    for name in sorted(exported - declared):
        print(f"exported but not declared: {name}")
    for name in sorted(declared - exported):
        print(f"declared but not exported: {name}")
    return 0 if exported == declared else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
