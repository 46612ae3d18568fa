#pragma once

// A Delicious Library 3 store made by the tests: the Core Data tables of its media, covers, synopses,
// shelves, people and loans, filled by SQL that each test writes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace quillex::testing {

inline constexpr const char* library3_schema = R"(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO Z_PRIMARYKEY VALUES (1, 'AbstractMedium', 0, 0), (2, 'PhysicalMedium', 1, 0),
  (3, 'WishlistMedium', 1, 0), (4, 'AbstractSynopsis', 0, 0), (5, 'Synopsis', 4, 0), (6, 'Review', 4, 0),
  (7, 'Shelf', 0, 0), (8, 'YourShelf', 7, 0), (9, 'SmartShelf', 7, 0), (10, 'Person', 7, 0), (11, 'Loan', 0, 0);
CREATE TABLE ZABSTRACTMEDIUM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZTYPE VARCHAR,
  ZCREATIONDATE TIMESTAMP, ZCOVERIMAGEDATAHOLDER INTEGER, ZUSERSYNOPSIS INTEGER, ZTITLE VARCHAR,
  ZCREATORSCOMPOSITESTRING VARCHAR, ZPUBLISHERSCOMPOSITESTRING VARCHAR, ZGENRESCOMPOSITESTRING VARCHAR,
  ZPUBLISHDATE TIMESTAMP, ZPAGES INTEGER, ZMINUTES INTEGER, ZEAN VARCHAR, ZISBN VARCHAR, ZRATING INTEGER,
  ZPRICE VARCHAR, ZSIGNED INTEGER, ZNOTES VARCHAR, ZPLATFORMSCOMPOSITESTRING VARCHAR);
CREATE TABLE ZCOVERIMAGEDATAHOLDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCOMPRESSEDIMAGEDATA BLOB);
CREATE TABLE ZABSTRACTSYNOPSIS (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCONCEPTUALMEDIUM INTEGER,
  ZORDER INTEGER, ZHTMLSTRING VARCHAR);
CREATE TABLE ZSHELF (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR, ZFIRSTNAME VARCHAR,
  ZLASTNAME VARCHAR, ZPREDICATESTRING VARCHAR, ZORDER INTEGER);
CREATE TABLE ZLOAN (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZPHYSICALMEDIUM INTEGER, ZBORROWER INTEGER,
  ZDUEDATE TIMESTAMP);
CREATE TABLE Z_2INCLUDEDSHELVES (Z_2INCLUDEDMEDIA INTEGER, Z_8INCLUDEDSHELVES INTEGER,
  PRIMARY KEY (Z_2INCLUDEDMEDIA, Z_8INCLUDEDSHELVES));
)";

// Runs SQL on a store file, creating it.
inline void library3_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(code, SQLITE_OK) << message;
}

// A store of the schema above with the given rows.
inline void library3_store(const std::filesystem::path& path, const std::string& rows) {
  library3_sql(path, std::string(library3_schema) + rows);
}

}  // namespace quillex::testing
