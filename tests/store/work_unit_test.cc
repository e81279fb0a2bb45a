// A unit of work held by a scope: only a commit keeps its work; every other end of the scope,
// a failure, a break or a plain return, undoes it, and so does closing the store.
#include "store/work_unit.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

namespace {

using store::WorkUnit;

class WorkUnitTest : public ::testing::Test {
 protected:
  WorkUnitTest() { store.open_table(path, "People", 1, kPeople); }

  std::string names() {
    return SqlFile(path).value("SELECT coalesce(group_concat(Name), '') FROM People");
  }

  TempDir dir;
  std::string path = dir.file("people.dbz");
  store::TableStore store;
};

TEST_F(WorkUnitTest, OnlyACommitKeepsItsWork) {
  struct Case {
    const char* end;
    void (*body)(WorkUnit&);
    std::string names;
  };
  const Case cases[] = {
      {"commit", [](WorkUnit& unit) { unit.commit(); }, "ANN"},
      {"scope's end", [](WorkUnit&) {}, ""},
      {"failure", [](WorkUnit&) { throw Failure("stop"); }, ""},
      {"break", [](WorkUnit&) { throw BreakRequest{}; }, ""},
      {"roll back", [](WorkUnit& unit) { unit.roll_back(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    try {
      WorkUnit unit(store);
      store.insert(1, person("ANN", "CA", "1"));
      c.body(unit);
    } catch (const Failure&) {
    } catch (const BreakRequest&) {
    }
    EXPECT_EQ(names(), c.names);
    // The unit is over either way: another begins.
    EXPECT_NO_THROW(WorkUnit(store).roll_back());
    SqlFile(path, SqlMode::ReadWrite).run("DELETE FROM People");
  }
}

TEST_F(WorkUnitTest, AReadingUnitRefusesWritesAndClosingUndoesAnOpenUnit) {
  {
    WorkUnit reading(store, WorkUnit::Kind::Reading);
    EXPECT_THROW(store.insert(1, person("ANN", "CA", "1")), Failure);
  }
  WorkUnit unit(store);
  store.insert(1, person("BOB", "NY", "2"));
  store.close();
  EXPECT_EQ(names(), "");
}

}  // namespace

}  // namespace kav::test
