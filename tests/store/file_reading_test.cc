// A reading of one file: its statements read the file by one read lock, held from the first
// until the reading ends; nothing is written within it; no unit of work begins meanwhile; and
// within a unit of work it is the unit's.
#include "store/file_reading.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "common/failure.h"
#include "store/file_statement.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

namespace {

class FileReadingTest : public ::testing::Test {
 protected:
  FileReadingTest() {
    store.open_table(path, "People", 1, kPeople);
    store.insert(1, person("ANN", "CA", "1"));
    store.create_index(1, "ByName", false, {"Name"});
  }

  // Whether another program writes the file at once (no busy wait): not while a reader holds
  // its read lock.
  bool other_writes() {
    SqlFile other(path, SqlMode::ReadWrite);
    sqlite3_busy_timeout(other.get(), 0);
    return other.execute("UPDATE People SET Note = Note") == SQLITE_OK;
  }

  std::string count() {
    store::FileStatement query(store, 1, "SELECT count(*) FROM People");
    query.next_row();
    return query.text(0);
  }

  TempDir dir;
  std::string path = dir.file("people.dbz");
  store::TableStore store;
};

TEST_F(FileReadingTest, HoldsOneReadLockFromItsFirstStatementToItsEnd) {
  count();
  EXPECT_TRUE(other_writes());
  {
    const store::FileReading reading(store, 1);
    EXPECT_TRUE(other_writes());
    EXPECT_EQ(count(), "1");
    EXPECT_FALSE(other_writes());
    EXPECT_EQ(count(), "1");
    EXPECT_FALSE(other_writes());
  }
  EXPECT_TRUE(other_writes());
}

TEST_F(FileReadingTest, RefusesEveryWriteAndKeepsNothing) {
  const std::function<void()> writes[] = {
      [&] { store.insert(1, person("BOB", "NY", "2")); },
      [&] { store.create_index(1, "ByCode", false, {"Code"}); },
      [&] { store.open_table(path, "Other", 2, kPeople); },
      [&] { store::FileStatement(store, 1, "CREATE TABLE Log (what TEXT)").next_row(); },
  };
  for (const auto& write : writes) {
    const store::FileReading reading(store, 1);
    try {
      write();
      ADD_FAILURE() << "a write passed";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "A reading of the file cannot write");
    }
  }
  EXPECT_EQ(SqlFile(path).value("SELECT group_concat(Name) FROM People"), "ANN");
  EXPECT_EQ(SqlFile(path).value("SELECT count(*) FROM sqlite_schema"), "2");
  store.insert(1, person("BOB", "NY", "2"));
  EXPECT_EQ(count(), "2");
}

TEST_F(FileReadingTest, NoUnitOfWorkBeginsWhileItLastsAndInOneItIsTheUnits) {
  {
    const store::FileReading reading(store, 1);
    try {
      store.begin_work();
      ADD_FAILURE() << "a unit began";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "A unit of work is already open");
    }
  }
  store.begin_work();
  { const store::FileReading reading(store, 1); }
  store.insert(1, person("BOB", "NY", "2"));
  store.commit_work();
  EXPECT_EQ(SqlFile(path).value("SELECT count(*) FROM People"), "2");
}

}  // namespace
}  // namespace kav::test
