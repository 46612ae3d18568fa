#!/usr/bin/env python3
"""Checks that every text key the program names has its text in both string tables, that the two tables
hold the same keys, that no text names another computer's keys or keychain, and that each menu text listed in
tools/menu_texts.json has one access key ("&F") in every table, none shared by two items of one menu.

The interface texts live in shared/strings/en.json and fr.json, one object from dotted key to text each. The
program names a key by a string literal: given to a lookup (`phrases::text("card.show")`,
`filled("status.read", …)`, `counted(…)`), or held in a table or a choice that a lookup is later given
(`hidden ? "card.showHelp" : "card.hideHelp"`). So every literal of the scanned sources that has the shape
of a key and begins with one of the tables' namespaces ("card.", "status." …) is taken as a key, and so is
any literal given straight to a lookup whatever its namespace. Literals in comments are not keys, and
neither are the symbol names of the icon table (SYMBOLS), which share the dotted shape ("sidebar.trailing").
A key built at run time from a prefix ("sync.held." + table) is not seen here: its parts are tested where
it is built.
"""

import json
import pathlib
import re
import sys

import checker_self_test

TABLES = ["shared/strings/en.json", "shared/strings/fr.json"]
# The sources that look texts up: the application, its services, and the core's own CSV words.
SOURCES = ["Quillex5", "QuillexCore", "core/src/csv"]
# Folders of those sources that name keys on purpose without their text (a missing key's own test).
SKIPPED = {"tests", "testing", "bench", "fuzz"}
# The icon table, whose symbol names are not keys.
SYMBOLS = "Quillex5/ui/icons.cpp"
# The menus' texts, by menu: each entry the key of one item, or the keys of the texts one item takes in turn.
MENUS = "tools/menu_texts.json"

KEY = re.compile(r"[a-z][A-Za-z0-9]*(?:\.[A-Za-z0-9]+)+")
LOOKUP = re.compile(r"\b(?:text|filled|counted)\(\s*$")
SYMBOL_ENTRY = re.compile(r'\{\s*"([^"]+)"\s*,\s*"[^"]+"\s*\}')
# The keys of this computer are named by their words (Ctrl+L, Shift, Backspace), the secret store is the
# keyring: never by another keyboard's glyphs or another system's name.
OTHER_KEYBOARD = re.compile("[\u2318\u2303\u21e7\u2325\u232b\u2326\u23ce]")
OTHER_KEYRING = re.compile(r"\bkeychain", re.IGNORECASE)


def number_before(source: str, at: int) -> bool:
    """Whether the quote at `at` goes on a number (100'000) rather than opening a character (U'x')."""
    start = at
    while start > 0 and (source[start - 1].isalnum() or source[start - 1] in "'_"):
        start -= 1
    return start < at and source[start].isdigit()


def literals(source: str):
    """Each string literal outside comments, with its line and the code just before it."""
    at, line, code_start = 0, 1, 0
    while at < len(source):
        two = source[at:at + 2]
        if two == "//":
            end = source.find("\n", at)
            at = len(source) if end < 0 else end
        elif two == "/*":
            end = source.find("*/", at + 2)
            end = len(source) if end < 0 else end + 2
            line += source.count("\n", at, end)
            at = end
        elif source.startswith('R"', at) and not source[at - 1:at].isalnum():
            opening = source.find("(", at)
            closing = source.find(")" + source[at + 2:opening] + '"', opening)
            end = len(source) if opening < 0 or closing < 0 else closing + opening - at
            line += source.count("\n", at, end)
            at = end
        elif source[at] == "'" and number_before(source, at):
            at += 1  # a digit separator: 100'000
        elif source[at] == "'":
            end = at + 1
            while end < len(source) and source[end] != "'":
                end += 2 if source[end] == "\\" else 1
            at = end + 1
        elif source[at] == '"':
            end = at + 1
            while end < len(source) and source[end] not in '"\n':
                end += 2 if source[end] == "\\" else 1
            yield source[at + 1:end], line, source[code_start:at]
            at = end + 1
            code_start = at
        else:
            if source[at] == "\n":
                line += 1
            at += 1


def read_table(path: pathlib.Path):
    try:
        texts = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        return None, f"{path}: {error}"
    if not isinstance(texts, dict) or not all(isinstance(text, str) for text in texts.values()):
        return None, f"{path}: not one object from key to text"
    return texts, None


def access_key(text: str):
    """The letter after the one "&" that is not "&&", or None when the text has none or several."""
    marks = [at for at in range(len(text) - 1) if text[at] == "&" and text[at + 1] != "&"
             and (at == 0 or text[at - 1] != "&")]
    return text[marks[0] + 1].lower() if len(marks) == 1 else None


def menu_faults(root: pathlib.Path, tables: dict) -> list:
    path = root / MENUS
    if not path.is_file():
        return []
    try:
        menus = json.loads(path.read_text(encoding="utf-8"))
    except ValueError as error:
        return [f"{MENUS}: {error}"]
    found = []
    for name, texts in tables.items():
        for menu, items in menus.items():
            owners = {}
            for item in items:
                for key in [item] if isinstance(item, str) else item:
                    letter = access_key(texts.get(key, ""))
                    if letter is None:
                        found.append(f"{name}: {key} in {menu} has not one access key: {texts.get(key)}")
                    elif owners.setdefault(letter, item) != item:
                        found.append(f"{name}: {key} shares the access key {letter} with another item of {menu}")
    return found


def symbols(root: pathlib.Path) -> set:
    path = root / SYMBOLS
    return set(SYMBOL_ENTRY.findall(path.read_text(encoding="utf-8"))) if path.is_file() else set()


def sources(root: pathlib.Path):
    for top in SOURCES:
        for path in sorted((root / top).rglob("*")):
            if path.suffix in (".cpp", ".hpp") and not SKIPPED & set(path.relative_to(root / top).parts[:-1]):
                yield path


def faults(root: pathlib.Path) -> list:
    tables, found = {}, []
    for name in TABLES:
        texts, fault = read_table(root / name)
        if fault:
            found.append(fault)
        else:
            tables[name] = texts
    if found:
        return found
    all_keys = set().union(*tables.values())
    for name, texts in tables.items():
        for key in sorted(all_keys - set(texts)):
            found.append(f"{name}: no text for {key}, which another table has")
        for key, text in sorted(texts.items()):
            if OTHER_KEYBOARD.search(text) or OTHER_KEYRING.search(text):
                found.append(f"{name}: {key} names another computer's keys or keychain: {text}")
    found += menu_faults(root, tables)
    namespaces = {key.split(".")[0] for key in all_keys}
    not_keys = symbols(root)
    for path in sources(root):
        for text, line, before in literals(path.read_text(encoding="utf-8")):
            if not KEY.fullmatch(text) or text in not_keys:
                continue
            if text.split(".")[0] not in namespaces and not LOOKUP.search(before):
                continue
            for name, texts in tables.items():
                if text not in texts:
                    found.append(f"{path.relative_to(root)}:{line}: {name} has no text for {text}")
    return found


# A small tree with no fault: two tables, an icon table and sources naming keys in the ways the program does.
FIXTURE = {
    "shared/strings/en.json": '{"card.show": "&Show", "card.hide": "&Hide", "status.read": "{count}"}',
    "shared/strings/fr.json": '{"card.show": "&Afficher", "card.hide": "&Masquer", "status.read": "{count}"}',
    "Quillex5/ui/icons.cpp": 'const Symbol symbols[] = {{"card.fill", "card"}};\n',
    "Quillex5/ui/a.cpp": 'auto a = phrases::text(hidden ? "card.show" : "card.hide");\n'
                         'auto b = filled("status.read", {{"count", "2"}});\n'
                         'auto c = icons::icon("card.fill");  // "card.none" in a comment\n'
                         '/* "status.none" in a block */ auto d = "sync.json" + R"(card.raw)";\n',
    "Quillex5/tests/a.cpp": 'EXPECT_EQ(phrases::text("status.nowhere"), "status.nowhere");\n',
    "tools/menu_texts.json": '{"menu bar": ["card.show", "card.hide"]}',
}

SELF_TEST_CASES = {
    "a key named in a choice and missing":
        ("Quillex5/model/a.cpp", 'auto t = on ? "card.show" : "card.showHelp";\n', "has no text for card.showHelp"),
    "a key of an unknown namespace given to a lookup":
        ("QuillexCore/a.cpp", 'auto t = phrases::text(\n    "stat.title");\n', "a.cpp:2: shared/strings/en.json"),
    "a key in one table only":
        ("shared/strings/fr.json", '{"card.show": "A", "card.hide": "M", "status.read": "", "card.extra": ""}',
         "en.json: no text for card.extra"),
    "a table that is not an object of texts": ("shared/strings/en.json", '["card.show"]', "not one object"),
    "a shortcut written in another keyboard's glyphs":
        ("shared/strings/en.json", '{"card.show": "Show (\u2318L)", "card.hide": "Hide", "status.read": ""}',
         "card.show names another computer's keys"),
    "the keychain for the keyring":
        ("shared/strings/en.json", '{"card.show": "In the Keychain", "card.hide": "Hide", "status.read": ""}',
         "card.show names another computer's keys or keychain"),
    "a menu text without its access key in one language":
        ("shared/strings/fr.json", '{"card.show": "Afficher", "card.hide": "&Masquer", "status.read": ""}',
         "fr.json: card.show in menu bar has not one access key"),
    "two access keys in one text":
        ("shared/strings/en.json", '{"card.show": "&S&how", "card.hide": "&Hide", "status.read": ""}',
         "en.json: card.show in menu bar has not one access key"),
    "two items of one menu with one access key":
        ("shared/strings/en.json", '{"card.show": "&Show", "card.hide": "&Shut", "status.read": ""}',
         "en.json: card.hide shares the access key s with another item of menu bar"),
}


def make_fixture(root: pathlib.Path) -> None:
    for path, text in FIXTURE.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text, encoding="utf-8")


def self_test() -> int:
    return checker_self_test.run(faults, make_fixture, SELF_TEST_CASES)


def main(arguments: list) -> int:
    if arguments == ["--self-test"]:
        return self_test()
    root = pathlib.Path(arguments[0]) if arguments else pathlib.Path(__file__).resolve().parent.parent
    found = faults(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
