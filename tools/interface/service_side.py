"""Writes the core's side of the services that the application implements: the C tables and their
registration, the slots, and one call per method that lowers its arguments, calls the registered table and
reads back the status and result (core/boundary/generated/service_calls.*)."""

from declarations import Interface, Item, Type, message_variant

C_MACHINE = {"bool": "int8_t", "u16": "uint16_t", "u32": "uint32_t", "u64": "uint64_t", "i64": "int64_t",
             "f64": "double"}
HEAD = "// Generated from interface/ by tools/interface/generate.py: do not edit."


def snake(name: str) -> str:
    import re
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def is_machine(type_: Type) -> bool:
    return type_.kind == "name" and type_.name in C_MACHINE


def out_type(item: Item) -> str:
    """The C type of a method's result place: one byte for none, the machine value, or a buffer."""
    if not item.result:
        return "uint8_t"
    if is_machine(item.result):
        return C_MACHINE[item.result.name]
    return "ByteBuffer"


def entry_params(item: Item) -> list:
    return (["uint64_t handle"] +
            [f"{C_MACHINE[a.type.name] if is_machine(a.type) else 'ByteBuffer'} {a.name}" for a in item.args] +
            [f"{out_type(item)}* out", "CallStatus* status"])


def c_declarations(interface: Interface) -> list:
    out = []
    for service in interface.of_kind("service"):
        lower = service.name.lower()
        out += [f"// {service.name}: {service.doc}",
                f"// The application's table: free, clone, then one entry per method in declaration order.",
                f"typedef struct {service.name}ServiceTable {{", "  void (*free)(uint64_t handle);",
                "  uint64_t (*clone)(uint64_t handle);"]
        out += [f"  void (*{m.name})({', '.join(entry_params(m))});" for m in interface.methods_of(service.name)]
        out += [f"}} {service.name}ServiceTable;",
                f"QUILLEX_EXPORT void quillex_core_fn_init_callback_vtable_{lower}(const {service.name}ServiceTable* table);",
                f"QUILLEX_EXPORT uint64_t quillex_core_fn_clone_{lower}(uint64_t handle, CallStatus* status);",
                f"QUILLEX_EXPORT void quillex_core_fn_free_{lower}(uint64_t handle, CallStatus* status);", ""]
    return out


def exported_symbols(interface: Interface) -> list:
    symbols = []
    for service in interface.of_kind("service"):
        lower = service.name.lower()
        symbols += [f"quillex_core_fn_init_callback_vtable_{lower}", f"quillex_core_fn_clone_{lower}",
                    f"quillex_core_fn_free_{lower}"]
    return symbols


def registration_shims(interface: Interface) -> list:
    out = []
    for service in interface.of_kind("service"):
        lower, name = service.name.lower(), service.name
        out += [f'extern "C" void quillex_core_fn_init_callback_vtable_{lower}(const {name}ServiceTable* table) {{',
                f"  services::Service<services::{name}>::slot.install(table);", "}", "",
                f'extern "C" uint64_t quillex_core_fn_clone_{lower}(uint64_t handle, CallStatus* status) {{',
                f"  return frame::call<uint64_t>(status, [&] {{ return adapters::clone_core<services::{name}>(handle); }});",
                "}", "",
                f'extern "C" void quillex_core_fn_free_{lower}(uint64_t handle, CallStatus* status) {{',
                f"  frame::call<void>(status, [&] {{ adapters::free_core<services::{name}>(handle); }});", "}", ""]
    return out


def call_prototype(interface: Interface, item: Item, cpp_type) -> str:
    result = cpp_type(interface, item.result) if item.result else "void"
    if item.problem:
        result = f"std::expected<{result}, wire::{item.problem}>"
    params = ["std::uint64_t handle"]
    for arg in item.args:
        type_ = cpp_type(interface, arg.type)
        params.append(f"{type_} {arg.name}" if is_machine(arg.type) else f"const {type_}& {arg.name}")
    return f"{result} {snake(item.object)}_{item.name}({', '.join(params)})"


def calls_header(interface: Interface, cpp_type) -> str:
    out = [HEAD, "// The slot of each service and one call per method of the application's services.", "#pragma once",
           "", "#include <cstdint>", "#include <expected>", "", '#include "boundary/callbacks.hpp"',
           '#include "boundary/generated/wire_types.hpp"', '#include "boundary/service_classes.hpp"', "",
           "namespace quillex::boundary::services {", ""]
    for service in interface.of_kind("service"):
        out += ["template <>", f"struct Service<{service.name}> {{",
                f"  static constexpr std::string_view name = \"{service.name}\";",
                f"  static inline callbacks::Slot<{service.name}ServiceTable> slot{{name}};", "};", ""]
    out += ["}  // namespace quillex::boundary::services", "", "namespace quillex::boundary::adapters {", "",
            "// A new adapter over the application's handle, which it takes over: it frees it at its end.",
            "template <class T>", "std::shared_ptr<T> adapted(std::uint64_t handle);"]
    for service in interface.of_kind("service"):
        out += ["template <>", f"std::shared_ptr<services::{service.name}> adapted(std::uint64_t handle);"]
    out += ["", "}  // namespace quillex::boundary::adapters", "", "namespace quillex::boundary::calls {", ""]
    for service in interface.of_kind("service"):
        for m in interface.methods_of(service.name):
            out += [f"// {m.doc}", f"{call_prototype(interface, m, cpp_type)};"]
        out.append("")
    out += ["}  // namespace quillex::boundary::calls", ""]
    return "\n".join(out)


def lowered_argument(type_: Type, name: str) -> str:
    if is_machine(type_):
        return f"static_cast<{C_MACHINE[type_.name]}>({name} ? 1 : 0)" if type_.name == "bool" else name
    if type_.kind == "name" and type_.name == "String":
        return f"frame::lower_text({name})"
    return f"frame::lower({name})"


def calls_source(interface: Interface, cpp_type) -> str:
    out = [HEAD, '#include "boundary/generated/service_calls.hpp"', "", '#include "boundary/frame.hpp"', "",
           "namespace quillex::boundary::calls {", ""]
    for service in interface.of_kind("service"):
        for m in interface.methods_of(service.name):
            result = cpp_type(interface, m.result) if m.result else "void"
            out += [f"{call_prototype(interface, m, cpp_type)} {{",
                    f"  const auto& table = services::Service<services::{service.name}>::slot.get();"]
            out += [f"  auto {a.name}_lowered = {lowered_argument(a.type, a.name)};" for a in m.args]
            args = ", ".join(["handle"] + [f"{a.name}_lowered" for a in m.args] + ["&call.out", "&call.status"])
            out += [f"  callbacks::Call<{out_type(m)}> call;", f"  table.{m.name}({args});"]
            if m.problem:
                variant = message_variant(interface.named(m.problem))
                problem = f"wire::{m.problem}"
                out += [f"  return callbacks::settled_or<{result}, {problem}>(",
                        f"      call.reply<{result}>(),",
                        f"      [](std::string message) {{ return {problem}{{{problem}::{variant.name}{{std::move(message)}}}}; }});"]
            else:
                out.append(f"  return callbacks::settled(call.reply<{result}>());")
            out += ["}", ""]
    out += ["}  // namespace quillex::boundary::calls", ""]
    return "\n".join(out)
