#!/usr/bin/env python3
"""Checks that the modules of the core form one order, bottom to top, and so do the application's layers.

A module is a folder of core/src with its own CMakeLists.txt. A file of a module may include headers of its
own module and of the modules below it in MODULES; an include of a module above it, or of a folder that is
not a declared module, is a fault. Each module's CMakeLists.txt names the libraries it links: every module
it includes must be among them, directly or through a module they link.

A file of the application (APP_LAYERS) includes the bindings ("quillex/…"), the core modules of
APP_CORE_MODULES by their folder, and the application's headers by their path from the root of the tree, of
its own layer or a layer below. A test folder (APP_TESTS) includes the layers it tests, a testing/ folder
is included only by tests, and the application's CMakeLists.txt link no core library outside the list.

Within the window models and within the screens, each folder is a concern, and CONCERNS orders them bottom
to top: a concern's files include the layer's own files at its root, the concerns below it and itself. The
window kernel (model/window) and the texts (model/language) sit at the bottom of the models, the shell
(ui/window) at the top of the screens. A folder of the layer that is not declared is a fault.

The core includes no application header; its tests, benchmarks and fuzz targets include the application's
only where CORE_TEST_APP_HEADERS names it (the test peers, and the platform's image codec the core's images
are tested with).

    check_layering.py [TREE_ROOT]     checks the tree (this script's by default); exit 1 on a fault
    check_layering.py --self-test     shows that the check finds each kind of fault
    check_layering.py --app-modules   prints APP_CORE_MODULES for the build, separated by ";"
"""

import pathlib
import re
import sys

import checker_self_test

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
    "blog",
    "usage",
    "boundary",
]

# The core's modules that the application includes and links: the portable value rules both sides share.
# The build links the application to these alone (quillex_portable, asked of this script).
APP_CORE_MODULES = ["foundation", "platform_text", "instant", "uuid", "fingerprint", "json", "model", "services"]

# The application's layers, bottom to top, each the paths from the root of the tree that it holds. The
# programs (main.cpp, the screenshot tool) sit with the screens, at the top.
APP_LAYERS = [
    ("QuillexCore", ["QuillexCore"]),
    ("Quillex5/model", ["Quillex5/model"]),
    ("Quillex5/platform", ["Quillex5/platform"]),
    ("Quillex5/ui", ["Quillex5/ui", "Quillex5/main.cpp", "tools/screenshot"]),
]
# The folders that test, measure or fuzz the application, with the top layer each may include; nothing
# includes them.
APP_TESTS = [
    ("QuillexCore/tests", "QuillexCore"),
    ("Quillex5/tests", "Quillex5/ui"),
    ("Quillex5/bench", "Quillex5/ui"),
    ("Quillex5/fuzz", "Quillex5/ui"),
]
APP_FOLDERS = ["QuillexCore", "Quillex5", "tools/screenshot"]
# The screenshot tool pictures the states of the tests' list of screens: it may include a testing folder.
SCREENSHOT_TOOL = "tools/screenshot"

# The concerns of the window models and of the screens, bottom to top. A new concern folder is added here, at
# its place; a concern depends on those below it only, never on one above.
CONCERNS = {
    "Quillex5/model": [
        "language", "window", "maker", "news", "illustrations", "statistics", "roles", "web", "card", "images",
        "library", "site", "account", "settings", "browsing", "builder", "exchange", "table", "shell",
        "measure", "testing",
    ],
    "Quillex5/ui": [
        "settings", "news", "roles", "statistics", "account", "browsing", "site", "web", "exchange", "images", "card",
        "illustrations", "builder", "table", "window",
    ],
}

# What the core's tests, benchmarks and fuzz targets may include of the application.
CORE_TEST_APP_HEADERS = ["QuillexCore/testing/", "QuillexCore/services/image_codec.hpp",
                         "QuillexCore/services/codec_service.hpp"]
BINDINGS = "quillex"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
MODULE_CALL = re.compile(r"quillex_module\(\s*(\w+)([^)]*)\)", re.DOTALL)
LINKED = re.compile(r"\bquillex_(\w+)")
LINK_CALL = re.compile(r"target_link_libraries\(([^)]*)\)", re.DOTALL)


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


def core_faults(root: pathlib.Path) -> list:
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


def under(path: str, place: str) -> bool:
    return path == place or path.startswith(place + "/")


def app_place(path: str):
    """The layer's rank and the test folder (or None) of a path from the root of the tree; None outside."""
    for folder, top in APP_TESTS:
        if under(path, folder):
            return [name for name, _ in APP_LAYERS].index(top), folder
    for place, (_, paths) in enumerate(APP_LAYERS):
        if any(under(path, held) for held in paths):
            return place, None
    return None


def app_include_fault(source: str, included: str):
    """Why a file of the application may not include a header, or None."""
    first = included.split("/", 1)[0]
    if first == BINDINGS:
        return None
    if first in MODULES:
        if first in APP_CORE_MODULES:
            return None
        return f"includes {included}, of the core module {first}, which the application may not include"
    if not any(under(included, folder) for folder in APP_FOLDERS):
        return f"includes {included}, neither rooted at the tree nor a portable core module nor the bindings"
    rank, tests = app_place(source)
    place = app_place(included)
    if place is None:
        return f"includes {included}, of no layer (add its folder to APP_LAYERS)"
    if place[1] is not None and place[1] != tests:
        return f"includes {included}, of the test folder {place[1]}"
    if ("testing" in included.split("/")[:-1] and tests is None and "testing" not in source.split("/")[:-1]
            and not under(source, SCREENSHOT_TOOL)):
        return f"includes {included}, of a testing folder, outside the tests"
    if place[0] > rank:
        return f"includes {included}, but {APP_LAYERS[place[0]][0]} is above {APP_LAYERS[rank][0]}"
    return concern_fault(source, included)


def concern_of(path: str):
    """The layer of CONCERNS a path lies in and its concern folder ("" for a file at the layer's root)."""
    for layer in CONCERNS:
        if under(path, layer):
            rest = path[len(layer) + 1:].split("/")
            return layer, rest[0] if len(rest) > 1 else ""
    return None


def concern_fault(source: str, included: str):
    """Why a file of a concern layer may not include a header of its own layer, or None."""
    mine, theirs = concern_of(source), concern_of(included)
    if mine is None or theirs is None or mine[0] != theirs[0]:
        return None
    order = CONCERNS[mine[0]]
    if theirs[1] == mine[1] or theirs[1] == "":
        return None
    if mine[1] == "":
        return f"includes {included}, but a file at the root of {mine[0]} sits below every concern"
    if theirs[1] not in order:
        return f"includes {included}, of {theirs[0]}/{theirs[1]}, not a declared concern"
    if order.index(theirs[1]) > order.index(mine[1]):
        return f"includes {included}, but the concern {theirs[1]} is above {mine[1]}"
    return None


def core_app_faults(root: pathlib.Path) -> list:
    """Includes of application headers from the core, where CORE_TEST_APP_HEADERS does not allow them."""
    found = []
    core = root / "core"
    if not core.is_dir():
        return found
    for source in sorted(core.rglob("*")):
        if source.suffix not in (".hpp", ".cpp"):
            continue
        shown = source.relative_to(root).as_posix()
        tested = not under(shown, "core/src")
        for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if not any(under(included, folder) for folder in APP_FOLDERS):
                continue
            if tested and any(included.startswith(allowed) for allowed in CORE_TEST_APP_HEADERS):
                continue
            found.append(f"{shown}: includes {included}, an application header the core may not include")
    return found


def app_faults(root: pathlib.Path) -> list:
    found = []
    for folder in APP_FOLDERS:
        for source in sorted((root / folder).rglob("*")):
            shown = source.relative_to(root).as_posix()
            if source.name == "CMakeLists.txt":
                for call in LINK_CALL.findall(source.read_text(encoding="utf-8")):
                    linked = call.split()[1:]
                    if "core" in linked:
                        found.append(f"{shown}: links core, where the application links quillex_portable")
                    for name in LINKED.findall(" ".join(linked)):
                        if name in MODULES and name not in APP_CORE_MODULES:
                            found.append(f"{shown}: links quillex_{name}, a core module the application may not link")
                continue
            if source.suffix not in (".hpp", ".cpp"):
                continue
            if app_place(shown) is None:
                found.append(f"{shown}: a source outside the application's layers (add it to APP_LAYERS)")
                continue
            concern = concern_of(shown)
            if concern and concern[1] and concern[1] not in CONCERNS[concern[0]]:
                found.append(f"{shown}: in {concern[0]}/{concern[1]}, not a declared concern (add it to CONCERNS)")
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                fault = app_include_fault(shown, included)
                if fault:
                    found.append(f"{shown}: {fault}")
    return found


def faults(root: pathlib.Path) -> list:
    return core_faults(root / "core" / "src") + core_app_faults(root) + app_faults(root)


# A small tree with no fault: four core modules and a file of each application layer and test folder.
FIXTURE = {
    "QuillexCore/store/b.hpp": '#include "model/b.hpp"\n#include "quillex/bridge/b.hpp"\n',
    "QuillexCore/testing/b.hpp": '#include "QuillexCore/store/b.hpp"\n',
    "QuillexCore/CMakeLists.txt": "target_link_libraries(quillex_app PUBLIC quillex_portable quillex_bridge)\n",
    "Quillex5/model/b.hpp": '#include "QuillexCore/store/b.hpp"\n#include "uuid/b.hpp"\n',
    "Quillex5/model/window/b.hpp": '#include "Quillex5/model/b.hpp"\n#include "Quillex5/model/language/b.hpp"\n',
    "Quillex5/model/language/b.hpp": '#include "Quillex5/model/b.hpp"\n',
    "Quillex5/model/table/b.hpp": '#include "Quillex5/model/window/b.hpp"\n#include "Quillex5/model/card/b.hpp"\n',
    "Quillex5/model/card/b.hpp": '#include "Quillex5/model/window/b.hpp"\n',
    "core/tests/b.cpp": '#include "QuillexCore/testing/b.hpp"\n',
    "Quillex5/platform/b.hpp": '#include "Quillex5/model/b.hpp"\n',
    "Quillex5/ui/b.hpp": '#include "Quillex5/platform/b.hpp"\n',
    "Quillex5/tests/b.cpp": '#include "Quillex5/ui/b.hpp"\n#include "QuillexCore/testing/b.hpp"\n',
    "tools/screenshot/b.cpp": '#include "Quillex5/ui/b.hpp"\n#include "QuillexCore/testing/b.hpp"\n',
}

SELF_TEST_CASES = {
    "an upward include": ("core/src/model/a.hpp", '#include "store/b.hpp"\n', "is above model"),
    "an unknown folder": ("core/src/gadgets/a.hpp", "\n", "not a declared module"),
    "a missing link": ("core/src/store/a.hpp", '#include "uuid/b.hpp"\n', "does not link uuid"),
    "a loose file": ("core/src/loose.cpp", "\n", "outside any module"),
    "an app include of a core module outside the list":
        ("Quillex5/ui/a.cpp", '#include "store/b.hpp"\n', "which the application may not include"),
    "a model file including a platform header":
        ("Quillex5/model/a.hpp", '#include "Quillex5/platform/b.hpp"\n', "Quillex5/platform is above Quillex5/model"),
    "an app header by its folder": ("Quillex5/ui/a.cpp", '#include "card/card_pane.hpp"\n', "neither rooted"),
    "a test folder included": ("Quillex5/ui/a.cpp", '#include "Quillex5/tests/b.hpp"\n', "of the test folder"),
    "a testing folder outside the tests":
        ("Quillex5/model/a.cpp", '#include "QuillexCore/testing/b.hpp"\n', "outside the tests"),
    "an app source outside the layers": ("Quillex5/gadgets/a.cpp", "\n", "outside the application's layers"),
    "an upward concern include":
        ("Quillex5/model/card/a.cpp", '#include "Quillex5/model/table/b.hpp"\n', "the concern table is above card"),
    "the kernel including a concern":
        ("Quillex5/model/window/a.cpp", '#include "Quillex5/model/card/b.hpp"\n', "the concern card is above window"),
    "the texts including the kernel":
        ("Quillex5/model/language/a.cpp", '#include "Quillex5/model/window/b.hpp"\n', "window is above language"),
    "a root file of a layer including a concern":
        ("Quillex5/model/c.hpp", '#include "Quillex5/model/card/b.hpp"\n', "sits below every concern"),
    "an undeclared concern": ("Quillex5/model/gadgets/a.cpp", "\n", "not a declared concern"),
    "a screen's concern including the shell":
        ("Quillex5/ui/card/a.cpp", '#include "Quillex5/ui/window/b.hpp"\n', "the concern window is above card"),
    "the core including the application":
        ("core/src/store/a.cpp", '#include "QuillexCore/store/b.hpp"\n', "the core may not include"),
    "a core test including the window models":
        ("core/tests/a.cpp", '#include "Quillex5/model/b.hpp"\n', "the core may not include"),
    "the whole core linked":
        ("Quillex5/ui/CMakeLists.txt", "target_link_libraries(quillex_ui PRIVATE core)\n", "links core"),
    "a core module linked":
        ("Quillex5/ui/CMakeLists.txt", "target_link_libraries(quillex_ui quillex_store)\n", "links quillex_store"),
}


def make_fixture(root: pathlib.Path) -> None:
    for module, links in (("uuid", ""), ("json", ""), ("model", "quillex_json"), ("store", "quillex_model")):
        (root / "core" / "src" / module).mkdir(parents=True)
        (root / "core" / "src" / module / "CMakeLists.txt").write_text(f"quillex_module({module} LINKS {links})\n")
        (root / "core" / "src" / module / "b.hpp").write_text("\n")
    for path, text in FIXTURE.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)


def self_test() -> int:
    def through_a_linked_module(name: str, root: pathlib.Path, path: str) -> int:
        if name != "a missing link":
            return 0
        (root / path).write_text('#include "json/b.hpp"\n')
        if faults(root):
            print(f"self-test: an include through a linked module was refused: {faults(root)}")
            return 1
        return 0

    return checker_self_test.run(faults, make_fixture, SELF_TEST_CASES, through_a_linked_module)


def main(arguments: list) -> int:
    if arguments == ["--self-test"]:
        return self_test()
    if arguments == ["--app-modules"]:
        print(";".join(APP_CORE_MODULES))
        return 0
    root = pathlib.Path(arguments[0]) if arguments else pathlib.Path(__file__).resolve().parent.parent
    found = faults(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
