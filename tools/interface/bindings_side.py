"""Writes the application's side of the interface: its value types with their converters and debug
renderings, the handle classes of the core's objects, the module functions and the start-up expectations,
and the round-trip test of its converters."""

import service_bindings
from core_side import C_MACHINE, c_literal, has_fields, is_object, is_service, samples_by_type, value_expression
from declarations import Interface, Item, Type, checksum, holds_object

PRIMITIVES = {"bool": "bool", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
              "u64": "std::uint64_t", "i64": "std::int64_t", "f64": "double", "String": "std::string",
              "bytes": "Bytes"}
HEAD = "// Generated from interface/ by tools/interface/generate.py: do not edit."


def camel(name: str) -> str:
    """lower camel case: `retry_after` gives `retryAfter`, `OnlySmall` gives `onlySmall`."""
    words = name.split("_")
    first = words[0][:1].lower() + words[0][1:]
    return first + "".join(w[:1].upper() + w[1:] for w in words[1:])


def app_type(interface: Interface, type_: Type) -> str:
    if type_.kind == "optional":
        return f"std::optional<{app_type(interface, type_.items[0])}>"
    if type_.kind == "sequence":
        return f"std::vector<{app_type(interface, type_.items[0])}>"
    if type_.kind == "map":
        return f"std::unordered_map<{app_type(interface, type_.items[0])}, {app_type(interface, type_.items[1])}>"
    if is_object(interface, type_) or is_service(interface, type_):
        # An object inside a value is shared: the value may be copied, the core object stays one.
        return f"std::shared_ptr<{type_.name}>"
    return PRIMITIVES.get(type_.name, type_.name)


def is_error(item: Item) -> bool:
    return item.kind == "problem"


def declare_type(interface: Interface, item: Item) -> list:
    name = item.name
    comparable = not holds_object(interface, item)
    equality = f"  bool operator==(const {name}&) const = default;" if comparable else None
    out = [f"// {item.doc}"]
    if item.kind == "record":
        out.append(f"struct {name} {{")
        out += [f"  {app_type(interface, f.type)} {camel(f.name)};" for f in item.fields]
        out += [line for line in (equality, "};") if line]
    elif item.kind == "enum" and not has_fields(item):
        out.append(f"enum class {name} {{ {', '.join(camel(v.name) for v in item.variants)} }};")
    elif item.kind == "enum":
        out.append(f"struct {name} {{")
        for v in item.variants:
            members = " ".join(f"{app_type(interface, f.type)} {camel(f.name)};" for f in v.fields)
            out.append(f"  struct {v.name} {{ {members} bool operator==(const {v.name}&) const = default; }};")
        out.append(f"  std::variant<{', '.join(v.name for v in item.variants)}> value;")
        out += [line for line in (equality, "};") if line]
    elif item.flat:
        cases = ", ".join(v.name for v in item.variants)
        out += [f"class {name} : public CoreError {{", " public:", f"  enum class Case {{ {cases} }};", "",
                f"  {name}() = default;",
                f"  {name}(Case kind, std::string message) : kind(kind), message(std::move(message)) {{}}",
                "  const char* what() const noexcept override;", "",
                "  Case kind{};", "  std::string message;", "",
                f"  bool operator==(const {name}& other) const {{",
                "    return kind == other.kind && message == other.message;", "  }", "};"]
    else:
        out += [f"class {name} : public CoreError {{", " public:"]
        for v in item.variants:
            members = " ".join(f"{app_type(interface, f.type)} {camel(f.name)};" for f in v.fields)
            out.append(f"  struct {v.name} {{ {members} bool operator==(const {v.name}&) const = default; }};")
        alternatives = ", ".join(v.name for v in item.variants)
        out += [f"  using Value = std::variant<{alternatives}>;", "", f"  {name}() = default;",
                f"  template <class V>", f"    requires std::is_constructible_v<Value, V>",
                f"  {name}(V value) : value(std::move(value)) {{}}",
                "  const char* what() const noexcept override;", "", "  Value value;", "",
                *([f"  bool operator==(const {name}& other) const {{ return value == other.value; }}"] if comparable else []),
                "};"]
    if comparable:
        out.append(f"void hash_into(Hasher& hasher, const {name}& value);")
    out += [f"std::string debug(const {name}& value);", f"void write(BufferWriter& out, const {name}& value);",
            f"void read(BufferReader& in, {name}& value);", "",
            f"struct FfiConverterType{name} {{",
            f"  static {name} read(BufferReader& in) {{ {name} value; bridge::read(in, value); return value; }}",
            f"  static void write(const {name}& value, BufferWriter& out) {{ bridge::write(out, value); }}",
            f"  static {name} lift(CoreBuffer buffer) {{ return lift_buffer<{name}>(buffer); }}",
            f"  static CoreBuffer lower(const {name}& value) {{ return lower_buffer(value); }}", "};",
            f"inline {name} FfiConverterType{name}_lift(CoreBuffer buffer) {{ return FfiConverterType{name}::lift(buffer); }}",
            f"inline CoreBuffer FfiConverterType{name}_lower(const {name}& value) {{ return FfiConverterType{name}::lower(value); }}",
            ""]
    if item.bulk:
        out += ["// A sequence of them is read by hand (bindings/src/bulk_rows.cpp): the same values, each text made once.",
                f"void read(BufferReader& in, std::vector<{name}>& values);", ""]
    return out


def define_type(interface: Interface, item: Item) -> list:
    name = item.name
    out = []
    if item.kind == "record":
        rendered = ' + ", " + '.join(
            f'"{camel(f.name)}: <secret>"' if f.secret else f'"{camel(f.name)}: " + debug(value.{camel(f.name)})'
            for f in item.fields)
        out += [f"std::string debug(const {name}& value) {{",
                f'  return std::string("QuillexBridge.{name}(") + {rendered} + ")";', "}", "",
                f"void write(BufferWriter& out, const {name}& value) {{"]
        out += [f"  write(out, value.{camel(f.name)});" for f in item.fields]
        out += ["}", "", f"void read(BufferReader& in, {name}& value) {{"]
        out += [f"  read(in, value.{camel(f.name)});" for f in item.fields]
        out += ["}", ""]
    elif item.kind == "enum" and not has_fields(item):
        out += [f"std::string debug(const {name}& value) {{", "  switch (value) {"]
        out += [f'    case {name}::{camel(v.name)}: return "QuillexBridge.{name}.{camel(v.name)}";'
                for v in item.variants]
        out += ["  }", '  return "";', "}", "",
                f"void write(BufferWriter& out, const {name}& value) {{ out.i32(static_cast<std::int32_t>(value) + 1); }}",
                "", f"void read(BufferReader& in, {name}& value) {{",
                f"  value = static_cast<{name}>(in.tag({len(item.variants)}) - 1);", "}", ""]
    elif is_error(item) and item.flat:
        out += [f"std::string debug(const {name}& value) {{",
                f'  static constexpr const char* names[] = {{{", ".join(chr(34) + v.name + chr(34) for v in item.variants)}}};',
                f'  return std::string("QuillexBridge.{name}.") + names[static_cast<int>(value.kind)] +',
                '         "(message: " + debug(value.message) + ")";', "}", "",
                f"const char* {name}::what() const noexcept {{ return remember(debug(*this)); }}", "",
                "// The application writes the tag alone: the message is the core's own description.",
                f"void write(BufferWriter& out, const {name}& value) {{ out.i32(static_cast<std::int32_t>(value.kind) + 1); }}",
                "", f"void read(BufferReader& in, {name}& value) {{",
                f"  value.kind = static_cast<{name}::Case>(in.tag({len(item.variants)}) - 1);",
                "  read(in, value.message);", "}", ""]
    else:
        out += [f"std::string debug(const {name}& value) {{", "  switch (value.value.index()) {"]
        for n, v in enumerate(item.variants):
            label = v.name if is_error(item) else camel(v.name)
            if v.fields:
                out.append(f"    case {n}: {{")
                out.append(f"      const auto& variant = std::get<{n}>(value.value);")
                rendered = ' + ", " + '.join(f'"{camel(f.name)}: " + debug(variant.{camel(f.name)})' for f in v.fields)
                out.append(f'      return std::string("QuillexBridge.{name}.{label}(") + {rendered} + ")";')
                out.append("    }")
            else:
                out.append(f'    case {n}: return "QuillexBridge.{name}.{label}";')
        out += ["  }", '  return "";', "}", ""]
        if is_error(item):
            out += [f"const char* {name}::what() const noexcept {{ return remember(debug(*this)); }}", ""]
        out += [f"void write(BufferWriter& out, const {name}& value) {{",
                "  out.i32(static_cast<std::int32_t>(value.value.index() + 1));", "  switch (value.value.index()) {"]
        for n, v in enumerate(item.variants):
            if v.fields:
                out.append(f"    case {n}: {{")
                out.append(f"      const auto& variant = std::get<{n}>(value.value);")
                out += [f"      write(out, variant.{camel(f.name)});" for f in v.fields]
                out += ["      break;", "    }"]
        out += ["  }", "}", "", f"void read(BufferReader& in, {name}& value) {{",
                f"  switch (in.tag({len(item.variants)})) {{"]
        for n, v in enumerate(item.variants, 1):
            out += [f"    case {n}: {{", f"      {name}::{v.name} variant;"]
            out += [f"      read(in, variant.{camel(f.name)});" for f in v.fields]
            out += ["      value.value = std::move(variant);", "      break;", "    }"]
        out += ["  }", "}", ""]
    return out


def define_hash(interface: Interface, item: Item) -> list:
    """Every field in declared order; of an enum or problem, the variant's position first."""
    name = item.name
    out = [f"void hash_into(Hasher& hasher, const {name}& value) {{"]
    if item.kind == "record":
        out += [f"  hash_into(hasher, value.{camel(f.name)});" for f in item.fields]
    elif item.kind == "enum" and not has_fields(item):
        out.append("  hasher.feed(static_cast<std::uint64_t>(value) + 1);")
    elif item.flat:
        out += ["  hasher.feed(static_cast<std::uint64_t>(value.kind) + 1);", "  hash_into(hasher, value.message);"]
    else:
        out.append("  hasher.feed(value.value.index() + 1);")
        if has_fields(item):
            out.append("  switch (value.value.index()) {")
            for n, v in enumerate(item.variants):
                if v.fields:
                    out += [f"    case {n}: {{", f"      const auto& variant = std::get<{n}>(value.value);"]
                    out += [f"      hash_into(hasher, variant.{camel(f.name)});" for f in v.fields]
                    out += ["      break;", "    }"]
            out.append("  }")
    return out + ["}", ""]


def wrapper_parts(interface: Interface, item: Item):
    """The parameters of a wrapper, the statements that lower its arguments, and the call's arguments."""
    params, lowering, call_args = [], [], []
    if item.kind == "method":
        lowering.append("const std::uint64_t self = cloneHandle();")
        call_args.append("self")
    for arg in item.args:
        name = camel(arg.name)
        if is_object(interface, arg.type):
            params.append(f"{arg.type.name}& {name}")
            lowering.append(f"const std::uint64_t {name}_lowered = {name}.cloneHandle();")
        elif is_service(interface, arg.type):
            params.append(f"const std::shared_ptr<{arg.type.name}>& {name}")
            lowering.append(f"const std::uint64_t {name}_lowered = FfiConverterType{arg.type.name}::lower({name});")
        elif arg.type.kind == "name" and arg.type.name == "bool":
            params.append(f"bool {name}")
            lowering.append(f"const int8_t {name}_lowered = {name} ? 1 : 0;")
        elif arg.type.kind == "name" and arg.type.name in C_MACHINE:
            params.append(f"{app_type(interface, arg.type)} {name}")
            lowering.append(f"const auto {name}_lowered = {name};")
        elif arg.type.kind == "name" and arg.type.name == "String":
            params.append(f"const std::string& {name}")
            lowering.append(f"const CoreBuffer {name}_lowered = lower_text({name});")
        else:
            params.append(f"const {app_type(interface, arg.type)}& {name}")
            lowering.append(f"const CoreBuffer {name}_lowered = lower_buffer({name});")
        call_args.append(f"{name}_lowered")
    call_args.append("status")
    return params, lowering, call_args


def lift_result(interface: Interface, item: Item, raw: str) -> str:
    type_ = item.result
    if type_.kind == "name" and type_.name == "bool":
        return f"lift_bool({raw})"
    if type_.kind == "name" and type_.name in C_MACHINE:
        return raw
    if is_object(interface, type_):
        return f"std::make_unique<{type_.name}>(UnsafeFromHandle{{}}, {raw})"
    if type_.kind == "name" and type_.name == "String":
        return f"lift_text({raw})"
    return f"lift_buffer<{app_type(interface, type_)}>({raw})"


def result_type(interface: Interface, item: Item) -> str:
    if not item.result:
        return "void"
    if is_object(interface, item.result):
        return f"std::unique_ptr<{item.result.name}>"
    return app_type(interface, item.result)


def wrapper_body(interface: Interface, item: Item) -> list:
    """The statements of a wrapper that makes one checked call and lifts its result."""
    _, lowering, call_args = wrapper_parts(interface, item)
    entry = f"quillex_core_fn_{item.symbol_suffix()}({', '.join(call_args)})"
    lambda_body = " ".join(lowering) + f" return {entry};"
    checked = (f"callCoreWithError(FfiConverterType{item.problem}_raise, [&](CallStatus* status) {{ {lambda_body} }})"
               if item.problem else f"callCore([&](CallStatus* status) {{ {lambda_body} }})")
    if item.result:
        body = [f"  auto raw = {checked};", f"  return {lift_result(interface, item, 'raw')};"]
    else:
        body = [f"  {checked};"]
    if item.problem:
        return body
    # An operation that declares no error stops the program on a failure of the bindings.
    return ["  try {"] + ["  " + line for line in body] + [
        "  } catch (const BindingError& error) {", "    stop_on(error);", "  }"]


def header(interface: Interface) -> str:
    out = [HEAD, "// The application's side of the core interface: values, converters, objects and functions.",
           "#pragma once", "", "#include <cstdint>", "#include <memory>", "#include <optional>", "#include <string>",
           "#include <unordered_map>", "#include <variant>", "#include <vector>", "",
           '#include "quillex/bridge/codec.hpp"', '#include "quillex/bridge/frame.hpp"',
           '#include "quillex/bridge/services.hpp"', "", "namespace quillex::bridge {", ""]
    typed = interface.wire_types()
    out += [f"class {obj.name};" for obj in interface.of_kind("object")]
    for item in typed:
        out.append(f"struct {item.name};" if item.kind == "record" or (item.kind == "enum" and has_fields(item))
                   else f"class {item.name};" if item.kind == "problem" else f"enum class {item.name};")
    out.append("")
    for item in typed:
        out += declare_type(interface, item)
        if is_error(item):
            out += [f"[[noreturn]] void FfiConverterType{item.name}_raise(CoreBuffer buffer);", ""]
    out += service_bindings.declarations(interface, wrapper_parts, result_type, camel)
    for obj in interface.of_kind("object"):
        methods = [m for m in interface.of_kind("method") if m.object == obj.name]
        methods.sort(key=lambda m: (m.module, m.name))
        constructors = [c for c in interface.of_kind("constructor") if c.object == obj.name]
        out += [f"// {obj.doc}", f"class {obj.name}Protocol {{", " public:", f"  virtual ~{obj.name}Protocol() = default;"]
        for m in methods:
            params, _, _ = wrapper_parts(interface, m)
            out.append(f"  virtual {result_type(interface, m)} {camel(m.name)}({', '.join(params)}) = 0;")
        out += ["};", "", f"class {obj.name} : public {obj.name}Protocol {{", " public:", "  struct NoHandle {};", "",
                f"  {obj.name}(UnsafeFromHandle, std::uint64_t handle) : handle_(handle) {{}}",
                f"  explicit {obj.name}(NoHandle) : handle_(0) {{}}"]
        for c in constructors:
            params, _, _ = wrapper_parts(interface, c)
            if c.name == "new":
                out.append(f"  explicit {obj.name}({', '.join(params)});")
            else:
                out.append(f"  static std::unique_ptr<{obj.name}> {camel(c.name)}({', '.join(params)});")
        out += [f"  virtual ~{obj.name}();", f"  {obj.name}(const {obj.name}&) = delete;",
                f"  {obj.name}& operator=(const {obj.name}&) = delete;", "",
                "  // A new reference to the same core object, handed to the core for one use.",
                "  virtual std::uint64_t cloneHandle();"]
        for m in methods:
            params, _, _ = wrapper_parts(interface, m)
            out.append(f"  {result_type(interface, m)} {camel(m.name)}({', '.join(params)}) override;")
        out += ["", "  std::uint64_t handle() const { return handle_; }", "", " private:", "  const std::uint64_t handle_;",
                "};", "", f"struct FfiConverterType{obj.name} {{",
                f"  static std::unique_ptr<{obj.name}> lift(std::uint64_t handle) {{",
                f"    return std::make_unique<{obj.name}>(UnsafeFromHandle{{}}, handle);", "  }",
                f"  static std::uint64_t lower({obj.name}& value) {{ return value.cloneHandle(); }}",
                f"  static std::unique_ptr<{obj.name}> read(BufferReader& in) {{ return lift(in.u64()); }}",
                f"  static void write({obj.name}& value, BufferWriter& out) {{ out.u64(lower(value)); }}", "};", "",
                "// The object inside a value: written as a new reference, read as the reference the core wrote.",
                f"void write(BufferWriter& out, const std::shared_ptr<{obj.name}>& value);",
                f"void read(BufferReader& in, std::shared_ptr<{obj.name}>& value);",
                f"std::string debug(const std::shared_ptr<{obj.name}>& value);", ""]
    for f in interface.of_kind("function"):
        params, _, _ = wrapper_parts(interface, f)
        out += [f"// {f.doc}", f"{result_type(interface, f)} {camel(f.name)}({', '.join(params)});", ""]
    out += ["// What the start-up check expects of the core: one checksum per entry point, in the order it asks.",
            "const std::vector<ExpectedChecksum>& expected_checksums();", "",
            f"inline constexpr std::uint32_t expected_contract_version = {interface.contract};", "",
            "}  // namespace quillex::bridge", "",
            "// The value types as keys of hashed containers."]
    for item in typed:
        if not holds_object(interface, item):
            qualified = f"quillex::bridge::{item.name}"
            out += ["template <>", f"struct std::hash<{qualified}> {{",
                    f"  std::size_t operator()(const {qualified}& value) const noexcept {{",
                    "    return quillex::bridge::hash_of(value);", "  }", "};", ""]
    return "\n".join(out)


def source(interface: Interface) -> str:
    out = [HEAD, '#include "quillex/bridge/generated/bridge.hpp"', "", "namespace quillex::bridge {", ""]
    for item in interface.wire_types():
        out += define_type(interface, item)
        if not holds_object(interface, item):
            out += define_hash(interface, item)
        if is_error(item):
            out += [f"void FfiConverterType{item.name}_raise(CoreBuffer buffer) {{",
                    f"  throw FfiConverterType{item.name}::lift(buffer);", "}", ""]
    for obj in interface.of_kind("object"):
        lower = obj.name.lower()
        out += [f"{obj.name}::~{obj.name}() {{", "  if (handle_ == 0) return;", "  try {",
                f"    callCore([&](CallStatus* status) {{ quillex_core_fn_free_{lower}(handle_, status); }});",
                "  } catch (const BindingError& error) {", "    stop_on(error);", "  }", "}", "",
                f"void write(BufferWriter& out, const std::shared_ptr<{obj.name}>& value) {{",
                "  out.u64(value->cloneHandle());", "}", "",
                f"void read(BufferReader& in, std::shared_ptr<{obj.name}>& value) {{",
                f"  value = std::make_shared<{obj.name}>(UnsafeFromHandle{{}}, in.u64());", "}", "",
                f"std::string debug(const std::shared_ptr<{obj.name}>& value) {{",
                f'  return "QuillexBridge.{obj.name}(" + std::to_string(value ? value->handle() : 0) + ")";', "}", "",
                f"std::uint64_t {obj.name}::cloneHandle() {{", "  try {",
                f"    return callCore([&](CallStatus* status) {{ return quillex_core_fn_clone_{lower}(handle_, status); }});",
                "  } catch (const BindingError& error) {", "    stop_on(error);", "  }", "}", ""]
        for c in (c for c in interface.of_kind("constructor") if c.object == obj.name):
            params, _, _ = wrapper_parts(interface, c)
            body = wrapper_body(interface, c)
            if c.name == "new":
                out += [f"namespace {{", f"std::uint64_t make_{lower}_{c.name}({', '.join(params)}) {{"]
                out += [line.replace(f"std::make_unique<{obj.name}>(UnsafeFromHandle{{}}, raw)", "raw") for line in body]
                args = ", ".join(camel(a.name) for a in c.args)
                out += ["}", "}  // namespace", "",
                        f"{obj.name}::{obj.name}({', '.join(params)}) : handle_(make_{lower}_{c.name}({args})) {{}}", ""]
            else:
                out += [f"std::unique_ptr<{obj.name}> {obj.name}::{camel(c.name)}({', '.join(params)}) {{"]
                out += body + ["}", ""]
        for m in (m for m in interface.of_kind("method") if m.object == obj.name):
            params, _, _ = wrapper_parts(interface, m)
            out += [f"{result_type(interface, m)} {obj.name}::{camel(m.name)}({', '.join(params)}) {{"]
            out += wrapper_body(interface, m) + ["}", ""]
    for f in interface.of_kind("function"):
        params, _, _ = wrapper_parts(interface, f)
        out += [f"{result_type(interface, f)} {camel(f.name)}({', '.join(params)}) {{"]
        out += wrapper_body(interface, f) + ["}", ""]
    out += service_bindings.definitions(interface, app_type, camel, wrapper_body, result_type, wrapper_parts)
    out += ["const std::vector<ExpectedChecksum>& expected_checksums() {",
            "  static const std::vector<ExpectedChecksum> table = {"]
    for item in interface.entry_points():
        out.append(f'      {{"{item.symbol_suffix()}", quillex_core_checksum_{item.symbol_suffix()}, {checksum(item)}}},')
    out += ["  };", "  return table;", "}", "", "}  // namespace quillex::bridge", ""]
    return "\n".join(out)


def app_value(interface: Interface, type_: Type, value) -> str:
    """A C++ expression of a sample value, for the application's types."""
    return value_expression(interface, type_, value, lambda t: app_type(interface, t), camel,
                            lambda name, case, text: f"{name}({name}::Case::{case}, {text})")


def round_trip_test(interface: Interface) -> str:
    out = [HEAD, "// Every wire type, and every variant of an enum or problem, read and written by the application's",
           "// converters, against the bytes that the generator computes on its own.", "#include <gtest/gtest.h>", "",
           '#include "quillex/bridge/generated/bridge.hpp"', "", "namespace quillex::bridge {", "namespace {", "",
           "template <class T>", "void expect_round_trip(const T& value, std::string_view bytes, bool flat_problem) {",
           "  BufferWriter out;", "  write(out, value);",
           "  std::string written(out.bytes().begin(), out.bytes().end());",
           "  // A flat problem written by the application is its tag alone.",
           "  EXPECT_EQ(written, flat_problem ? bytes.substr(0, 4) : bytes);",
           "  BufferReader in({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});", "  T back{};",
           "  read(in, back);", "  EXPECT_EQ(in.remaining(), 0u);", "  EXPECT_EQ(back, value);", "}", ""]
    for item, cases in samples_by_type(interface):
        flat = "true" if item.kind == "problem" and item.flat else "false"
        out.append(f"TEST(BridgeRoundTrip, {item.name}) {{")
        out += [f"  expect_round_trip({app_value(interface, type_, value)}, std::string_view({c_literal(data)}, {len(data)}), {flat});"
                for type_, value, data in cases]
        out += ["}", ""]
    out += ["}  // namespace", "}  // namespace quillex::bridge", ""]
    return "\n".join(out)
