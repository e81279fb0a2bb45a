// A unit of work that only reads: it holds the files' read lock, so another program may take
// the write lock meanwhile; it never writes; and the store writes again once it has ended.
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

// Each test starts from a file holding the record ANN and the index ByName, with ByName current so
// that seeks go by name. The helpers open connections of their own to that file, so they meet the
// store's locks and see only what it has committed. A test ends each unit it begins before
// beginning another.
class ReadingUnit : public ::testing::Test {
 protected:
  ReadingUnit() {
    store.open_table(path, "People", 1, kPeople);
    store.insert(1, person("ANN", "CA", "1"));
    store.create_index(1, "ByName", false, {"Name"});
    store.set_current_index(1, "ByName");
  }

  // Whether another connection takes the file's write lock at once (no busy wait).
  bool other_takes_write_lock() {
    SqlFile other(path, SqlMode::ReadWrite);
    // The store's lock is held by this same thread, so waiting for it could not succeed; a
    // conflict has to come back at once.
    sqlite3_busy_timeout(other.get(), 0);
    // BEGIN IMMEDIATE asks for the write lock without changing anything, and SQLite grants it
    // beside a read lock.
    const bool taken = other.execute("BEGIN IMMEDIATE") == SQLITE_OK;
    if (taken) other.run("ROLLBACK");
    return taken;
  }

  std::string names() { return SqlFile(path).value("SELECT group_concat(Name) FROM People"); }

  // Declared before path, whose initializer uses it, and destroyed after the store.
  TempDir dir;
  std::string path = dir.file("people.dbz");
  store::TableStore store;
};

TEST_F(ReadingUnit, LetsAnotherProgramTakeTheWriteLockWhereAUnitOfWorkDoesNot) {
  store.begin_work();
  // The unit has written nothing yet: beginning it is enough to keep other writers out.
  EXPECT_FALSE(other_takes_write_lock());
  store.rollback_work();
  store.begin_reading();
  EXPECT_TRUE(other_takes_write_lock());
  std::string record(kPeopleSize, ' ');
  store.seek_equal(1, {"ann"});
  store.retrieve(1, record);
  EXPECT_EQ(record, person("ANN", "CA", "1"));
  store.commit_work();
}

TEST_F(ReadingUnit, RefusesEveryWrite) {
  const std::function<void()> writes[] = {
      [&] { store.insert(1, person("BOB", "NY", "2")); },
      [&] { store.insert_records(1, person("BOB", "NY", "2") + person("CY", "NJ", "3")); },
      [&] {
        // Gives the update a current record, so the refusal comes from the reading unit.
        store.seek_equal(1, {"ANN"});
        store.update(1, person("ANN", "NJ", "1"));
      },
      [&] {
        store.seek_equal(1, {"ANN"});
        store.remove(1);
      },
      [&] { store.create_index(1, "ByCode", false, {"Code"}); },
      [&] { store.delete_index(1, "ByName"); },
      [&] { store.open_table(path, "Other", 2, kPeople); },
      [&] { store::FileStatement(store, 1, "CREATE TABLE Log (what TEXT)").next_row(); },
  };
  for (const auto& write : writes) {
    store.begin_reading();
    try {
      write();
      ADD_FAILURE() << "a write passed";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "A unit of work that only reads cannot write");
    }
    // Ends the unit after the refusal too, so the next round can begin its own.
    store.rollback_work();
  }
  EXPECT_EQ(names(), "ANN");
  // The table People and its index: a table or index created by one of the writes would raise the
  // count.
  EXPECT_EQ(SqlFile(path).value("SELECT count(*) FROM sqlite_schema"), "2");
  store.insert(1, person("BOB", "NY", "2"));
  EXPECT_EQ(names(), "ANN,BOB");
}

}  // namespace
}  // namespace kav::test
