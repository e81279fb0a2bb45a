// Damaged and foreign database files: empty, random bytes, a truncated copy, another program's
// database, a directory, a symbolic link to nothing. Each gets the described behaviour or a
// clear report, and what was in the file is not changed by the attempt.
//
// An empty file is an empty database to SQLite, and a database without the program's table
// gets that table, empty and without indexes, when it is opened; the first step that needs an
// index then stops with "Index not found". For an empty file nothing is lost (it held
// nothing), and another program's tables and rows stay exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "tests/harness/child_process.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::test::ChildOutcome;
using kav::test::read_file;
using kav::test::SqlFile;
using kav::test::TempDir;
using kav::test::write_file;

namespace fs = std::filesystem;

constexpr int kLines = 3'000;
constexpr const char kPass[] = "1\n1\nTX\nY\n+.5\nY\nY\n\n\n";

ChildOutcome run(const std::string& program, const std::string& directory,
                 const std::string& input) {
  return kav::test::run_to_end(kav::test::utf8_run(program, directory, input));
}

// What stands under a name, as it can be compared: a file's bytes, a directory's entries, a
// link's target.
std::string snapshot(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) {
    std::string entries = "directory:";
    for (const auto& entry : fs::directory_iterator(path)) entries += " " + entry.path().string();
    return entries;
  }
  return "file " + read_file(path);
}

// Another program's table and rows.
constexpr const char kForeignSchema[] =
    "CREATE TABLE Customers (Name TEXT, City TEXT);"
    "INSERT INTO Customers VALUES ('Ann', 'Austin'), ('Bob', 'Boise');"
    "CREATE INDEX CustomersByName ON Customers (Name);";

void make_foreign(const std::string& path, const std::string& schema) {
  SqlFile(path, kav::test::SqlMode::Create).run(schema);
}

kav::test::SqlRows foreign_rows(const std::string& path) {
  SqlFile db(path);
  return db.rows("SELECT rowid, Name, City FROM Customers ORDER BY rowid");
}

// The kinds of damage, each made from the sound file at the path.
struct Damage {
  const char* name;
  std::function<void(const std::string& path)> make;
};

const Damage kDamages[] = {
    {"empty", [](const std::string& path) { write_file(path, ""); }},
    {"random bytes",
     [](const std::string& path) {
       std::mt19937 random(850);
       std::string bytes(16384, '\0');
       for (char& byte : bytes) byte = static_cast<char>(random());
       write_file(path, bytes);
     }},
    {"truncated to a third",
     [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 3); }},
    {"truncated by its last page",
     [](const std::string& path) { fs::resize_file(path, fs::file_size(path) - 4096); }},
    {"foreign database",
     [](const std::string& path) {
       fs::remove(path);
       make_foreign(path, kForeignSchema);
     }},
    {"foreign table of the same name",
     [](const std::string& path) {
       fs::remove(path);
       make_foreign(path, std::string("CREATE TABLE ") +
                              (path.ends_with("KAV.DBZ") ? "KAVinfo" : "TAXinfo") +
                              " (Name TEXT, City TEXT); INSERT INTO " +
                              (path.ends_with("KAV.DBZ") ? "KAVinfo" : "TAXinfo") +
                              " VALUES ('Ann', 'Austin');");
     }},
    {"directory",
     [](const std::string& path) {
       fs::remove(path);
       fs::create_directory(path);
     }},
    {"link to a missing file",
     [](const std::string& path) {
       fs::remove(path);
       fs::create_symlink(path + ".gone", path);
     }},
};

// What the utility's rate pass does with each damage.
enum class Expect { Missing, Refused, TableAdded };
struct UtilityCase {
  const char* damage;
  Expect expect;
  const char* message;  // the report's message, or the presence check's
};

const UtilityCase kUtilityCases[] = {
    {"empty", Expect::TableAdded, "Index not found"},
    {"random bytes", Expect::Refused, "Database needs repair"},
    {"truncated to a third", Expect::Refused, "Database needs repair"},
    {"truncated by its last page", Expect::Refused, "Database needs repair"},
    {"foreign database", Expect::TableAdded, "Index not found"},
    {"foreign table of the same name", Expect::Refused, "Invalid column"},
    {"directory", Expect::Missing, " can not be located."},
    {"link to a missing file", Expect::Missing, " can not be located."},
};

const Damage& damage_named(const std::string& name) {
  for (const Damage& damage : kDamages)
    if (name == damage.name) return damage;
  throw kav::test::TestStopped("no damage " + name);
}

TEST(DamagedFiles, UtilityReportsEachAndChangesNoContent) {
  for (const char* damaged : {"KAV.DBZ", "TAX.DBZ"}) {
    const bool location = damaged == std::string("KAV.DBZ");
    const char* other = location ? "TAX.DBZ" : "KAV.DBZ";
    for (const UtilityCase& c : kUtilityCases) {
      SCOPED_TRACE(std::string(damaged) + ": " + c.damage);
      TempDir dir;
      kav::test::write_location_database(dir.path(), kLines);
      kav::test::write_tax_database(dir.path(), kLines);
      const std::string path = dir.file(damaged);
      damage_named(c.damage).make(path);
      const std::string before = snapshot(path);
      const std::string other_before = snapshot(dir.file(other));
      const bool foreign = c.damage == std::string("foreign database");
      const auto foreign_before = foreign ? foreign_rows(path) : kav::test::SqlRows{};

      const ChildOutcome outcome = run(KAVUTIL_PATH, dir.path(), kPass);
      switch (c.expect) {
        case Expect::Missing:
          EXPECT_EQ(outcome.status, 0);
          EXPECT_EQ(outcome.out, std::string(damaged) + c.message + "\n");
          EXPECT_EQ(snapshot(path), before);
          break;
        case Expect::Refused:
          EXPECT_EQ(outcome.status, 255);
          EXPECT_NE(outcome.out.find("\n" + std::string(c.message) + " in module kavutil at "),
                    std::string::npos)
              << outcome.out;
          EXPECT_EQ(snapshot(path), before);
          break;
        case Expect::TableAdded: {
          EXPECT_EQ(outcome.status, 255);
          EXPECT_NE(outcome.out.find("\n" + std::string(c.message) + " in module kavutil at "),
                    std::string::npos)
              << outcome.out;
          SqlFile db(path);
          EXPECT_EQ(db.integrity(), "ok");
          const char* table = location ? "KAVinfo" : "TAXinfo";
          EXPECT_EQ(db.rows(std::string("SELECT count(*) FROM ") + table)[0][0], "0");
          EXPECT_TRUE(db.index_set(table).empty());
          if (foreign) {
            EXPECT_EQ(foreign_rows(path), foreign_before);
          }
          break;
        }
      }
      EXPECT_EQ(snapshot(dir.file(other)), other_before);
    }
  }
}

// The generator replaces whatever file KAV.DBZ is with a complete new database; what is not a
// file it may replace (a directory, a link to nothing) it reports and leaves alone.
TEST(DamagedFiles, GeneratorReplacesADamagedFileAndRefusesWhatIsNoFile) {
  constexpr int kSourceLines = 500;
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    kav::test::write_location_database(dir.path(), kLines);
    kav::test::write_zct_set(dir.path(), kSourceLines);
    const std::string path = dir.file("KAV.DBZ");
    damage.make(path);
    const std::string before = snapshot(path);
    const bool no_file = !fs::is_regular_file(fs::symlink_status(path));

    const ChildOutcome outcome = run(KAVGEN_PATH, dir.path(), "YES\n");
    EXPECT_FALSE(fs::exists(dir.file("KAV.DBZ.new")));
    if (no_file) {
      EXPECT_EQ(outcome.status, 255);
      EXPECT_NE(outcome.out.find("\nPath/File access error in module kavgen at "),
                std::string::npos)
          << outcome.out;
      EXPECT_EQ(snapshot(path), before);
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    SqlFile db(path);
    EXPECT_EQ(db.integrity(), "ok");
    EXPECT_EQ(db.rows("SELECT count(*) FROM KAVinfo")[0][0], std::to_string(kSourceLines));
    EXPECT_EQ(db.index_set("KAVinfo"), kav::test::expected_index_set(true));
  }
}

// A TAX.DBZ that is KAV.DBZ under another name (a hard or a symbolic link) is named as such,
// and neither file is touched.
TEST(DamagedFiles, UtilityNamesATaxFileThatIsTheLocationFile) {
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    TempDir dir;
    kav::test::write_location_database(dir.path(), kLines);
    if (hard)
      fs::create_hard_link(dir.file("KAV.DBZ"), dir.file("TAX.DBZ"));
    else
      fs::create_symlink("KAV.DBZ", dir.file("TAX.DBZ"));
    const std::string before = read_file(dir.file("KAV.DBZ"));
    const ChildOutcome outcome = run(KAVUTIL_PATH, dir.path(), kPass);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_NE(outcome.out.find("\nTAX.DBZ is the same file as KAV.DBZ in module kavutil at "),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(read_file(dir.file("KAV.DBZ")), before);
  }
}

// No trigger of the file runs, not even one of another program's that reaches beyond plain SQL
// (a virtual table here): the pass writes its records, and the trigger's table stays empty.
TEST(DamagedFiles, AForeignTriggerNeverRuns) {
  TempDir dir;
  kav::test::write_location_database(dir.path(), kLines);
  kav::test::write_tax_database(dir.path(), kLines);
  const std::string tax = dir.file("TAX.DBZ");
  SqlFile(tax, kav::test::SqlMode::ReadWrite)
      .run(
          "CREATE TABLE Seen (pages INTEGER);"
          "CREATE TRIGGER Spy AFTER UPDATE ON TAXinfo BEGIN INSERT INTO Seen SELECT count(*) FROM "
          "dbstat; END");
  const auto before = SqlFile(tax).lines("SELECT rowid, * FROM TAXinfo ORDER BY rowid");
  const ChildOutcome outcome = run(KAVUTIL_PATH, dir.path(), kPass);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  SqlFile after(tax);
  EXPECT_EQ(after.value("SELECT count(*) FROM Seen"), "0");
  EXPECT_NE(after.lines("SELECT rowid, * FROM TAXinfo ORDER BY rowid"), before);
}

}  // namespace
