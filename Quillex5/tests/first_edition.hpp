#pragma once

// A first-edition collection, the folder its program kept, for the tests of its import.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace quillex::app::testing {

// A first-edition collection of one family and two cards.
inline std::filesystem::path first_edition(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "mask");
  std::filesystem::create_directories(root / "datas");
  std::ofstream(root / "mask" / "book.xml")
      << R"(<mask><items><OBJECT class="MaskLayoutFieldStringData"><field_code val="title"/>)"
         R"(<geometry><pos val="0,0"/><size val="150,20"/></geometry></OBJECT></items></mask>)";
  std::ofstream(root / "interface.xml") << "<interface/>";
  sqlite3* db = nullptr;
  sqlite3_open((root / "datas" / "db.sqlite3").c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE book (id INTEGER PRIMARY KEY, title TEXT, reserved_trash_tag INTEGER, "
               "reserved_date_creation INTEGER);"
               "INSERT INTO book VALUES (1, 'Dune', 0, 86400);"
               "INSERT INTO book VALUES (2, 'Emma', 0, 86400);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return root;
}

}  // namespace quillex::app::testing
