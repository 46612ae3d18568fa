#!/usr/bin/env python3
"""Generates both sides of the exported interface from its declaration list.

    generate.py DECLARATIONS_FOLDER CORE_OUT BINDINGS_OUT

The declaration list is quillex.interface (it gives the contract version) followed by the folder's other
*.interface files in name order, one file a subsystem.

CORE_OUT receives boundary/generated/ (wire types, bodies, shims, service calls, checksum table, round-trip
test) and the linker's export list quillex.map; BINDINGS_OUT receives quillex.h and quillex/bridge/generated/ (values,
converters, objects, functions, round-trip test). A file whose content is unchanged is not rewritten.
"""

import pathlib
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import bindings_side  # noqa: E402
import core_side  # noqa: E402
from declarations import parse  # noqa: E402


def write(path: pathlib.Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main(argv: list) -> int:
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    folder = pathlib.Path(argv[1])
    files = [folder / "quillex.interface"] + sorted(set(folder.glob("*.interface")) - {folder / "quillex.interface"})
    interface = parse([(f.name, f.read_text(encoding="utf-8")) for f in files])
    core, bindings = pathlib.Path(argv[2]), pathlib.Path(argv[3])
    generated = core / "boundary" / "generated"
    write(bindings / "quillex.h", core_side.header(interface))
    write(core / "quillex.map", core_side.version_script(interface))
    write(core / "exported_symbols.txt", "".join(s + "\n" for s in core_side.exported_symbols(interface)))
    write(generated / "wire_types.hpp", core_side.types_header(interface))
    write(generated / "wire_types.cpp", core_side.types_source(interface))
    write(generated / "bodies.hpp", core_side.bodies_header(interface))
    write(generated / "shims.cpp", core_side.shims(interface))
    write(generated / "service_calls.hpp", core_side.calls_header(interface))
    write(generated / "service_calls.cpp", core_side.calls_source(interface))
    write(generated / "described_items.hpp", core_side.checksum_table(interface))
    write(generated / "wire_round_trip_test.cpp", core_side.round_trip_test(interface))
    bridge = bindings / "quillex" / "bridge" / "generated"
    write(bridge / "bridge.hpp", bindings_side.header(interface))
    write(bridge / "bridge.cpp", bindings_side.source(interface))
    write(bridge / "bridge_round_trip_test.cpp", bindings_side.round_trip_test(interface))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
