"""Writes the core's side of the interface: the C header, the export list, the wire types with their
codecs, the declarations of the bodies, the shims and the checksum entry points, and the round-trip test."""

import re

import service_side
from declarations import Interface, Item, Type, checksum, encode, holds_object, sample

CPP_PRIMITIVES = {"bool": "bool", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
                  "u64": "std::uint64_t", "i64": "std::int64_t", "f64": "double", "String": "std::string",
                  "bytes": "Bytes"}
C_MACHINE = {"bool": "int8_t", "u16": "uint16_t", "u32": "uint32_t", "u64": "uint64_t", "i64": "int64_t",
             "f64": "double"}


def snake(name: str) -> str:
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def cpp_type(interface: Interface, type_: Type, wire: str = "") -> str:
    """The core's C++ type; `wire` prefixes the wire types, for code outside their namespace."""
    if type_.kind == "optional":
        return f"std::optional<{cpp_type(interface, type_.items[0], wire)}>"
    if type_.kind == "sequence":
        return f"std::vector<{cpp_type(interface, type_.items[0], wire)}>"
    if type_.kind == "map":
        return (f"std::unordered_map<{cpp_type(interface, type_.items[0], wire)}, "
                f"{cpp_type(interface, type_.items[1], wire)}>")
    if is_service(interface, type_):
        return f"std::shared_ptr<services::{type_.name}>"
    if is_object(interface, type_):
        return f"handles::Carried<objects::{type_.name}>"
    if type_.name == "bytes":
        return wire + "Bytes"
    return CPP_PRIMITIVES.get(type_.name, wire + type_.name)


def qualified_type(interface: Interface, type_: Type) -> str:
    return cpp_type(interface, type_, "wire::")


def is_object(interface: Interface, type_: Type) -> bool:
    return type_.kind == "name" and type_.name not in CPP_PRIMITIVES and interface.named(type_.name).kind == "object"


def is_service(interface: Interface, type_: Type) -> bool:
    return type_.kind == "name" and type_.name not in CPP_PRIMITIVES and interface.named(type_.name).kind == "service"


def is_handle(interface: Interface, type_: Type) -> bool:
    return is_object(interface, type_) or is_service(interface, type_)


def c_type(interface: Interface, type_: Type) -> str:
    """How a value crosses a call: a machine value, a handle or a buffer."""
    if type_.kind == "name" and type_.name in C_MACHINE:
        return C_MACHINE[type_.name]
    if is_handle(interface, type_):
        return "uint64_t"
    return "ByteBuffer"


def c_literal(data: bytes) -> str:
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else f"\\{b:03o}" for b in data) + '"'


def c_prototype(interface: Interface, item: Item) -> str:
    params = []
    if item.kind == "method":
        params.append("uint64_t self")
    params += [f"{c_type(interface, a.type)} {a.name}" for a in item.args]
    params.append("CallStatus* status")
    result = c_type(interface, item.result) if item.result else "void"
    return f"{result} quillex_core_fn_{item.symbol_suffix()}({', '.join(params)})"


def exported_symbols(interface: Interface) -> list:
    symbols = ["quillex_core_buffer_alloc", "quillex_core_buffer_from_bytes", "quillex_core_buffer_free",
               "quillex_core_buffer_reserve", "quillex_core_contract_version"]
    for item in interface.entry_points():
        symbols += ["quillex_core_fn_" + item.symbol_suffix(), "quillex_core_checksum_" + item.symbol_suffix()]
    for item in interface.of_kind("object"):
        symbols += [f"quillex_core_fn_clone_{item.name.lower()}", f"quillex_core_fn_free_{item.name.lower()}"]
    return sorted(symbols + service_side.exported_symbols(interface))


def header(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           "// The exported C interface of the core.", "#pragma once", "", "#include <stdint.h>", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", "",
           '#define QUILLEX_EXPORT __attribute__((visibility("default")))', "",
           f"#define QUILLEX_CONTRACT_VERSION {interface.contract}", "",
           "// Bytes made and freed by the core: `length` of them in use out of `capacity` at `data`.",
           "typedef struct ByteBuffer {", "  uint64_t capacity;", "  uint64_t length;", "  uint8_t* data;",
           "} ByteBuffer;", "",
           "// Bytes lent by the caller for one call.",
           "typedef struct BorrowedBytes {", "  int32_t length;", "  const uint8_t* data;", "} BorrowedBytes;",
           "",
           "// 0 success, 1 a declared problem in `error`, 2 an unexpected failure whose text is `error`,",
           "// 3 cancelled. Set to 0 and an empty buffer before each call; written only on failure.",
           "typedef struct CallStatus {", "  int8_t code;", "  ByteBuffer error;", "} CallStatus;", "",
           "QUILLEX_EXPORT ByteBuffer quillex_core_buffer_alloc(uint64_t size, CallStatus* status);",
           "QUILLEX_EXPORT ByteBuffer quillex_core_buffer_from_bytes(BorrowedBytes bytes, CallStatus* status);",
           "QUILLEX_EXPORT void quillex_core_buffer_free(ByteBuffer buffer, CallStatus* status);",
           "QUILLEX_EXPORT ByteBuffer quillex_core_buffer_reserve(ByteBuffer buffer, uint64_t additional,",
           "                                                      CallStatus* status);",
           "QUILLEX_EXPORT uint32_t quillex_core_contract_version(void);", ""]
    for item in interface.of_kind("object"):
        lower = item.name.lower()
        out += [f"// {item.name}: {item.doc}",
                f"QUILLEX_EXPORT uint64_t quillex_core_fn_clone_{lower}(uint64_t handle, CallStatus* status);",
                f"QUILLEX_EXPORT void quillex_core_fn_free_{lower}(uint64_t handle, CallStatus* status);", ""]
    out += service_side.c_declarations(interface)
    for item in interface.entry_points():
        out += [f"// {item.doc}", f"QUILLEX_EXPORT {c_prototype(interface, item)};",
                f"QUILLEX_EXPORT uint16_t quillex_core_checksum_{item.symbol_suffix()}(void);", ""]
    out += ["#ifdef __cplusplus", "}", "#endif", ""]
    return "\n".join(out)


def version_script(interface: Interface) -> str:
    return "{\n  global:\n" + "".join(f"    {s};\n" for s in exported_symbols(interface)) + "  local:\n    *;\n};\n"


def has_fields(item: Item) -> bool:
    return any(v.fields for v in item.variants)


def types_header(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           "// The values that cross the interface, as the core reads and writes them.", "#pragma once", "",
           "#include <cstdint>", "#include <optional>", "#include <string>", "#include <unordered_map>",
           "#include <variant>", "#include <vector>", "", '#include "boundary/handles.hpp"',
           '#include "boundary/wire.hpp"', "",
           "namespace quillex::boundary::wire {", ""]
    buffered = interface.wire_types()
    for item in buffered:
        out.append(f"struct {item.name};" if item.kind != "enum" or has_fields(item)
                   else f"enum class {item.name} : std::int32_t;")
    out.append("")
    for item in buffered:
        out.append(f"// {item.doc}")
        if item.kind == "record":
            out.append(f"struct {item.name} {{")
            out += [f"  {cpp_type(interface, f.type)} {f.name};" for f in item.fields]
            out.append(f"  bool operator==(const {item.name}&) const = default;")
            out.append("};")
        elif item.kind == "problem" and item.flat:
            cases = ", ".join(f"{v.name} = {n}" for n, v in enumerate(item.variants, 1))
            out += [f"struct {item.name} {{", f"  enum class Kind : std::int32_t {{ {cases} }};", "  Kind kind;",
                    "  std::string text;", f"  bool operator==(const {item.name}&) const = default;", "};"]
        elif not has_fields(item):
            cases = ", ".join(f"{v.name} = {n}" for n, v in enumerate(item.variants, 1))
            out.append(f"enum class {item.name} : std::int32_t {{ {cases} }};")
        else:
            out.append(f"struct {item.name} {{")
            for v in item.variants:
                members = " ".join(f"{cpp_type(interface, f.type)} {f.name};" for f in v.fields)
                out.append(f"  struct {v.name} {{ {members} bool operator==(const {v.name}&) const = default; }};")
            out.append(f"  std::variant<{', '.join(v.name for v in item.variants)}> value;")
            out.append(f"  bool operator==(const {item.name}&) const = default;")
            out.append("};")
        out += [f"void put(Writer& out, const {item.name}& value);",
                f"void take(Reader& in, {item.name}& value);", ""]
        if item.bulk:
            out += ["// A sequence of them is written by hand (boundary/bulk_rows.cpp): the same bytes, in a buffer sized once.",
                    f"void put(Writer& out, const std::vector<{item.name}>& values);", ""]
    out += ["}  // namespace quillex::boundary::wire", ""]
    return "\n".join(out)


def types_source(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           '#include "boundary/generated/wire_types.hpp"', "", "namespace quillex::boundary::wire {", ""]
    for item in interface.wire_types():
        name = item.name
        if item.kind == "record":
            out += [f"void put(Writer& out, const {name}& value) {{"]
            out += [f"  put(out, value.{f.name});" for f in item.fields]
            out += ["}", "", f"void take(Reader& in, {name}& value) {{"]
            out += [f"  take(in, value.{f.name});" for f in item.fields]
            out += ["}", ""]
        elif item.kind == "problem" and item.flat:
            out += [f"void put(Writer& out, const {name}& value) {{",
                    "  out.i32(static_cast<std::int32_t>(value.kind));", "  put(out, value.text);", "}", "",
                    f"void take(Reader& in, {name}& value) {{",
                    f'  value.kind = static_cast<{name}::Kind>(in.tag("{name}", {len(item.variants)}));',
                    "  take(in, value.text);", "}", ""]
        elif not has_fields(item):
            out += [f"void put(Writer& out, const {name}& value) {{ out.i32(static_cast<std::int32_t>(value)); }}",
                    "", f"void take(Reader& in, {name}& value) {{",
                    f'  value = static_cast<{name}>(in.tag("{name}", {len(item.variants)}));', "}", ""]
        else:
            out += [f"void put(Writer& out, const {name}& value) {{",
                    "  out.i32(static_cast<std::int32_t>(value.value.index() + 1));", "  switch (value.value.index()) {"]
            for n, v in enumerate(item.variants):
                if not v.fields:
                    continue
                out.append(f"    case {n}: {{")
                out.append(f"      const auto& variant = std::get<{n}>(value.value);")
                out += [f"      put(out, variant.{f.name});" for f in v.fields]
                out += ["      break;", "    }"]
            out += ["  }", "}", "", f"void take(Reader& in, {name}& value) {{",
                    f'  switch (in.tag("{name}", {len(item.variants)})) {{']
            for n, v in enumerate(item.variants, 1):
                out.append(f"    case {n}: {{")
                out.append(f"      {name}::{v.name} variant;")
                out += [f"      take(in, variant.{f.name});" for f in v.fields]
                out += ["      value.value = std::move(variant);", "      break;", "    }"]
            out += ["  }", "}", ""]
    out += ["}  // namespace quillex::boundary::wire", ""]
    return "\n".join(out)


def body_type(interface: Interface, type_: Type) -> str:
    if is_object(interface, type_):
        return f"objects::{type_.name}"
    return qualified_type(interface, type_)


def body_name(item: Item) -> str:
    return item.name if item.kind == "function" else f"{snake(item.object)}_{item.name}"


def body_prototype(interface: Interface, item: Item) -> str:
    if item.kind == "constructor":
        result = f"std::shared_ptr<objects::{item.object}>"
    elif item.result and is_object(interface, item.result):
        result = f"std::shared_ptr<objects::{item.result.name}>"
    elif item.result and item.result.text() == "[ListRow]":
        # Rows are returned made one by one or packed, written as the same bytes.
        result = "wire::ReturnedRows"
    else:
        result = body_type(interface, item.result) if item.result else "void"
    if item.problem:
        result = f"std::expected<{result}, wire::{item.problem}>"
    params = []
    if item.kind == "method":
        kind = interface.named(item.object).kind
        params.append(f"{'services' if kind == 'service' else 'objects'}::{item.object}& self")
    for arg in item.args:
        params.append(f"objects::{arg.type.name}& {arg.name}" if is_object(interface, arg.type)
                      else f"{body_type(interface, arg.type)} {arg.name}")
    return f"{result} {body_name(item)}({', '.join(params)})"


def bodies_header(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           "// One body per entry point, written by hand in core/src/boundary/bodies/: a missing one fails the link.",
           "// Wire types stand in the namespace `wire`, the core's objects in `objects`.", "#pragma once", "",
           "#include <expected>", "#include <memory>", "", '#include "boundary/generated/wire_types.hpp"',
           '#include "boundary/objects.hpp"', '#include "boundary/returned_rows.hpp"',
           '#include "boundary/service_classes.hpp"', "",
           "namespace quillex::boundary::bodies {", "",
           "using namespace wire;", ""]
    for item in interface.entry_points():
        out += [f"// {item.doc}", f"{body_prototype(interface, item)};", ""]
    out += ["}  // namespace quillex::boundary::bodies", ""]
    return "\n".join(out)


def lift_argument(interface: Interface, name: str, type_: Type) -> str:
    if type_.kind == "name" and type_.name == "bool":
        return f'frame::lift_bool("{name}", {name})'
    if type_.kind == "name" and type_.name in C_MACHINE:
        return name
    if is_handle(interface, type_):
        return f'{name}_owned.get("{name}")'
    if type_.kind == "name" and type_.name == "String":
        return f'frame::lift_text("{name}", {name}_owned)'
    return f'frame::lift<{qualified_type(interface, type_)}>("{name}", {name}_owned)'


def lower_result(interface: Interface, item: Item, value: str) -> str:
    if item.kind == "constructor":
        return f"handles::make(std::move({value}))"
    type_ = item.result
    if is_object(interface, type_):
        return f"handles::make(std::move({value}))"
    if type_.kind == "name" and type_.name == "bool":
        return f"static_cast<int8_t>({value} ? 1 : 0)"
    if type_.kind == "name" and type_.name in C_MACHINE:
        return value
    if type_.kind == "name" and type_.name == "String":
        return f"frame::lower_text({value})"
    if type_.text() == "[ListRow]":
        return f"frame::lower_rows(std::move({value}))"
    return f"frame::lower({value})"


def shims(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           "// The exported entry points: each takes every argument into an owner, lifts them in order, calls",
           "// its body and lowers the result or the problem; the owners release the arguments on every path.",
           '#include "boundary/buffers.hpp"', '#include "boundary/checksum.hpp"', '#include "boundary/frame.hpp"',
           '#include "boundary/adapters.hpp"', '#include "boundary/generated/bodies.hpp"',
           '#include "boundary/generated/service_calls.hpp"', '#include "boundary/handles.hpp"', "",
           "using namespace quillex::boundary;", "using namespace quillex::boundary::wire;", "",
           f'extern "C" uint32_t quillex_core_contract_version(void) {{ return {interface.contract}; }}', "",
           'extern "C" ByteBuffer quillex_core_buffer_alloc(uint64_t size, CallStatus* status) {',
           "  return frame::call<ByteBuffer>(status, [&] { return buffers::alloc(size); });", "}", "",
           'extern "C" ByteBuffer quillex_core_buffer_from_bytes(BorrowedBytes bytes, CallStatus* status) {',
           "  return frame::call<ByteBuffer>(status, [&] { return buffers::from_bytes(bytes); });", "}", "",
           'extern "C" void quillex_core_buffer_free(ByteBuffer buffer, CallStatus* status) {',
           "  frame::call<void>(status, [&] { buffers::free(buffer); });", "}", "",
           'extern "C" ByteBuffer quillex_core_buffer_reserve(ByteBuffer buffer, uint64_t additional, CallStatus* status) {',
           "  return frame::call<ByteBuffer>(status, [&] { return buffers::reserve(buffer, additional); });", "}", ""]
    for item in interface.of_kind("object"):
        lower = item.name.lower()
        out += [f'extern "C" uint64_t quillex_core_fn_clone_{lower}(uint64_t handle, CallStatus* status) {{',
                f"  return frame::call<uint64_t>(status, [&] {{ return handles::clone<objects::{item.name}>(handle); }});",
                "}", "",
                f'extern "C" void quillex_core_fn_free_{lower}(uint64_t handle, CallStatus* status) {{',
                f"  frame::call<void>(status, [&] {{ handles::free<objects::{item.name}>(handle); }});", "}", ""]
    out += service_side.registration_shims(interface)
    for item in interface.entry_points():
        description = item.description().encode("utf-8")
        out += [f'extern "C" uint16_t quillex_core_checksum_{item.symbol_suffix()}(void) {{',
                f"  static constexpr uint16_t value = checksum({c_literal(description)});", "  return value;",
                "}", ""]
        result = c_type(interface, item.result) if item.result else "void"
        out += [f'extern "C" {c_prototype(interface, item)} {{', f"  return frame::call<{result}>(status, [&] {{"]
        owned = ([("self", Type("name", name=item.object))] if item.kind == "method" else []) + [
            (a.name, a.type) for a in item.args]
        for name, type_ in owned:
            if is_service(interface, type_):
                out.append(f"    adapters::Taken<services::{type_.name}> {name}_owned({name});")
            elif is_object(interface, type_):
                out.append(f"    handles::Owned<objects::{type_.name}> {name}_owned({name});")
            elif c_type(interface, type_) == "ByteBuffer":
                out.append(f"    frame::OwnedBuffer {name}_owned({name});")
        lifted = []
        for name, type_ in owned:
            expression = lift_argument(interface, name, type_)
            if is_object(interface, type_):
                out.append(f"    auto& {name}_value = {expression};")
            else:
                out.append(f"    auto {name}_value = {expression};")
            if is_object(interface, type_):
                lifted.append(f"{name}_value")
            elif is_service(interface, type_) and name == "self":
                lifted.append(f"*{name}_value")
            else:
                lifted.append(f"std::move({name}_value)")
        call = f"bodies::{body_name(item)}({', '.join(lifted)})"
        if item.problem:
            out += [f"    auto result = {call};", "    if (!result) frame::raise(result.error());"]
            value = "*result" if item.result or item.kind == "constructor" else None
        elif item.result or item.kind == "constructor":
            out.append(f"    auto result = {call};")
            value = "result"
        else:
            out.append(f"    {call};")
            value = None
        if value:
            out.append(f"    return {lower_result(interface, item, value)};")
        out += ["  });", "}", ""]
    return "\n".join(out)


def value_expression(interface: Interface, type_: Type, value, type_of, case_of, flat_of) -> str:
    """A C++ expression of a sample value: `type_of` names a type, `case_of` a plain enum's case and
    `flat_of` builds a flat problem from its variant's name and the expression of its text."""

    def expression(type_: Type, value) -> str:
        if type_.kind == "optional":
            return "std::nullopt" if value is None else f"std::optional<{type_of(type_.items[0])}>({expression(type_.items[0], value)})"
        if type_.kind == "sequence":
            return f"{type_of(type_)}{{{', '.join(expression(type_.items[0], v) for v in value)}}}"
        if type_.kind == "map":
            pairs = ", ".join(f"{{{expression(type_.items[0], k)}, {expression(type_.items[1], v)}}}" for k, v in value)
            return f"{type_of(type_)}{{{pairs}}}"
        name = type_.name
        if name == "bool":
            return "true" if value else "false"
        if name in ("u8", "u16", "u32", "u64", "i64"):
            return f"{type_of(type_)}{{{value}}}"
        if name == "f64":
            return repr(float(value))
        if name == "String":
            return f"std::string({c_literal(value.encode())})"
        if name == "bytes":
            return "Bytes{" + ", ".join(str(b) for b in value) + "}"
        item = interface.named(name)
        if item.kind == "record":
            return f"{name}{{{', '.join(expression(f.type, v) for f, v in zip(item.fields, value))}}}"
        variant, values = value
        v = item.variants[variant]
        if item.kind == "problem" and item.flat:
            return flat_of(name, v.name, expression(Type("name", name="String"), values))
        if not has_fields(item):
            return f"{name}::{case_of(v.name)}"
        inner = ", ".join(expression(f.type, x) for f, x in zip(v.fields, values))
        return f"{name}{{{name}::{v.name}{{{inner}}}}}"

    return expression(type_, value)


def cpp_value(interface: Interface, type_: Type, value) -> str:
    """A C++ expression of a sample value, for the core's wire types."""
    return value_expression(interface, type_, value, lambda t: cpp_type(interface, t), lambda case: case,
                            lambda name, case, text: f"{name}{{{name}::Kind::{case}, {text}}}")


def samples_by_type(interface: Interface):
    """Each wire type with its cases, (type, sample value, its bytes): one per variant of an enum or problem."""
    for item in interface.wire_types():
        if holds_object(interface, item):
            continue  # its handles are only meaningful against live objects
        type_ = Type("name", name=item.name)
        cases = []
        for seed in range(1 if item.kind == "record" else len(item.variants)):
            value = sample(interface, type_, seed)
            if item.kind != "record":
                value = (seed, value[1])
            cases.append((type_, value, encode(interface, type_, value)))
        yield item, cases


def calls_header(interface: Interface) -> str:
    return service_side.calls_header(interface, qualified_type)


def calls_source(interface: Interface) -> str:
    return service_side.calls_source(interface, qualified_type)


def round_trip_test(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           "// Every wire type, and every variant of an enum or problem, written and read back by the core's",
           "// codecs, against the bytes that the generator computes on its own.",
           "#include <gtest/gtest.h>", "", '#include "boundary/generated/wire_types.hpp"', "",
           "namespace quillex::boundary::wire {", "namespace {", "",
           "template <class T>", "void expect_round_trip(const T& value, std::string_view bytes) {",
           "  Writer out;", "  put(out, value);", "  ByteBuffer written = out.release();",
           "  std::string got(reinterpret_cast<const char*>(written.data), written.length);",
           "  release(written);", "  EXPECT_EQ(got, bytes);",
           "  Reader in({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});", "  T back{};",
           "  take(in, back);", "  in.finish();", "  EXPECT_EQ(back, value);", "}", ""]
    for item, cases in samples_by_type(interface):
        out.append(f"TEST(WireRoundTrip, {item.name}) {{")
        out += [f"  expect_round_trip({cpp_value(interface, type_, value)}, std::string_view({c_literal(data)}, {len(data)}));"
                for type_, value, data in cases]
        out += ["}", ""]
    out += ["}  // namespace", "}  // namespace quillex::boundary::wire", ""]
    return "\n".join(out)


def checksum_table(interface: Interface) -> str:
    out = ["// Generated from interface/ by tools/interface/generate.py: do not edit.",
           "// Each entry point's description with the checksum that the generator computed from it.",
           "#pragma once", "", "#include <cstdint>", "#include <string_view>", "",
           "namespace quillex::boundary::generated {", "",
           "struct DescribedItem {", "  std::string_view symbol;", "  std::string_view description;",
           "  std::uint16_t checksum;", "};", "", "inline constexpr DescribedItem described_items[] = {"]
    for item in interface.entry_points():
        data = item.description().encode("utf-8")
        out.append(f'    {{"{item.symbol_suffix()}", std::string_view({c_literal(data)}, {len(data)}), {checksum(item)}}},')
    out += ["};", "", "}  // namespace quillex::boundary::generated", ""]
    return "\n".join(out)
