#pragma once

// What the menus of a collection window (its menu bar, its collection picker, its sidebar's rows) ask of its
// exchange screens: the panels that choose the file to import or export, then the flows' sheets. The
// window's exchange sheets answer them.

namespace quillex::app {

class ExchangeCommands {
 public:
  virtual ~ExchangeCommands() = default;
  // The save panel of the open collection's archive, then its export.
  virtual void choose_export_file() = 0;
  // The open panel of a format of the catalogue ("quillex5" or "csv"), then the file's preview.
  virtual void choose_import_file(const char* format) = 0;
  // The CSV export question, on the separator chosen last.
  virtual void ask_csv_export() = 0;
  // The import sheet, "Import from Another App".
  virtual void show_import_choices() = 0;
};

}  // namespace quillex::app
