#pragma once

// The fields the layout builder builds: new fields, their settings (label, role, choices, default, stars,
// options), the erase question about fields and their erasing to the trash of fields with their places
// kept, giving a field back where it stood, the list of erased fields, and the family's web category.
// Every change is one undo step of the window (`BuildSteps`); a setting that differs in nothing writes
// nothing.
//
//   fields.new_field(FieldType::Text, 0, 2);          // one step "layout", the new field chosen
//   fields.ask_erase({id});                           // the erase question comes up
//   fields.erase_fields(*fields.erasing());           // one step, the field in the trash of fields
//
// A part of the window, reached through `Builder`; main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/builder/build_values.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class BuildFieldsChange { Erasing, Erased };

class BuildFields final : public NoticedPart<BuildFieldsChange> {
 public:
  // The erased fields are read when the part is made and with every reading of the collection; while the
  // builder builds, it reads the family again when the collection is read again, and they follow.
  explicit BuildFields(AppModel& model);
  void collection_closed() override;
  void collection_read() override { read_erased_fields(); }
  void collection_reread() override;

  // The fields whose erase is asked, while the question stands.
  const std::optional<std::vector<std::string>>& erasing() const { return erasing_; }
  const std::vector<ErasedField>& erased_fields() const { return erased_fields_; }
  // How many cards fill the field, counted now.
  std::int64_t filled_count(const std::string& field) const;
  // The erase question about the fields of `erasing()` that the family has: its title and its message.
  std::string erase_title() const;
  std::string erase_message() const;
  // The roles offered to a field: those of its type offered to its family's category, and the one it
  // carries; the definition of the role it carries.
  std::vector<model::roles::Role> roles_offered(const Field& field) const;
  std::optional<std::string> role_definition(const Field& field) const;
  // The value the chosen card holds in the field, as its card shows it.
  std::string preview(const Field& field) const;
  std::optional<std::string> category(const std::string& family) const;
  // Whether a field of this type takes a default value.
  static bool takes_default(FieldType type);
  // The label, the default and the choices a field's inspector would write from what is typed: trimmed of
  // spaces and tabs; none when it writes nothing (an empty label, or one that differs in nothing).
  std::optional<std::string> typed_label(const std::string& field, const std::string& typed) const;
  std::optional<std::string> typed_default(const std::string& field, const std::string& typed) const;
  static std::vector<std::string> typed_choices(const std::string& typed);
  // The field's choices one a line, as the inspector shows them.
  static std::string choices_text(const Field& field);
  // Whether every field named is mandatory (none named: false).
  bool all_mandatory(const std::vector<std::string>& ids) const;

  void ask_erase(std::vector<std::string> ids);
  // The erase question about the fields of the items chosen, or the field chosen.
  void ask_erase_selection();
  void set_erasing(std::optional<std::vector<std::string>> ids);
  void new_field(FieldType type, std::int64_t x, std::int64_t y);
  void new_field_at_end(FieldType type);
  void erase_fields(const std::vector<std::string>& ids);
  void give_back_field(const std::string& id);
  void read_erased_fields();
  // Writes the family's web category as one undoable change of the window; nothing when it is the same.
  void set_category(const std::string& family, const std::string& category);

  // Field settings: one step "field settings" each; nothing when nothing differs.
  void set_fields_mandatory(const std::vector<std::string>& ids, bool mandatory);
  void set_fields_label(const std::vector<std::string>& ids, const std::string& label);
  void set_fields_role(const std::vector<std::string>& ids, const std::string& role);
  void set_fields_choices(const std::vector<std::string>& ids, const std::vector<std::string>& choices);
  void set_fields_option(const std::vector<std::string>& ids, const std::string& option,
                         const std::optional<JSONValue>& value);
  void set_fields_default(const std::vector<std::string>& ids, const std::string& text);
  // Five stars are stored as none.
  void set_fields_stars(const std::vector<std::string>& ids, std::int64_t stars);
  void set_fields_auto_complete(const std::vector<std::string>& ids, bool on);

 private:
  void edit_fields(const std::vector<std::string>& ids,
                   const std::function<void(JSONValue::Object&)>& change);
  const Field* field(const std::string& id) const;

  AppModel& model_;
  std::optional<std::vector<std::string>> erasing_;
  std::vector<ErasedField> erased_fields_;
};

}  // namespace quillex::app
