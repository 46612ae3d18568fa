#!/usr/bin/env python3
"""Checks that the modules of the core form one order, bottom to top.

A module is a folder of core/src with its own CMakeLists.txt. A file of a module may include headers of its
own module and of the modules below it in MODULES; an include of a module above it, or of a folder that is
not a declared module, is a fault. Each module's CMakeLists.txt names the libraries it links: every module
it includes must be among them, directly or through a module they link.

    check_layering.py [SOURCE_ROOT]   checks the tree (core/src by default); exit 1 on a fault
    check_layering.py --self-test     shows that the check finds a loop, an unknown folder and a missing link
"""

import pathlib
import re
import sys
import tempfile

# The order of the core's modules, bottom to top. A new module is added here, at its place.
MODULES = [
    "foundation",
    "platform_text",
    "instant",
    "uuid",
    "fingerprint",
    "json",
    "model",
    "sync",
    "zip",
    "services",
    "store",
    "images",
    "journal",
    "cloud",
    "archive",
    "base",
    "import",
    "editions",
    "library3",
    "csv",
    "connectors",
    "base_web",
    "site",
    "publish",
    "boundary",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
MODULE_CALL = re.compile(r"quillex_module\(\s*(\w+)([^)]*)\)", re.DOTALL)
LINKED = re.compile(r"\bquillex_(\w+)")


def links_of(root: pathlib.Path, module: str) -> set:
    """The modules that a module's CMakeLists.txt links directly."""
    listing = root / module / "CMakeLists.txt"
    if not listing.is_file():
        return set()
    found = MODULE_CALL.search(listing.read_text(encoding="utf-8"))
    if not found:
        return set()
    return {name for name in LINKED.findall(found.group(2)) if name in MODULES}


def reachable(links: dict, module: str) -> set:
    seen, todo = set(), [module]
    while todo:
        for below in links.get(todo.pop(), ()):
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def faults(root: pathlib.Path) -> list:
    rank = {name: place for place, name in enumerate(MODULES)}
    found = []
    for entry in sorted(root.iterdir()):
        if entry.is_file() and entry.suffix in (".hpp", ".cpp"):
            found.append(f"{entry.name}: a source outside any module folder")
        elif entry.is_dir() and entry.name not in rank:
            found.append(f"{entry.name}/: a folder that is not a declared module (add it to MODULES)")
    links = {module: links_of(root, module) for module in MODULES}
    for module in MODULES:
        folder = root / module
        if not folder.is_dir():
            continue
        linked = reachable(links, module)
        for source in sorted(folder.rglob("*")):
            if source.suffix not in (".hpp", ".cpp"):
                continue
            shown = source.relative_to(root)
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                other = included.split("/", 1)[0] if "/" in included else None
                if other is None or other == module:
                    continue
                if other not in rank:
                    if (root / other).is_dir():
                        found.append(f"{shown}: includes {included}, of a folder that is not a declared module")
                    continue
                if rank[other] > rank[module]:
                    found.append(f"{shown}: includes {included}, but {other} is above {module}")
                elif other not in linked:
                    found.append(f"{shown}: includes {included}, but {module}/CMakeLists.txt does not link {other}")
    return found


def self_test() -> int:
    cases = {
        "an upward include": ("model/a.hpp", '#include "store/b.hpp"\n', "is above model"),
        "an unknown folder": ("gadgets/a.hpp", "\n", "not a declared module"),
        "a missing link": ("store/a.hpp", '#include "uuid/b.hpp"\n', "does not link uuid"),
        "a loose file": ("loose.cpp", "\n", "outside any module"),
    }
    failed = 0
    for name, (path, text, expected) in cases.items():
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for module, links in (("uuid", ""), ("json", ""), ("model", "quillex_json"), ("store", "quillex_model")):
                (root / module).mkdir()
                (root / module / "CMakeLists.txt").write_text(f"quillex_module({module} LINKS {links})\n")
                (root / module / "b.hpp").write_text("\n")
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
            found = faults(root)
            if not any(expected in line for line in found):
                print(f"self-test: {name} was not found: {found}")
                failed += 1
            if name == "a missing link":
                (root / "store" / "a.hpp").write_text('#include "json/b.hpp"\n')
                if faults(root):
                    print(f"self-test: an include through a linked module was refused: {faults(root)}")
                    failed += 1
    return 1 if failed else 0


def main(arguments: list) -> int:
    if arguments == ["--self-test"]:
        return self_test()
    root = pathlib.Path(arguments[0]) if arguments else pathlib.Path(__file__).resolve().parent.parent / "core" / "src"
    found = faults(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
