#pragma once

// Where the program's file panels open: in the folder the last panel of this launch chose, else in the home
// folder, never in the folder the program happened to be started from; and how they show their columns.
//
//   auto* panel = new QFileDialog(parent);
//   file_panels::start(*panel);            // opens where the last one was left, fitted as fit_qt_panel says
//   ... a chosen path:  file_panels::chosen(path);

#include <QFileDialog>
#include <QString>

namespace quillex::app::file_panels {

// The folder a new panel opens in.
QString start_folder();
// The start folder with the name proposed for a file to be saved.
QString start_path(const QString& file_name);
// Points the panel at the start folder, has every path it gives remembered as the next start, and shows its
// column titles whole.
void start(QFileDialog& panel);
// Remembers the folder of a path a panel gave (the folder itself when it is one).
void chosen(const QString& path);
// As the panel shows, widens each of its columns to its title at least and the panel to show the columns,
// within its screen: Qt's own widths fit its English titles and cut longer translations ("Dernière
// modification"); and names its folder and file type choices by the labels beside them. Nothing for a
// desktop's own panel, which has no widgets of Qt's.
void fit_qt_panel(QFileDialog& panel);

}  // namespace quillex::app::file_panels
