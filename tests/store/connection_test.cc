// The store's one connection type, used by the programs and the tools alike: how each open
// mode treats a missing file, a link and the journal, and that every connection runs in
// SQLite's defensive mode without trusting the schema and without running the file's triggers
// and views.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/failure.h"
#include "store/sqlite_handle.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::store::Connection;
using kav::store::OpenMode;
using kav::test::TempDir;
namespace fs = std::filesystem;

// Opens files in temporary directories through Connection and checks both what SQLite reports and
// what is on disk. The setting is read by passing -1, which changes nothing and writes the current
// value back; a failed call leaves -1, which matches neither 0 nor 1.
int setting(const Connection& connection, int option) {
  int value = -1;
  sqlite3_db_config(connection.get(), option, -1, &value);
  return value;
}

TEST(Connection, EveryModeIsDefensiveTrustsNoSchemaAndRunsNoCodeOfTheFile) {
  TempDir dir;
  for (const OpenMode mode : {OpenMode::Create, OpenMode::Existing, OpenMode::Scratch}) {
    if (mode == OpenMode::Existing) kav::test::write_file(dir.file("existing.db"), "");
    const Connection connection(dir.file(mode == OpenMode::Existing ? "existing.db" : "made.db"),
                                mode);
    EXPECT_EQ(setting(connection, SQLITE_DBCONFIG_DEFENSIVE), 1);
    EXPECT_EQ(setting(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA), 0);
    EXPECT_EQ(setting(connection, SQLITE_DBCONFIG_ENABLE_TRIGGER), 0);
    EXPECT_EQ(setting(connection, SQLITE_DBCONFIG_ENABLE_VIEW), 0);
    fs::remove(dir.file("made.db"));
  }
}

// Plain SQL of another program's in the file: a trigger of each kind never fires, and a view
// cannot be read; the file's own tables are read and written as ever.
TEST(Connection, TheFilesTriggersNeverFireAndItsViewsAreNotRead) {
  TempDir dir;
  const std::string path = dir.file("code.db");
  {
    // A plain SQLite connection of another program's, which runs the code.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other,
                     "CREATE TABLE Rates (zip TEXT, rate TEXT); CREATE TABLE Seen (what TEXT);"
                     "CREATE TRIGGER Added AFTER INSERT ON Rates BEGIN INSERT INTO Rates "
                     "VALUES ('99999', '0.0000'); END;"
                     "CREATE TRIGGER Changed BEFORE UPDATE ON Rates BEGIN INSERT INTO Seen "
                     "VALUES ('update'); END;"
                     "CREATE TRIGGER Removed AFTER DELETE ON Rates BEGIN INSERT INTO Seen "
                     "VALUES ('delete'); END;"
                     "CREATE VIEW Recent AS SELECT * FROM Rates;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(other);
  }
  Connection connection(path, OpenMode::Existing);
  connection.execute("INSERT INTO Rates VALUES ('90210', '8.2500'), ('10001', '8.8750')");
  connection.execute("UPDATE Rates SET rate = '9.0000' WHERE zip = '90210'");
  connection.execute("DELETE FROM Rates WHERE zip = '10001'");
  kav::store::Query rates(connection, "SELECT group_concat(zip || ' ' || rate) FROM Rates");
  ASSERT_TRUE(rates.next_row());
  EXPECT_EQ(rates.text(0), "90210 9.0000");
  kav::store::Query seen(connection, "SELECT count(*) FROM Seen");
  ASSERT_TRUE(seen.next_row());
  EXPECT_EQ(seen.integer(0), 0);
  try {
    kav::store::Query recent(connection, "SELECT count(*) FROM Recent");
    ADD_FAILURE() << "the view was read";
  } catch (const kav::Failure& failure) {
    EXPECT_NE(failure.message().find("access to view \"Recent\" prohibited"), std::string::npos)
        << failure.message();
  }
}

TEST(Connection, ExistingNeverMakesTheFile) {
  TempDir dir;
  try {
    const Connection connection(dir.file("missing.db"), OpenMode::Existing);
    ADD_FAILURE() << "opened a missing file";
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(), "Path/File access error");
  }
  EXPECT_FALSE(fs::exists(dir.file("missing.db")));
}

TEST(Connection, AScratchFileHasNoJournalAndIsNeverReachedThroughALink) {
  TempDir dir;
  {
    Connection scratch(dir.file("scratch.db"), OpenMode::Scratch);
    EXPECT_EQ(kav::store::journal_mode(scratch), "off");
    // Writing a table puts a real database on disk for the link to lead to.
    scratch.execute("CREATE TABLE t (x)");
  }
  fs::create_symlink(dir.file("scratch.db"), dir.file("link.db"));
  EXPECT_THROW(Connection(dir.file("link.db"), OpenMode::Scratch), kav::Failure);
  // The same link opens in Create mode, and with a rollback journal: "off" belonged to the scratch
  // connection, not to the file.
  Connection durable(dir.file("link.db"), OpenMode::Create);
  EXPECT_EQ(kav::store::journal_mode(durable), "delete");
}

TEST(Connection, ANameLikeAUriIsAPlainFile) {
  TempDir dir;
  // SQLite takes a name as a URI only when it begins with "file:", so the name must be relative,
  // without the directory before it.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  { const Connection connection("file:odd.db?mode=memory", OpenMode::Create); }
  // Read as a URI, mode=memory would have left no file here.
  EXPECT_TRUE(fs::exists(dir.file("file:odd.db?mode=memory")));
}

}  // namespace
