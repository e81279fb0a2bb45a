// Records read with their position inside a unit of work: what retrieve gives must always be
// what the file holds, whatever was written, committed or undone since the position was found.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "common/sqlite_handle.h"
#include "common/table_store.h"
#include "tests/harness/temp_dir.h"

namespace kav {
namespace {

using screentest::TempDir;

constexpr Column kPeopleColumns[] = {{"Name", 6}, {"Code", 3}, {"Note", 4}};
constexpr Layout kPeople{kPeopleColumns};
constexpr std::size_t kPeopleSize = 13;

std::string person(std::string_view name, std::string_view code, std::string_view note) {
  return fit_text(name, 6) + fit_text(code, 3) + fit_text(note, 4);
}

// A People table of a few records indexed by name, open as numbers 1 and 2, and another
// program's connection to the same file.
class PeopleReads : public ::testing::Test {
 protected:
  PeopleReads() {
    store.open_table(path, "People", 1, kPeople);
    for (const auto& record : {person("ANN", "CA", "1"), person("BOB", "NY", "2"),
                               person("Ni\xA4o", "MX", "3"), person("ZED", "TX", "4")})
      store.insert(1, record);
    store.create_index(1, "ByName", false, {"Name"});
    store.open_table(path, "People", 2, kPeople);
    for (int number : {1, 2}) store.set_current_index(number, "ByName");
  }

  std::string current(int number = 1) {
    std::string record(kPeopleSize, '\0');
    store.retrieve(number, record);
    return record;
  }

  TempDir dir;
  std::string path = dir.file("T.DBZ");
  TableStore store;
  Connection outside{path};
};

TEST_F(PeopleReads, RetrieveGivesWhatTheFileHoldsAfterEveryKindOfStep) {
  const struct {
    const char* what;
    std::function<void()> between;  // after the seek of BOB, before retrieve
    std::string expected;
  } cases[] = {
      {"nothing", [] {}, person("BOB", "NY", "2")},
      {"update of the record", [this] { store.update(1, person("BOB", "NY", "2u")); },
       person("BOB", "NY", "2u")},
      {"update through another number",
       [this] {
         store.seek_equal(2, {"BOB"});
         store.update(2, person("BOB", "NY", "2v"));
       },
       person("BOB", "NY", "2v")},
      {"insert", [this] { store.insert(1, person("AMY", "CA", "5")); }, person("BOB", "NY", "2")},
      {"commit, then a change by another program",
       [this] {
         store.commit_work();
         outside.execute("UPDATE People SET Note = '2o' WHERE Name = 'BOB'");
         store.begin_work();
       },
       person("BOB", "NY", "2o")},
      {"rollback of an update",
       [this] {
         store.update(1, person("BOB", "NY", "2r"));
         store.rollback_work();
         store.begin_work();
       },
       person("BOB", "NY", "2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store.begin_work();
    store.seek_equal(1, {"BOB"});
    ASSERT_FALSE(store.at_end(1));
    c.between();
    EXPECT_EQ(current(), c.expected);
    store.seek_equal(2, {"BOB"});
    EXPECT_EQ(current(2), c.expected);
    store.rollback_work();
    outside.execute("UPDATE People SET Note = '2' WHERE Name = 'BOB'");
  }
}

// A position found before a unit began, or kept after it ended, is read afresh: another
// program may have changed the record in between.
TEST_F(PeopleReads, PositionsFromOutsideTheUnitAreReadAfresh) {
  store.seek_equal(1, {"ANN"});
  outside.execute("UPDATE People SET Note = '1a' WHERE Name = 'ANN'");
  store.begin_work();
  EXPECT_EQ(current(), person("ANN", "CA", "1a"));

  store.seek_equal(1, {"ZED"});
  store.commit_work();
  outside.execute("UPDATE People SET Note = '4a' WHERE Name = 'ZED'");
  EXPECT_EQ(current(), person("ZED", "TX", "4a"));
}

// Values another program wrote (too long, numbers, missing, not UTF-8) read the same inside a
// unit as outside it.
TEST_F(PeopleReads, ForeignValuesReadTheSameInsideAUnit) {
  outside.execute(
      "INSERT INTO People (Name, Code, Note) VALUES ('CARLOSX', 12, NULL), "
      "('DON', 'NYC1', CAST(x'C3A9FF41' AS TEXT)), ('Ed', '', 'N\xC3\xBA\xC3\xB1\x65z')");
  const auto walk = [&] {
    std::vector<std::string> records;
    for (store.seek_at_or_after(1, {}); !store.at_end(1); store.move_next(1))
      records.push_back(current());
    return records;
  };
  const std::vector<std::string> outside_a_unit = walk();
  ASSERT_EQ(outside_a_unit.size(), 7U);
  EXPECT_EQ(outside_a_unit[2], person("CARLOS", "12", ""));
  EXPECT_EQ(outside_a_unit[3], person("DON", "NYC", "\x82?A"));
  EXPECT_EQ(outside_a_unit[4], person("Ed", "",
                                      "N\xA3\xA4"
                                      "e"));
  store.begin_work();
  EXPECT_EQ(walk(), outside_a_unit);
  store.commit_work();
}

// Walking an index while updating each record's key of another index, inside one unit: every
// record is met once and reads back as written. Then a key of the walked index.
TEST_F(PeopleReads, WalkWithUpdatesInsideAUnit) {
  store.create_index(1, "ByCode", false, {"Code"});
  store.begin_work();
  std::vector<std::string> seen;
  for (store.seek_at_or_after(1, {}); !store.at_end(1); store.move_next(1)) {
    const std::string record = current();
    seen.push_back(std::string(trim_right(record.substr(0, 6))));
    store.update(1, record.substr(0, 6) + "ZZ " + record.substr(9));
    EXPECT_EQ(current(), record.substr(0, 6) + "ZZ " + record.substr(9));
  }
  store.commit_work();
  EXPECT_EQ(seen, (std::vector<std::string>{"ANN", "BOB", "Ni\xA4o", "ZED"}));
  store.set_current_index(1, "ByCode");
  store.seek_equal(1, {"ZZ"});
  int count = 0;
  for (; !store.at_end(1); store.move_next(1)) ++count;
  EXPECT_EQ(count, 4);

  // A key of the walked index: the record stays current at its new place.
  store.set_current_index(1, "ByName");
  store.begin_work();
  store.seek_equal(1, {"ANN"});
  store.update(1, person("ZOE", "CA", "1z"));
  EXPECT_EQ(current(), person("ZOE", "CA", "1z"));
  store.move_next(1);
  EXPECT_TRUE(store.at_end(1));
  store.seek_at_or_after(1, {"Z"});
  EXPECT_EQ(current(), person("ZED", "ZZ", "4"));
  store.move_next(1);
  EXPECT_EQ(current(), person("ZOE", "CA", "1z"));
  store.commit_work();
}

}  // namespace
}  // namespace kav
