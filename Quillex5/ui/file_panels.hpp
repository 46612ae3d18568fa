#pragma once

// Where the program's file panels open: in the folder the last panel of this launch chose, else in the home
// folder, never in the folder the program happened to be started from.
//
//   auto* panel = new QFileDialog(parent);
//   file_panels::start(*panel);            // opens where the last one was left
//   ... a chosen path:  file_panels::chosen(path);

#include <QFileDialog>
#include <QString>

namespace quillex::app::file_panels {

// The folder a new panel opens in.
QString start_folder();
// The start folder with the name proposed for a file to be saved.
QString start_path(const QString& file_name);
// Points the panel at the start folder, and has every path it gives remembered as the next start.
void start(QFileDialog& panel);
// Remembers the folder of a path a panel gave (the folder itself when it is one).
void chosen(const QString& path);

}  // namespace quillex::app::file_panels
