#pragma once

// The declared keys of a command (`Quillex5/model/shortcuts.hpp`) as Qt's key sequences, for the action that
// carries them and for the key handlers that take them without one; and the native text a tooltip shows,
// which Qt's catalogue puts in the interface language.
//
//   item->setShortcuts(key_sequences(shortcuts::Command::quit));
//   if (takes_keys(*key, shortcuts::Command::quit)) quit();

#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <string>
#include <string_view>

#include "Quillex5/model/shortcuts.hpp"

namespace quillex::app {

inline QKeySequence portable_keys(std::string_view keys) {
  return QKeySequence(QString::fromUtf8(keys.data(), static_cast<qsizetype>(keys.size())),
                      QKeySequence::PortableText);
}

inline QList<QKeySequence> key_sequences(shortcuts::Command command) {
  QList<QKeySequence> sequences;
  for (const std::string_view keys : shortcuts::keys(command)) sequences.push_back(portable_keys(keys));
  return sequences;
}

// Whether the key pressed is one of the command's keys.
inline bool takes_keys(const QKeyEvent& key, shortcuts::Command command) {
  for (const std::string_view keys : shortcuts::keys(command))
    if (portable_keys(keys) == QKeySequence(key.keyCombination())) return true;
  return false;
}

// The tooltips' keys as the desktop names them. Once the application object is made.
inline void show_native_keys() {
  shortcuts::show_keys_by([](std::string_view keys) {
    return portable_keys(keys).toString(QKeySequence::NativeText).toStdString();
  });
}

}  // namespace quillex::app
