// The desktop's animation switch, through GSettings.

#include "Quillex5/platform/motion_setting.hpp"

#include <gio/gio.h>

namespace quillex::app {

namespace {

bool read_reduced_motion() {
  // GSettings aborts on a schema it does not know: look it up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return false;
  const bool known = g_settings_schema_has_key(schema, "enable-animations");
  g_settings_schema_unref(schema);
  if (!known) return false;
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  const bool animated = g_settings_get_boolean(settings, "enable-animations");
  g_object_unref(settings);
  return !animated;
}

}  // namespace

bool system_reduces_motion() {
  static const bool reduced = read_reduced_motion();
  return reduced;
}

}  // namespace quillex::app
