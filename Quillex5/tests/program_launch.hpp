#pragma once

// The environment of the whole program started by a test (the launch probe), offscreen, in a folder of its
// own holding its home, settings, data and runtime folders; the news and usage services it reads at launch
// meet a closed port, never the internet. `report` is where the probe writes what it saw.
//
//   QProcess program;
//   program.setProcessEnvironment(probe_environment(folder, folder / "report"));
//   program.start(QUILLEX_LAUNCH_PROBE, {"-dataRoot", ..., "-usageCounting", "false"});

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>

namespace quillex::app {

inline QProcessEnvironment probe_environment(const std::filesystem::path& folder,
                                             const std::filesystem::path& report) {
  namespace fs = std::filesystem;
  for (const char* made : {"home", "runtime"}) fs::create_directories(folder / made);
  fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "no_proxy", "NO_PROXY"})
    environment.remove(name);
  const auto path = [&folder](const char* name) { return QString::fromStdString((folder / name).string()); };
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("HOME", path("home"));
  environment.insert("XDG_CONFIG_HOME", path("config"));
  environment.insert("XDG_DATA_HOME", path("data"));
  environment.insert("XDG_RUNTIME_DIR", path("runtime"));
  environment.insert("QUILLEX_PROBE_REPORT", QString::fromStdString(report.string()));
  for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy"})
    environment.insert(proxy, "http://127.0.0.1:9");
  return environment;
}

// The program's own settings store under that folder, where the program reads and writes them.
inline std::filesystem::path probe_settings_file(const std::filesystem::path& folder) {
  return folder / "config/Quillex/Quillex5.conf";
}

}  // namespace quillex::app
