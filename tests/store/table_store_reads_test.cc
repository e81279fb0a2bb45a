// Records read with their position inside a unit of work: what retrieve gives must always be
// what the file holds, whatever was written, committed or undone since the position was found.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "store/file_statement.h"
#include "store/sqlite_handle.h"
#include "store/table_store.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

using namespace kav::store;
namespace {

using kav::test::TempDir;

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

// How a walk starts: the seek and its key values.
struct WalkStart {
  const char* what;
  bool equal;
  std::vector<std::string> keys;
};

const WalkStart kWholeIndex{"whole index", false, {}};

// People with several records of one name in a two-column index, so that a walk passes
// records of equal keys and moves from key to key; open as numbers 1 and 2, and a table of
// another file as number 3.
struct WalkedPeople {
  WalkedPeople() {
    store.open_table(path, "People", 1, kPeople);
    for (const auto& record :
         {person("ANN", "CA", "1"), person("BOB", "NY", "2"), person("Ni\xA4o", "MX", "3"),
          person("ZED", "TX", "4"), person("BOB", "TX", "5"), person("BOB", "NY", "6"),
          person("bob", "NY", "7"), person("BOB", "AK", "8")})
      store.insert(1, record);
    store.create_index(1, "ByName", false, {"Name"});
    store.create_index(1, "ByNameCode", false, {"Name", "Code"});
    store.open_table(path, "People", 2, kPeople);
    for (int number : {1, 2}) store.set_current_index(number, "ByNameCode");
    store.open_table(dir.file("O.DBZ"), "People", 3, kPeople);
  }

  std::string current(int number = 1) {
    std::string record(kPeopleSize, '\0');
    store.retrieve(number, record);
    return record;
  }

  void seek(int number, const WalkStart& start) {
    if (start.equal)
      store.seek_equal(number, start.keys);
    else
      store.seek_at_or_after(number, start.keys);
  }

  // The records met from the start, with `step(n)` run at the n-th record before moving on.
  std::vector<std::string> walk(
      const WalkStart& start, const std::function<void(std::size_t)>& step = [](std::size_t) {}) {
    std::vector<std::string> records;
    for (seek(1, start); !store.at_end(1); store.move_next(1)) {
      records.push_back(current());
      step(records.size());
    }
    return records;
  }

  TempDir dir;
  std::string path = dir.file("T.DBZ");
  TableStore store;
};

// Inside a unit moving on steps one open search; outside it every move searches afresh. Both
// meet the same records in the same order, from every kind of start.
TEST(PeopleWalks, WalkInsideAUnitMeetsWhatAWalkOutsideMeets) {
  const WalkStart starts[] = {
      kWholeIndex,
      {"at or after B", false, {"B"}},
      {"equal to BOB", true, {"BOB"}},
      {"at or after BOB, TX", false, {"BOB", "TX"}},
      {"after the last", false, {"ZZZ"}},
  };
  WalkedPeople people;
  for (const auto& start : starts) {
    SCOPED_TRACE(start.what);
    const auto outside_a_unit = people.walk(start);
    people.store.begin_work();
    EXPECT_EQ(people.walk(start), outside_a_unit);
    people.store.commit_work();
  }
  const auto all = people.walk(kWholeIndex);
  ASSERT_EQ(all.size(), 8U);
  EXPECT_EQ(all[1], person("BOB", "AK", "8"));
}

// Two numbers on one table walk side by side inside a unit, and a seek in the middle of a
// walk starts it again from the new position.
TEST(PeopleWalks, WalksOfTwoNumbersAndSeeksInTheMiddle) {
  WalkedPeople people;
  TableStore& store = people.store;
  const auto all = people.walk(kWholeIndex);
  store.begin_work();
  std::vector<std::string> first, second;
  store.seek_at_or_after(1, {});
  store.seek_at_or_after(2, {});
  for (; !store.at_end(1) && !store.at_end(2); store.move_next(1), store.move_next(2)) {
    first.push_back(people.current(1));
    second.push_back(people.current(2));
  }
  EXPECT_EQ(first, all);
  EXPECT_EQ(second, all);

  const auto restarted = people.walk(kWholeIndex, [&](std::size_t n) {
    if (n == 5) store.seek_equal(1, {"ANN"});
  });
  store.commit_work();
  ASSERT_EQ(restarted.size(), 12U);
  // The seek's record is current when the step ends; moving on leaves it.
  EXPECT_EQ(std::vector<std::string>(restarted.begin() + 5, restarted.end()),
            std::vector<std::string>(all.begin() + 1, all.end()));
}

// A write to the walked file ends the open search; the walk goes on from the current record as
// a walk outside a unit does, meeting what the write put after it and not what it put before.
// A write to another file leaves the search open.
TEST(PeopleWalks, WritesDuringAWalkInsideAUnit) {
  const struct {
    const char* what;
    std::function<void(TableStore&)> write;  // at the second record, BOB AK 8
    std::string record;                      // met by the rest of the walk or not
    bool met;
  } cases[] = {
      {"insert after the position",
       [](TableStore& store) { store.insert(1, person("BOB", "MA", "9")); },
       person("BOB", "MA", "9"), true},
      {"insert before the position",
       [](TableStore& store) { store.insert(1, person("AL", "CA", "9")); }, person("AL", "CA", "9"),
       false},
      {"update of a field outside the key",
       [](TableStore& store) { store.update(1, person("BOB", "AK", "8u")); },
       person("BOB", "AK", "8u"), false},
      {"update moving the record on",
       [](TableStore& store) { store.update(1, person("BOB", "OH", "8o")); },
       person("BOB", "NY", "6"), false},
      {"update through the other number",
       [](TableStore& store) {
         store.seek_equal(2, {"ZED"});
         store.update(2, person("ZED", "TX", "4z"));
       },
       person("ZED", "TX", "4z"), true},
      {"new index", [](TableStore& store) { store.create_index(1, "ByNote", false, {"Note"}); },
       person("ZED", "TX", "4"), true},
      {"index dropped", [](TableStore& store) { store.delete_index(1, "ByName"); },
       person("ZED", "TX", "4"), true},
      {"insert into another file",
       [](TableStore& store) { store.insert(3, person("AL", "CA", "9")); },
       person("ZED", "TX", "4"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WalkedPeople inside;
    inside.store.begin_work();
    const auto walked = inside.walk(kWholeIndex, [&](std::size_t n) {
      if (n == 2) c.write(inside.store);
    });
    inside.store.commit_work();

    WalkedPeople reference;
    const auto fresh = reference.walk(kWholeIndex, [&](std::size_t n) {
      if (n == 2) c.write(reference.store);
    });
    EXPECT_EQ(walked, fresh);
    ASSERT_GE(walked.size(), 2U);
    EXPECT_EQ(walked[1], person("BOB", "AK", "8"));
    EXPECT_EQ(std::count(walked.begin() + 2, walked.end(), c.record), c.met ? 1 : 0);
  }
}

// Within a unit an update writes the fields that differ from the record as read; a record
// changed through another number since is written whole, as the caller gave it.
TEST(PeopleWalks, UpdatesInsideAUnitWriteTheWholeRecordAsGiven) {
  WalkedPeople people;
  TableStore& store = people.store;
  Connection outside(people.path);
  const auto stored = [&] {
    Query query(outside,
                "SELECT Name || '|' || Code || '|' || Note FROM People WHERE Note "
                "GLOB '2*'");
    EXPECT_TRUE(query.next_row());
    return std::string(query.text(0));
  };
  store.set_current_index(1, "ByName");
  store.set_current_index(2, "ByName");
  store.begin_work();
  store.seek_equal(1, {"BOB"});
  ASSERT_EQ(people.current(), person("BOB", "NY", "2"));
  store.update(1, person("BOB", "NY", "2a"));
  store.update(1, person("BOB", "NJ", "2a"));
  store.update(1, person("BOB", "NJ", "2a"));
  EXPECT_EQ(people.current(), person("BOB", "NJ", "2a"));
  // Number 1 read NJ; number 2 writes WA; number 1's record with NJ must still store NJ.
  store.seek_equal(1, {"BOB"});
  ASSERT_EQ(people.current(), person("BOB", "NJ", "2a"));
  store.seek_equal(2, {"BOB"});
  store.update(2, person("BOB", "WA", "2b"));
  store.update(1, person("BOB", "NJ", "2c"));
  store.commit_work();
  EXPECT_EQ(stored(), "BOB|NJ|2c");
  store.seek_equal(1, {"BOB"});
  EXPECT_EQ(people.current(), person("BOB", "NJ", "2c"));
}

// A statement of the caller's own writes another table of the file (as the rate journal does):
// the record read stays as stored, and the update writes only the field that differs.
TEST(PeopleWalks, AStatementOnAnotherTableKeepsTheRecordAsRead) {
  WalkedPeople people;
  TableStore& store = people.store;
  {
    Connection outside(people.path);
    outside.execute("CREATE TABLE Log (what TEXT)");
    outside.execute(
        "CREATE TRIGGER NameOrCodeWritten AFTER UPDATE OF Name, Code ON People "
        "BEGIN INSERT INTO Log VALUES ('key'); END");
  }
  store.set_current_index(1, "ByName");
  store.begin_work();
  store.seek_equal(1, {"BOB"});
  ASSERT_EQ(people.current(), person("BOB", "NY", "2"));
  {
    FileStatement journal(store, 1, "INSERT INTO Log VALUES ('journal')");
    journal.next_row();
  }
  store.update(1, person("BOB", "NY", "2z"));
  store.commit_work();
  Connection outside(people.path);
  Query log(outside, "SELECT group_concat(what) FROM Log");
  ASSERT_TRUE(log.next_row());
  EXPECT_EQ(log.text(0), "journal");
  EXPECT_EQ(people.current(), person("BOB", "NY", "2z"));
}

}  // namespace
}  // namespace kav::test
