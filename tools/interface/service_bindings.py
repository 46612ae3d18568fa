"""Writes the application's side of its services: for each service its protocol (an abstract class), the
class that stands for a service held by the core (`<Service>Impl`), the converter that turns an object into
a handle and back by the handle's parity, its handle table, and its call table with one entry per slot."""

from declarations import Interface, Item

C_MACHINE = {"bool": "int8_t", "u16": "uint16_t", "u32": "uint32_t", "u64": "uint64_t", "i64": "int64_t",
             "f64": "double"}


def is_machine(type_) -> bool:
    return type_.kind == "name" and type_.name in C_MACHINE


def declarations(interface: Interface, parts, result_type, camel) -> list:
    """`parts` gives a method's parameters as `wrapper_parts` does; `result_type` its result type."""
    out = []
    for service in interface.of_kind("service"):
        name = service.name
        methods = interface.methods_of(name)
        out += [f"// {service.doc}", f"class {name} {{", " public:", f"  virtual ~{name}() = default;"]
        for m in methods:
            out.append(f"  virtual {result_type(interface, m)} {camel(m.name)}({', '.join(parts(interface, m)[0])}) = 0;")
        out += ["};", "", f"// A {name} that the core holds, reached through its entry points.",
                f"class {name}Impl : public {name} {{", " public:", "  struct NoHandle {};", "",
                f"  {name}Impl(UnsafeFromHandle, std::uint64_t handle) : handle_(handle) {{}}",
                f"  explicit {name}Impl(NoHandle) : handle_(0) {{}}", f"  ~{name}Impl() override;",
                f"  {name}Impl(const {name}Impl&) = delete;", f"  {name}Impl& operator=(const {name}Impl&) = delete;", "",
                "  // A new reference to the same core object, handed to the core for one use.",
                "  virtual std::uint64_t cloneHandle();"]
        for m in methods:
            out.append(f"  {result_type(interface, m)} {camel(m.name)}({', '.join(parts(interface, m)[0])}) override;")
        out += ["", "  std::uint64_t handle() const { return handle_; }", "", " private:",
                "  const std::uint64_t handle_;", "};", "",
                f"// The table of the application's {name} objects that the core holds.",
                f"HandleTable<{name}>& {camel(name)}Handles();", "",
                f"// An object to a handle: a new core handle for a {name}Impl, else a new entry of the table; a handle",
                "// to an object: an even one adopted by a new Impl, an odd one taken out of the table.",
                f"struct FfiConverterType{name} {{",
                f"  static std::uint64_t lower(const std::shared_ptr<{name}>& value);",
                f"  static std::shared_ptr<{name}> lift(std::uint64_t handle);",
                f"  static std::shared_ptr<{name}> read(BufferReader& in) {{ return lift(in.u64()); }}",
                f"  static void write(const std::shared_ptr<{name}>& value, BufferWriter& out) {{ out.u64(lower(value)); }}",
                "};",
                f"inline void write(BufferWriter& out, const std::shared_ptr<{name}>& value) {{ FfiConverterType{name}::write(value, out); }}",
                f"inline void read(BufferReader& in, std::shared_ptr<{name}>& value) {{ value = FfiConverterType{name}::read(in); }}",
                "",
                f"// The entries through which the core reaches the application's {name} objects.",
                f"extern const {name}ServiceTable {name}CallTable;", ""]
    out += ["// Installs the call table of every service in the core; the start-up check does it once it passed.",
            "void install_call_tables();", ""]
    return out


def lift_argument(arg, camel) -> str:
    name = camel(arg.name)
    if arg.type.kind == "name" and arg.type.name == "bool":
        return f"lift_bool({arg.name})"
    if is_machine(arg.type):
        return arg.name
    if arg.type.kind == "name" and arg.type.name == "String":
        return f"{name}_lent.lift_text()"
    return None


def entry(interface: Interface, service: Item, m: Item, app_type, camel) -> list:
    params = ["std::uint64_t handle"]
    params += [f"{C_MACHINE[a.type.name] if is_machine(a.type) else 'CoreBuffer'} {a.name}" for a in m.args]
    out_c = "uint8_t" if not m.result else C_MACHINE[m.result.name] if is_machine(m.result) else "CoreBuffer"
    params += [f"{out_c}*" + (" out" if m.result else ""), "CallStatus* status"]
    fn = f"{camel(service.name)}_{m.name}"
    out = [f"void {fn}({', '.join(params)}) {{"]
    for a in m.args:
        if not is_machine(a.type):
            out.append(f"  Lent {camel(a.name)}_lent({a.name});")
    problem = m.problem or "void"
    out.append(f"  method_entry<{problem}>({camel(service.name)}Handles(), handle, status, [&]({service.name}& object) {{")
    lifted = []
    for a in m.args:
        expression = lift_argument(a, camel) or f"{camel(a.name)}_lent.lift<{app_type(interface, a.type)}>()"
        out.append(f"    auto {camel(a.name)}_value = {expression};")
        lifted.append(f"{camel(a.name)}_value")
    call = f"object.{camel(m.name)}({', '.join(lifted)})"
    if not m.result:
        out.append(f"    {call};")
    elif m.result.kind == "name" and m.result.name == "bool":
        out.append(f"    *out = {call} ? 1 : 0;")
    elif is_machine(m.result):
        out.append(f"    *out = {call};")
    elif m.result.kind == "name" and m.result.name == "String":
        out.append(f"    *out = lower_text({call});")
    else:
        out.append(f"    *out = lower_buffer({call});")
    out += ["  });", "}", ""]
    return out, fn


def definitions(interface: Interface, app_type, camel, wrapper_body, result_type, parts) -> list:
    out = []
    for service in interface.of_kind("service"):
        name, lower = service.name, service.name.lower()
        methods = interface.methods_of(name)
        out += [f"HandleTable<{name}>& {camel(name)}Handles() {{",
                f'  static auto* table = new HandleTable<{name}>("{name}");  // never destroyed: the core may free late',
                "  return *table;", "}", "",
                f"std::uint64_t FfiConverterType{name}::lower(const std::shared_ptr<{name}>& value) {{",
                f"  if (auto* held = dynamic_cast<{name}Impl*>(value.get())) return held->cloneHandle();",
                f"  return {camel(name)}Handles().insert(value);", "}", "",
                f"std::shared_ptr<{name}> FfiConverterType{name}::lift(std::uint64_t handle) {{",
                f"  if (handle % 2 == 0) return std::make_shared<{name}Impl>(UnsafeFromHandle{{}}, handle);",
                f"  return {camel(name)}Handles().remove(handle);", "}", "",
                f"{name}Impl::~{name}Impl() {{", "  if (handle_ == 0) return;", "  try {",
                f"    callCore([&](CallStatus* status) {{ quillex_core_fn_free_{lower}(handle_, status); }});",
                "  } catch (const BindingError& error) {", "    stop_on(error);", "  }", "}", "",
                f"std::uint64_t {name}Impl::cloneHandle() {{", "  try {",
                f"    return callCore([&](CallStatus* status) {{ return quillex_core_fn_clone_{lower}(handle_, status); }});",
                "  } catch (const BindingError& error) {", "    stop_on(error);", "  }", "}", ""]
        for m in methods:
            out += [f"{result_type(interface, m)} {name}Impl::{camel(m.name)}({', '.join(parts(interface, m)[0])}) {{"]
            out += wrapper_body(interface, m) + ["}", ""]
        out += ["namespace {", ""]
        entries = []
        for m in methods:
            lines, fn = entry(interface, service, m, app_type, camel)
            out += lines
            entries.append(fn)
        out += ["}  // namespace", "",
                f"const {name}ServiceTable {name}CallTable = {{",
                f"    [](std::uint64_t handle) {{ free_entry({camel(name)}Handles(), handle); }},",
                f"    [](std::uint64_t handle) {{ return clone_entry({camel(name)}Handles(), handle); }},"]
        out += [f"    {fn}," for fn in entries]
        out += ["};", ""]
    out += ["void install_call_tables() {"]
    for service in sorted(interface.of_kind("service"), key=lambda s: s.name):
        out.append(f"  quillex_core_fn_init_callback_vtable_{service.name.lower()}(&{service.name}CallTable);")
    out += ["}", ""]
    return out
