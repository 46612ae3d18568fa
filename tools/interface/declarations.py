"""Reads the declaration list of the exported interface (interface/quillex.interface).

The list is line-oriented: an item starts at the first column with its kind and name, and its properties
follow on indented lines. This module parses it into plain objects, gives each entry point its canonical
description and checksum, and encodes sample values in the wire form for the generated round-trip tests.
"""

import dataclasses
import re
import struct

PRIMITIVES = {"bool", "u8", "u16", "u32", "u64", "i64", "f64", "String", "bytes"}


@dataclasses.dataclass(frozen=True)
class Type:
    """A declared type: a primitive or a name (`name`), or an optional, sequence or map of other types."""

    kind: str  # "name", "optional", "sequence" or "map"
    name: str = ""
    items: tuple = ()

    def text(self) -> str:
        if self.kind == "optional":
            return self.items[0].text() + "?"
        if self.kind == "sequence":
            return "[" + self.items[0].text() + "]"
        if self.kind == "map":
            return "{" + self.items[0].text() + ": " + self.items[1].text() + "}"
        return self.name


@dataclasses.dataclass
class Field:
    name: str
    type: Type
    secret: bool = False


@dataclasses.dataclass
class Variant:
    name: str
    fields: list


@dataclasses.dataclass
class Item:
    kind: str  # function, object, service, constructor, method, record, enum, problem
    name: str
    object: str = ""
    module: str = ""
    doc: str = ""
    is_async: bool = False
    flat: bool = False
    bulk: bool = False
    args: list = dataclasses.field(default_factory=list)
    result: Type = None
    problem: str = ""
    fields: list = dataclasses.field(default_factory=list)
    variants: list = dataclasses.field(default_factory=list)
    line: int = 0

    @property
    def entry_point(self) -> bool:
        return self.kind in ("function", "constructor", "method")

    def symbol_suffix(self) -> str:
        """The part of the exported names after `quillex_core_fn_` and `quillex_core_checksum_`."""
        if self.kind == "function":
            return "func_" + self.name
        return self.kind + "_" + self.object.lower() + "_" + self.name

    def description(self) -> str:
        """The canonical text of an entry point, over which its checksum is computed."""
        args = ", ".join(f"{a.name}: {a.type.text()}" for a in self.args)
        parts = [self.kind, self.module, self.object, self.name, "async" if self.is_async else "sync", args,
                 self.result.text() if self.result else "", self.problem, self.doc]
        return "\n".join(parts)


class DeclarationError(Exception):
    pass


def parse_type(text: str) -> Type:
    text = text.strip()
    if text.endswith("?"):
        return Type("optional", items=(parse_type(text[:-1]),))
    if text.startswith("[") and text.endswith("]"):
        return Type("sequence", items=(parse_type(text[1:-1]),))
    if text.startswith("{") and text.endswith("}"):
        key, _, value = text[1:-1].partition(":")
        return Type("map", items=(parse_type(key), parse_type(value)))
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", text):
        raise DeclarationError(f"not a type: {text!r}")
    return Type("name", name=text)


def parse_fields(text: str) -> list:
    fields = []
    for part in filter(None, (p.strip() for p in text.split(","))):
        name, _, type_text = part.partition(":")
        fields.append(Field(name.strip(), parse_type(type_text)))
    return fields


@dataclasses.dataclass
class Interface:
    contract: int
    items: list

    def of_kind(self, kind: str) -> list:
        return [item for item in self.items if item.kind == kind]

    def named(self, name: str) -> Item:
        for item in self.items:
            if item.name == name and item.kind in ("record", "enum", "problem", "object", "service"):
                return item
        raise DeclarationError(f"unknown type {name}")

    def wire_types(self) -> list:
        """The records, enums and problem kinds, each after the types that its fields use."""
        ordered, seen = [], set()

        def visit(item: Item) -> None:
            if item.name in seen:
                return
            seen.add(item.name)
            for field in item.fields + [f for v in item.variants for f in v.fields]:
                for name in names_in(field.type):
                    if name not in PRIMITIVES and self.named(name).kind not in ("object", "service"):
                        visit(self.named(name))
            ordered.append(item)

        for item in self.items:
            if item.kind in ("record", "enum", "problem"):
                visit(item)
        return ordered

    def entry_points(self) -> list:
        """In the order the start-up check asks for them: functions, methods, then constructors."""
        return self.of_kind("function") + self.of_kind("method") + self.of_kind("constructor")

    def methods_of(self, name: str) -> list:
        """The methods of an object or service in declaration order, which is a service's table order."""
        return [m for m in self.of_kind("method") if m.object == name]


HEADS = {"function": 1, "object": 1, "service": 1, "constructor": 2, "method": 2, "record": 1, "enum": 1, "problem": 1}


def parse(texts: list) -> Interface:
    """Reads the declaration files given as (name, text) pairs, in order, as one list."""
    contract, items = None, []
    for name, text in texts:
        try:
            found = parse_items(text, items)
        except DeclarationError as error:
            raise DeclarationError(f"{name}: {error}") from None
        if found is not None:
            if contract is not None:
                raise DeclarationError(f"{name}: a second contract version")
            contract = found
    if contract is None:
        raise DeclarationError("no contract version")
    interface = Interface(contract, items)
    check(interface)
    return interface


def parse_items(text: str, items: list):
    """Appends the items of one declaration file to items; returns its contract version, if it gives one."""
    contract, item = None, None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip()
        if not line or line.lstrip().startswith("#"):
            continue
        try:
            if not line[0].isspace():
                words = line.split()
                if words[0] == "contract":
                    contract = int(words[1])
                    item = None
                    continue
                kind = words[0]
                if kind not in HEADS:
                    raise DeclarationError(f"unknown kind {kind!r}")
                names = words[1:1 + HEADS[kind]]
                item = Item(kind, names[-1], object=names[0] if len(names) == 2 else "", line=number)
                item.flat = words[1 + HEADS[kind]:] == ["flat"]
                items.append(item)
                continue
            if item is None:
                raise DeclarationError("a property outside an item")
            key, _, value = line.strip().partition(" ")
            if key == "module":
                item.module = value
            elif key == "doc":
                item.doc = value
            elif key == "async":
                item.is_async = True
            elif key == "bulk":
                if item.kind != "record":
                    raise DeclarationError(f"{item.name} is no record: only a record crosses in bulk")
                item.bulk = True
            elif key == "arg":
                item.args += parse_fields(value)
            elif key == "result":
                item.result = parse_type(value)
            elif key == "problem":
                item.problem = value
            elif key == "field":
                secret = value.endswith(" secret")
                (field,) = parse_fields(value.removesuffix(" secret"))
                field.secret = secret
                item.fields.append(field)
            elif key == "variant":
                name, _, rest = value.partition("(")
                item.variants.append(Variant(name.strip(), parse_fields(rest.rstrip(")"))))
            else:
                raise DeclarationError(f"unknown property {key!r}")
        except DeclarationError as error:
            raise DeclarationError(f"line {number}: {error}") from None
    return contract


def check(interface: Interface) -> None:
    for item in interface.items:
        if not item.doc:
            raise DeclarationError(f"line {item.line}: {item.name} has no doc line")
        if item.kind == "constructor" and interface.named(item.object).kind != "object":
            raise DeclarationError(f"line {item.line}: {item.object} is no object")
        if item.kind == "method":
            interface.named(item.object)
        if item.kind == "method" and interface.named(item.object).kind == "service" and item.problem:
            message_variant(interface.named(item.problem))
        if item.problem:
            if interface.named(item.problem).kind != "problem":
                raise DeclarationError(f"line {item.line}: {item.problem} is no problem kind")
        for type_ in [a.type for a in item.args] + [f.type for f in item.fields] + (
                [item.result] if item.result else []) + [f.type for v in item.variants for f in v.fields]:
            for name in names_in(type_):
                if name not in PRIMITIVES:
                    interface.named(name)


def message_variant(problem: Item) -> Variant:
    """The variant of a problem kind that a service's unexpected failure becomes: its only variant whose one
    field is `message: String`."""
    found = [v for v in problem.variants
             if [(f.name, f.type.text()) for f in v.fields] == [("message", "String")]]
    if len(found) != 1:
        raise DeclarationError(f"{problem.name} has no single variant of one message for a service's failure")
    return found[0]


def holds_object(interface: Interface, item: Item) -> bool:
    """Whether a field of the type holds a core object or a service, directly, inside an optional, sequence
    or map, or inside another value type; such a type has neither equality nor hashing."""
    for field in item.fields + [f for v in item.variants for f in v.fields]:
        for name in names_in(field.type):
            if name in PRIMITIVES:
                continue
            inner = interface.named(name)
            if inner.kind in ("object", "service") or holds_object(interface, inner):
                return True
    return False


def names_in(type_: Type):
    if type_.kind == "name":
        yield type_.name
    for inner in type_.items:
        yield from names_in(inner)


def fnv1a64(data: bytes) -> int:
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def checksum(item: Item) -> int:
    """FNV-1a 64 of the item's description, folded to 16 bits by XOR of its four quarters."""
    value = fnv1a64(item.description().encode("utf-8"))
    return (value ^ (value >> 16) ^ (value >> 32) ^ (value >> 48)) & 0xFFFF


# Sample values: one per type (one per variant for enums), encoded by the generator itself so that both
# sides of the interface are checked against the same bytes.

def sample(interface: Interface, type_: Type, seed: int):
    """A sample value as a Python structure: numbers, str, bytes, None, lists, dicts, (variant, values)."""
    if type_.kind == "optional":
        return sample(interface, type_.items[0], seed) if seed % 2 == 0 else None
    if type_.kind == "sequence":
        return [sample(interface, type_.items[0], seed + i) for i in range(2)]
    if type_.kind == "map":
        return [(sample(interface, type_.items[0], seed), sample(interface, type_.items[1], seed + 1))]
    name = type_.name
    if name == "bool":
        return seed % 2 == 0
    if name in ("u8", "u16", "u32", "u64"):
        return {"u8": 200, "u16": 443, "u32": 70000 + seed, "u64": (1 << 40) + seed}[name]
    if name == "i64":
        return -5 - seed
    if name == "f64":
        return 1.5 + seed
    if name == "String":
        return ["é", "a1", "", "x\"y"][seed % 4]
    if name == "bytes":
        return bytes([seed % 256, 0, 255])
    item = interface.named(name)
    if item.kind == "record":
        return [sample(interface, f.type, seed + i) for i, f in enumerate(item.fields)]
    variant = seed % len(item.variants)
    if item.kind == "problem" and item.flat:
        return (variant, ["é", "the base is closed"][seed % 2])
    return (variant, [sample(interface, f.type, seed + i) for i, f in enumerate(item.variants[variant].fields)])


def encode(interface: Interface, type_: Type, value) -> bytes:
    if type_.kind == "optional":
        return b"\0" if value is None else b"\1" + encode(interface, type_.items[0], value)
    if type_.kind == "sequence":
        return struct.pack(">i", len(value)) + b"".join(encode(interface, type_.items[0], v) for v in value)
    if type_.kind == "map":
        return struct.pack(">i", len(value)) + b"".join(
            encode(interface, type_.items[0], k) + encode(interface, type_.items[1], v) for k, v in value)
    name = type_.name
    fixed = {"bool": ">?", "u8": ">B", "u16": ">H", "u32": ">I", "u64": ">Q", "i64": ">q", "f64": ">d"}
    if name in fixed:
        return struct.pack(fixed[name], value)
    if name == "String":
        data = value.encode("utf-8")
        return struct.pack(">i", len(data)) + data
    if name == "bytes":
        return struct.pack(">i", len(value)) + value
    item = interface.named(name)
    if item.kind == "record":
        return b"".join(encode(interface, f.type, v) for f, v in zip(item.fields, value))
    variant, values = value
    out = struct.pack(">i", variant + 1)
    if item.kind == "problem" and item.flat:
        return out + encode(interface, Type("name", name="String"), values)
    return out + b"".join(encode(interface, f.type, v) for f, v in zip(item.variants[variant].fields, values))
