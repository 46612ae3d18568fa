#!/usr/bin/env python3
"""Writes the program's manual page from a template whose @OPTIONS@ line becomes the launch arguments and
options that the program's own --help lists, so that the two never differ.

    make_manual.py PROGRAM TEMPLATE OUTPUT
    make_manual.py --self-test

Each entry of --help is a line "  -name [VALUE]   text" (a VALUE in capitals is a placeholder, a word in small
letters is written as is) continued by lines indented to its text; a line of a section that is not an entry
is a paragraph of its own. Standard library only.
"""
import re
import subprocess
import sys

ENTRY = re.compile(r"^  (-\S+(?:, -\S+)*)(?: (\S+))?\s{2,}(\S.*)$")


def roff_text(text):
    """Text safe in a roff line: backslashes and hyphens escaped, no line starting with a control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def tag(names, value):
    """The bold option names, then the value: a placeholder in italics, a literal word in bold."""
    names = roff_text(names)
    if not value:
        return f".B {names}"
    if value.isupper():
        return f'.BI {names} " {value}"'
    return f".B {names} {roff_text(value)}"


def options(help_text):
    """The manual's entries for the sections of --help that list arguments, in their order."""
    lines, entry = [], None
    in_section = False
    for line in help_text.splitlines():
        if line.endswith(":") and not line.startswith(" "):
            in_section = True
            continue
        if not in_section:
            continue
        if not line.strip():
            in_section, entry = False, None
            continue
        found = ENTRY.match(line)
        if found:
            names, value, text = found.groups()
            entry = [tag(names, value), text]
            lines.append(entry)
        elif entry and (line.startswith("   ") or entry[0] is None):
            entry[1] += " " + line.strip()
        else:
            entry = [None, line.strip()]
            lines.append(entry)
    out = []
    for head, text in lines:
        text = text[0].upper() + text[1:]
        out += [".TP", head, roff_text(text if text.endswith(".") else text + ".")] if head \
            else [".PP", roff_text(text)]
    return "\n".join(out)


def self_test():
    sample = """Usage: q [-SETTING VALUE]...
Launch arguments, each read in place of the stored setting of that name, for this launch only:
  -dataRoot FOLDER        the data folder
                          (by default ~/x)
  -measure yes            play the run
  -SETTING VALUE          any other setting
The addresses are https,
or http.

Options:
  -h, --help              print this help and quit

The program's data (collection models, illustrations, texts): /usr/share/q
"""
    made = options(sample)
    expected = "\n".join([".TP", '.BI \\-dataRoot " FOLDER"', "The data folder (by default ~/x).", ".TP",
                          ".B \\-measure yes", "Play the run.", ".TP", '.BI \\-SETTING " VALUE"',
                          "Any other setting.", ".PP", "The addresses are https, or http.", ".TP", ".B \\-h, \\-\\-help",
                          "Print this help and quit."])
    if made != expected:
        print(made)
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    program, template, output = sys.argv[1:]
    shown = subprocess.run([program, "--help"], capture_output=True, text=True, check=True, timeout=60).stdout
    page = open(template, encoding="utf-8").read().replace("@OPTIONS@", options(shown))
    with open(output, "w", encoding="utf-8") as out:
        out.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
