/*
 * Runs a TableStore against real files in temporary directories and checks what it returns, what
 * reaches the file and which message a refused step gives. Records go in as fixed-width text and
 * come back through retrieve, while a second connection, Outside, reads, locks or rewrites the
 * same file behind the store. Reading by key needs an order of calls: open_table, create_index,
 * set_current_index, a seek, and only then retrieve, update or move_next. Steps taken out of that
 * order raise a Failure, which failure_of turns into text so that tables of cases can compare it.
 * PeopleTable supplies one open table, and PeopleSeeks adds nine records and a two-column index
 * whose order the seek and walk tests rely on.
 */
#include "store/table_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "store/file_statement.h"
#include "store/sqlite_handle.h"
#include "store/store_names.h"
#include "store/store_queries.h"
#include "tests/harness/lock_wait.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

using namespace kav::store;
namespace {

using kav::test::TempDir;

// The Note field of a People record, without its blanks.
std::string note_of(const std::string& record) {
  // Name takes 6 bytes and Code 3, so Note starts at byte 9. A record shorter than 9 bytes would
  // make substr throw.
  return std::string(trim_right(std::string_view(record).substr(9)));
}

// Only a Failure is turned into text; an exception of another type passes through and fails the
// test. The text for success is fixed because case tables use it as an expected value beside the
// real messages.
std::string failure_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "(no failure)";
}

// Another program's connection to a file, for looking behind the store.
struct Outside {
  // With the default of 0 milliseconds SQLite does not wait for a lock, so a test that expects a
  // locked file gets its answer at once.
  explicit Outside(const std::string& path, int busy_ms = 0) : connection(path) {
    sqlite3_busy_timeout(connection.get(), busy_ms);
  }
  // The table name is quoted because it is joined into the SQL text; a name cannot be bound as a
  // parameter.
  std::int64_t count(const std::string& table) {
    Query query(connection, "SELECT count(*) FROM " + quote_name(table));
    query.next_row();
    return query.integer(0);
  }
  Connection connection;
};

// A People table in a fresh directory, open as table 1.
class PeopleTable : public ::testing::Test {
 protected:
  PeopleTable() { store.open_table(path, "People", 1, kPeople); }

  // The key order of the arguments is that of the columns, and number picks the open table, so the
  // same helper can write through a second table number.
  void add(std::string_view name, std::string_view code, std::string_view note, int number = 1) {
    const std::string record = person(name, code, note);
    store.insert(number, record);
  }
  // The buffer already has the full record size when it is handed over, since retrieve fills it in
  // place.
  std::string current(int number = 1) {
    std::string record(kPeopleSize, '\0');
    store.retrieve(number, record);
    return record;
  }
  // The notes from the current record to the end of the index.
  std::vector<std::string> walk(int number = 1) {
    // The walk starts at the current record, so a seek has to come first. It leaves the table
    // number at the end: a second call without a new seek returns an empty list.
    std::vector<std::string> notes;
    while (!store.at_end(number)) {
      notes.push_back(note_of(current(number)));
      store.move_next(number);
    }
    return notes;
  }

  // Declaration order matters here: path is computed from dir, and since members are destroyed in
  // reverse, the store goes before the directory that holds its file.
  TempDir dir;
  std::string path = dir.file("T.DBZ");
  TableStore store;
};

TEST(StoreNames, NameRule) {
  // A valid name has 1 to 30 characters, begins with a letter and goes on with letters, digits or
  // underscores. Lengths 30 and 31 stand on either side of the limit, and the byte A4 is refused
  // although it is a letter in code page 850.
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"A", true},
      {"KAVinfo", true},
      {"Zip_Code_2", true},
      {"z9", true},
      {std::string(30, 'N'), true},
      {"", false},
      {std::string(31, 'N'), false},
      {"9Zip", false},
      {"_Zip", false},
      {"Zip Code", false},
      {"Zip-Code", false},
      {"Zip.Code", false},
      {"Zip\"", false},
      {"Ni\xA4o", false},
      {"Zip;DROP", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_name(c.name), c.valid) << c.name;
    // The check that throws and the check that returns a bool must agree on each name, so both run
    // on the same case.
    EXPECT_EQ(failure_of([&] { check_name(c.name); }), c.valid ? "(no failure)" : "Invalid name")
        << c.name;
  }
  EXPECT_TRUE(same_name("KAVinfo", "KAVInfo"));
  EXPECT_TRUE(same_name("zipcode", "ZIPCODE"));
  // A common beginning is not enough: the names must have the same length as well as the same
  // letters.
  EXPECT_FALSE(same_name("Zip", "ZipCode"));
}

TEST_F(PeopleTable, BadNamesAreRefusedEverywhere) {
  store.create_index(1, "ByName", false, {"Name"});
  for (const std::string& bad :
       std::vector<std::string>{"", "1st", "By Name", "By-Name", std::string(31, 'X')}) {
    SCOPED_TRACE(bad);
    // A new store in each round keeps table numbers 1 and 2 free, so the refusal can come only
    // from the name and not from a number already in use.
    TableStore other;
    EXPECT_EQ(failure_of([&] { other.open_table(dir.file("U.DBZ"), bad, 1, kPeople); }),
              "Invalid name");
    // The bad name stands second, behind a good one, so a check of the first column alone would
    // not pass.
    const Column bad_columns[] = {{"Name", 6}, {bad, 3}};
    EXPECT_EQ(failure_of([&] { other.open_table(dir.file("U.DBZ"), "U", 2, bad_columns); }),
              "Invalid name");
    EXPECT_EQ(failure_of([&] { store.create_index(1, bad, false, {"Name"}); }), "Invalid name");
    // A malformed column name is reported as such, before it is looked up; a well-formed name that
    // the table lacks gives "Invalid column" instead.
    EXPECT_EQ(failure_of([&] { store.create_index(1, "Other", false, {bad}); }), "Invalid name");
    EXPECT_EQ(failure_of([&] { store.set_current_index(1, bad); }), "Invalid name");
    EXPECT_EQ(failure_of([&] { store.delete_index(1, bad); }), "Invalid name");
    // Asking for an index is the exception among these calls: a bad name gives false and no
    // failure.
    EXPECT_FALSE(store.has_index(1, bad));
  }
  // The refused calls, deletes among them, must have left the existing index alone.
  EXPECT_TRUE(store.has_index(1, "ByName"));
}

TEST_F(PeopleTable, CreatesFileAndTableWithTextColumnsOfTheWidths) {
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  Outside outside(path);
  Query query(outside.connection, "SELECT name, type FROM pragma_table_info('People')");
  std::vector<std::string> columns;
  while (query.next_row())
    columns.push_back(std::string(query.text(0)) + " " + std::string(query.text(1)));
  EXPECT_EQ(columns, (std::vector<std::string>{"Name CHAR(6)", "Code CHAR(3)", "Note CHAR(4)"}));
}

TEST_F(PeopleTable, StoresUtf8WithoutTrailingBlanksAndReadsBackBlankFilled) {
  store.create_index(1, "ByName", false, {"Name"});
  // The literal is split after A4 because a hex escape takes as many hex digits as follow, and the
  // letter a is one.
  const std::string record = person(
      "Do\xA4"
      "a",
      "ab", "");
  store.insert(1, record);
  {
    Outside outside(path);
    Query query(outside.connection, "SELECT Name, Code, Note, typeof(Note) FROM People");
    ASSERT_TRUE(query.next_row());
    EXPECT_EQ(query.text(0), "Doña");
    EXPECT_EQ(query.text(1), "ab");
    // A blank field is stored as an empty text and not as NULL, which the typeof column confirms.
    EXPECT_EQ(query.text(2), "");
    EXPECT_EQ(query.text(3), "text");
  }
  store.set_current_index(1, "ByName");
  // A5 is the capital of A4 in code page 850, so the key matches the stored name only if case is
  // ignored for accented letters too. The record still comes back with the case it was stored in.
  store.seek_equal(1, {"DO\xA5"
                       "A"});
  ASSERT_FALSE(store.at_end(1));
  EXPECT_EQ(current(), record);
}

// The rows of a People table as stored, in row id order.
std::vector<std::string> stored_rows(const std::string& path) {
  // The row id leads each entry, so comparing two lists also compares the ids. The first record of
  // the insert test below reads 1|Peñ0|C0| with an empty note.
  Outside outside(path);
  Query query(outside.connection, "SELECT rowid, Name, Code, Note FROM People ORDER BY rowid");
  std::vector<std::string> rows;
  while (query.next_row()) {
    rows.push_back(std::to_string(query.integer(0)) + "|" + std::string(query.text(1)) + "|" +
                   std::string(query.text(2)) + "|" + std::string(query.text(3)));
  }
  return rows;
}

// Records laid end to end go in as the same records inserted one by one: the same rows with the
// same row ids, by statements of up to 256 records, with fields that need converting in any
// record.
TEST(TableStoreInsert, RecordsLaidEndToEndAreStoredAsOneByOne) {
  // The counts sit on and beside 16 and 256, where a split into groups could lose or repeat a
  // record. Zero is an empty string of records, and 600 does not divide evenly into groups of 256.
  for (const int count : {0, 1, 15, 16, 17, 40, 255, 256, 257, 600}) {
    SCOPED_TRACE(count);
    TempDir dir;
    std::string records;
    TableStore one_by_one;
    one_by_one.open_table(dir.file("ONE.DBZ"), "People", 1, kPeople);
    for (int i = 0; i < count; ++i) {
      // The periods 3, 5 and 7 differ so that converted names, empty notes and codes fall together
      // in changing combinations. Three letters and up to three digits just fill the six
      // characters of Name.
      const std::string record =
          person((i % 3 == 0 ? "Pe\xA4" : "Pe") + std::to_string(i), "C" + std::to_string(i % 7),
                 i % 5 == 0 ? "" : "n\x82" + std::to_string(i));
      one_by_one.insert(1, record);
      records += record;
    }
    one_by_one.close();
    TableStore together;
    together.open_table(dir.file("ALL.DBZ"), "People", 1, kPeople);
    together.insert_records(1, records);
    together.close();
    const auto expected = stored_rows(dir.file("ONE.DBZ"));
    EXPECT_EQ(expected.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(stored_rows(dir.file("ALL.DBZ")), expected);
  }
}

TEST_F(PeopleTable, RecordsNotWholeAreRefused) {
  // One whole record of 13 bytes and one byte more make 14, which is not a multiple of the record
  // size. The whole call is refused, so even the complete first record is not stored.
  const std::string records = person("A", "", "") + "x";
  EXPECT_EQ(failure_of([&] { store.insert_records(1, records); }),
            "Record size does not match the table");
  EXPECT_EQ(stored_rows(path).size(), 0u);
}

TEST_F(PeopleTable, ForeignValuesAreCutAndMissingValuesReadAsBlanks) {
  store.create_index(1, "ByNote", false, {"Note"});
  {
    Outside outside(path);
    // The table already has an index on kavkey, so this insert works only on a connection that has
    // that function, as Connection does. The name has ten characters for a column of six: María
    // and the blank after it are what fits.
    outside.connection.execute(
        "INSERT INTO People (Name, Code, Note) VALUES ('María José', NULL, 'n')");
  }
  store.set_current_index(1, "ByNote");
  store.seek_equal(1, {"N"});
  ASSERT_FALSE(store.at_end(1));
  EXPECT_EQ(current(), person("Mar\xA1"
                              "a J",
                              "", "n"));
}

TEST(TableStoreOpen, ExistingTablesAreCheckedAgainstTheRecordType) {
  // Column names match in either case and extra columns are accepted, but each column of the
  // layout must be there. Its type must be a text type with no width or at least the layout's
  // width: CHAR(2) is too narrow for Code, CHAR(60) is fine for Name. CHARINT(3) fails because
  // SQLite gives a type containing INT integer affinity, whatever else it contains.
  const struct {
    std::string columns;
    std::string expected;
  } cases[] = {
      {"Name CHAR(6), Code CHAR(3), Note CHAR(4)", "(no failure)"},
      {"NAME char(6), code VARCHAR(3), note NCHAR(4)", "(no failure)"},
      {"Name CHAR(6), Code CHAR(3), Note TEXT", "(no failure)"},
      {"Name CHAR(60), Code CHAR(3), Note CLOB, Extra INTEGER", "(no failure)"},
      {"Name CHAR(6), Code CHAR(3)", "Invalid column"},
      {"Name CHAR(6), Cod CHAR(3), Note CHAR(4)", "Invalid column"},
      {"Name CHAR(6), Code CHAR(2), Note CHAR(4)", "Type mismatch"},
      {"Name CHAR(6), Code INTEGER, Note CHAR(4)", "Type mismatch"},
      {"Name CHAR(6), Code CHARINT(3), Note CHAR(4)", "Type mismatch"},
      {"Name CHAR(6), Code BLOB, Note CHAR(4)", "Type mismatch"},
      {"Name CHAR(6), Code, Note CHAR(4)", "Type mismatch"},
      {"Name CHAR(6), Code REAL, Note CHAR(4)", "Type mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    TempDir dir;
    const std::string path = dir.file("T.DBZ");
    {
      Outside outside(path);
      // The table is made as PEOPLE and opened as People, so each case also depends on table names
      // matching regardless of case.
      outside.connection.execute("CREATE TABLE PEOPLE (" + c.columns + ")");
    }
    TableStore store;
    EXPECT_EQ(failure_of([&] { store.open_table(path, "People", 1, kPeople); }), c.expected);
  }
}

// The generator makes the location table and its indexes in its spelling; the utility opens
// and rebuilds them in its own.
// The open sets each mode's journal, sync and page cache, the safety level outside the read of
// the open: a durable file journals and syncs in full, a read-only one keeps the journal mode
// it has, a scratch file has neither and takes pages of 16 KB.
TEST(TableStoreOpen, EachModeHasItsJournalSyncAndPageCache) {
  // In SQLite's numbers synchronous 2 is FULL and 0 is OFF. A negative cache_size is an amount in
  // KiB and not a count of pages: -16000 with pages of 4096 bytes is 4000 pages, and -2000 with
  // pages of 16384 bytes is 125.
  const struct {
    FileMode mode;
    std::string journal;
    std::int64_t synchronous;
    std::int64_t cache_size;
    std::int64_t page_size;
  } cases[] = {
      {FileMode::Durable, "delete", 2, -16000, 4096},
      {FileMode::ReadOnly, "delete", 2, -16000, 4096},
      {FileMode::Scratch, "off", 0, -2000, 16384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TempDir dir;
    const std::string path = dir.file("T.DBZ");
    // A read-only open needs a file that already holds the table. The unnamed store is destroyed
    // at the end of this statement, so it has let go of the file before the open under test.
    if (c.mode == FileMode::ReadOnly) TableStore().open_table(path, "People", 1, kPeople);
    TableStore store;
    store.open_table(path, "People", 1, kPeople, c.mode);
    // The sync and cache settings belong to a connection and not to the file, so they must be
    // asked through the store's own connection; an Outside would report its own.
    const auto value = [&](FixedSql sql) {
      FileStatement query(store, 1, sql);
      EXPECT_TRUE(query.next_row());
      return query.text(0);
    };
    EXPECT_EQ(value("PRAGMA journal_mode"), c.journal);
    EXPECT_EQ(value("PRAGMA synchronous"), std::to_string(c.synchronous));
    EXPECT_EQ(value("PRAGMA cache_size"), std::to_string(c.cache_size));
    EXPECT_EQ(value("PRAGMA page_size"), std::to_string(c.page_size));
  }
}

TEST(TableStoreNames, TableIndexAndColumnNamesCompareRegardlessOfCase) {
  TempDir dir;
  const std::string path = dir.file("KAV.DBZ");
  {
    TableStore generator;
    generator.open_table(path, "KAVInfo", 1, kLocationLayout);
    auto record = blank_record<LocationRecord>();
    put_text(record.zip_code, "85001");
    put_text(record.state, "AZ");
    put_text(record.city, "Phoenix");
    generator.insert(1, record_bytes(record));
    generator.close();
    generator.open_table(path, "KAVInfo", 1, kLocationLayout);
    // The indexes are made under the generator's spelling of the table and index names, which the
    // rest of the test expects to find again.
    for (const auto& index : generator_index_set())
      generator.create_index(1, index.name, false, index.columns);
    generator.close();
  }
  TableStore utility;
  utility.open_table(path, "KAVinfo", 1, kLocationLayout);
  // An index is found regardless of case, but its name is reported as it was created: setting Zip
  // gives back ZIP here, and after the rebuild below setting ZIP gives back Zip.
  utility.set_current_index(1, "Zip");
  EXPECT_EQ(utility.current_index_name(1), "ZIP");
  utility.set_current_index(1, "state");
  EXPECT_EQ(utility.current_index_name(1), "STATE");
  // Both values differ in case from the stored AZ and Phoenix, so the seek succeeds only through
  // the caseless key.
  utility.seek_equal(1, {"az", "PHOENIX"});
  ASSERT_FALSE(utility.at_end(1));
  for (const auto& index : rebuild_index_set()) {
    if (index.table != TableKind::Location) continue;
    EXPECT_TRUE(utility.has_index(1, index.name)) << index.name;
    utility.delete_index(1, index.name);
    EXPECT_FALSE(utility.has_index(1, index.name)) << index.name;
  }
  // One of the deleted indexes was the current one. Deleting it leaves the table with no current
  // index, reported as an empty name.
  EXPECT_EQ(utility.current_index_name(1), "");
  for (const auto& index : rebuild_index_set()) {
    if (index.table == TableKind::Location)
      utility.create_index(1, index.name, false, index.columns);
  }
  utility.set_current_index(1, "ZIP");
  EXPECT_EQ(utility.current_index_name(1), "Zip");
  utility.close();

  // The schema stays readable in the sqlite3 shell.
  Outside outside(path);
  // The comparison with the name is case-sensitive, so it also shows that the rebuilt index
  // carries the table's stored spelling, KAVInfo, although the utility opened it as KAVinfo. Both
  // key columns go into a single kavkey expression.
  Query query(outside.connection,
              "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = 'KAVInfo.County'");
  ASSERT_TRUE(query.next_row());
  EXPECT_EQ(query.text(0),
            "CREATE INDEX \"KAVInfo.County\" ON \"KAVInfo\" (kavkey(\"County\", \"State\"))");
}

TEST_F(PeopleTable, IndexNamesBelongToTheirTable) {
  // Both tables are in one file, where SQLite allows an index name only once. The same index name
  // can serve both because the stored name begins with the table's name.
  store.open_table(path, "Others", 2, kPeople);
  store.create_index(1, "ByName", false, {"Name"});
  store.create_index(2, "BYNAME", false, {"Code"});
  store.delete_index(1, "byname");
  EXPECT_FALSE(store.has_index(1, "ByName"));
  EXPECT_TRUE(store.has_index(2, "ByName"));
  store.set_current_index(2, "byName");
  EXPECT_EQ(store.current_index_name(2), "BYNAME");
}

class PeopleSeeks : public PeopleTable {
 protected:
  // In the order of NameCode the notes read 1, 5, 3, 7, 2, 4, 6, 8, 9. Case and trailing blanks do
  // not count, so ANN, ann and "Ann " are one name, ordered by Code, and records with fully equal
  // keys follow in the order they were inserted, 1 before 5.
  PeopleSeeks() {
    add("ANN", "CA", "1");
    add("bob", "CA", "2");
    add("Ann ", "NY", "3");
    add("CAROL", "CA", "4");
    add("ann", "CA", "5");
    add("DAVE", "TX", "6");
    add("BARBAR", "TX", "7");
    add("Ni\xA4o", "MX", "8");
    add("NI\xA5O", "MX", "9");
    store.create_index(1, "NameCode", false, {"Name", "Code"});
    store.set_current_index(1, "NameCode");
  }
};

TEST_F(PeopleSeeks, FullAndPartialKeys) {
  // An equal seek compares the whole value of each given column, so AN does not find ANN, but
  // later columns may be left out. A seek at or after goes on to the next larger key: ANN, DE
  // passes the two CA records and lands on NY, note 3, while ANN, ZZ has no ANN left and lands on
  // BARBAR, note 7. With no values both kinds start at the first record.
  const struct {
    bool equal;
    std::vector<std::string> keys;
    std::string note;  // empty: at end
  } cases[] = {
      {true, {"ANN"}, "1"},
      {true, {"ann", "ny"}, "3"},
      {true, {"ANN   ", "CA "}, "1"},
      {true, {"AN"}, ""},
      {true, {"ANNE"}, ""},
      {true, {"ANN", "TX"}, ""},
      {true, {"Barbara"}, "7"},  // cut to the column's 6 characters
      {true, {"barbarella", "TX  Z"}, "7"},
      {true, {"NI\xA4O"}, "8"},
      {true, {}, "1"},
      {false, {}, "1"},
      {false, {"B"}, "7"},
      {false, {"ANN", "DE"}, "3"},
      {false, {"ann", "CA"}, "1"},
      {false, {"ANN", "ZZ"}, "7"},
      {false, {"BOB"}, "2"},
      {false, {"ZED"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + (c.equal ? " equal" : " at or after"));
    if (c.equal)
      store.seek_equal(1, c.keys);
    else
      store.seek_at_or_after(1, c.keys);
    if (c.note.empty()) {
      EXPECT_TRUE(store.at_end(1));
    } else {
      ASSERT_FALSE(store.at_end(1));
      EXPECT_EQ(note_of(current()), c.note);
    }
  }
}

TEST_F(PeopleSeeks, MoveNextFollowsIndexOrderThroughEqualKeysAndStopsAtTheEnd) {
  store.seek_at_or_after(1, {});
  EXPECT_EQ(walk(), (std::vector<std::string>{"1", "5", "3", "7", "2", "4", "6", "8", "9"}));
  EXPECT_TRUE(store.at_end(1));
  // Moving on from the end is harmless and stays at the end, unlike retrieve and update, which
  // fail there.
  store.move_next(1);
  EXPECT_TRUE(store.at_end(1));

  // A run of equal keys, interleaved with others when inserted, comes out in insertion order.
  for (const std::string note : {"a", "b", "c", "d"}) {
    add("same", "XX", note);
    add("OTHER", "XX", "o" + note);
    add("Same  ", "xx", note + note);
  }
  // SAME is larger than the other names, OTHER and NIÑO included, so the walk to the end of the
  // index holds just this run.
  store.seek_equal(1, {"SAME"});
  EXPECT_EQ(walk(), (std::vector<std::string>{"a", "aa", "b", "bb", "c", "cc", "d", "dd"}));
}

TEST_F(PeopleSeeks, InsertKeepsThePositionOfAnotherIndex) {
  store.create_index(1, "ByCode", false, {"Code"});
  store.set_current_index(1, "ByCode");
  store.seek_equal(1, {"MX"});
  ASSERT_EQ(note_of(current()), "8");
  // In ByCode the position is the first MX record. AA sorts before it, so x is not met; y joins
  // the MX run after 9, and z follows 3 under NY.
  add("ZOE", "AA", "x");  // before the position in ByCode
  add("ZOE", "MX", "y");  // in the current run, after it
  add("ABE", "NY", "z");  // after the position
  EXPECT_EQ(note_of(current()), "8");
  EXPECT_EQ(walk(), (std::vector<std::string>{"8", "9", "y", "3", "z", "6", "7"}));
}

TEST_F(PeopleSeeks, UpdateRewritesTheCurrentRecord) {
  // A field outside the key: the walk goes on.
  store.seek_equal(1, {"BOB"});
  store.update(1, person("bob", "CA", "2x"));
  EXPECT_EQ(current(), person("bob", "CA", "2x"));
  store.move_next(1);
  EXPECT_EQ(note_of(current()), "4");

  // A key of the current index: the record stays current at its new place.
  store.seek_equal(1, {"ANN", "CA"});
  // The position moves with the record. MIKE sorts after DAVE, so the walk goes on with the two
  // NIÑO records and skips those between ANN and MIKE.
  store.update(1, person("MIKE", "CA", "1m"));
  EXPECT_EQ(current(), person("MIKE", "CA", "1m"));
  EXPECT_EQ(walk(), (std::vector<std::string>{"1m", "8", "9"}));

  // A key of another index while walking this one.
  store.create_index(1, "ByCode", false, {"Code"});
  store.set_current_index(1, "ByCode");
  store.seek_equal(1, {"CA"});
  std::vector<std::string> notes;
  while (!store.at_end(1)) {
    const std::string record = current();
    notes.push_back(note_of(record));
    // The update changes Name only, which ByCode does not contain, so the walked index keeps its
    // order and each record is met once. Five characters of the old name are kept to make room for
    // the added A: BARBAR becomes ABARBA.
    store.update(1, person("A" + std::string(trim_right(record.substr(0, 5))), record.substr(6, 3),
                           record.substr(9)));
    store.move_next(1);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"1m", "2x", "4", "5", "8", "9", "3", "6", "7"}));
  store.set_current_index(1, "NameCode");
  store.seek_equal(1, {"AMIKE"});
  EXPECT_EQ(note_of(current()), "1m");
}

TEST(TableStoreFailures, EveryMessage) {
  // A step may make several calls, but only its last one is meant to fail. The text of a failure
  // in an earlier call would not match the expected message.
  const struct {
    std::string what;
    std::function<void(TableStore&, const TempDir&)> step;
    std::string message;
  } cases[] = {
      {"seek equal without index", [](TableStore& s, const TempDir&) { s.seek_equal(1, {"A"}); },
       "Invalid operation on NULL index"},
      {"seek at or after without index",
       [](TableStore& s, const TempDir&) { s.seek_at_or_after(1, {}); },
       "Invalid operation on NULL index"},
      {"move next without index", [](TableStore& s, const TempDir&) { s.move_next(1); },
       "Invalid operation on NULL index"},
      {"seek after the index was deleted",
       [](TableStore& s, const TempDir&) {
         s.set_current_index(1, "ByName");
         // The index is current when it is deleted, and under another spelling, so the seek that
         // follows finds no index to work with.
         s.delete_index(1, "BYNAME");
         s.seek_equal(1, {"A"});
       },
       "Invalid operation on NULL index"},
      {"retrieve at end",
       [](TableStore& s, const TempDir&) {
         s.set_current_index(1, "ByName");
         s.seek_equal(1, {"NOBODY"});
         std::string record(kPeopleSize, ' ');
         s.retrieve(1, record);
       },
       "No current record"},
      {"update at end",
       [](TableStore& s, const TempDir&) {
         s.set_current_index(1, "ByName");
         // The only record is ANN, so a seek at or after ZZZ ends past the last record.
         s.seek_at_or_after(1, {"ZZZ"});
         s.update(1, person("A", "B", "C"));
       },
       "No current record"},
      {"retrieve before any seek",
       [](TableStore& s, const TempDir&) {
         std::string record(kPeopleSize, ' ');
         s.retrieve(1, record);
       },
       "No current record"},
      {"set a missing index", [](TableStore& s, const TempDir&) { s.set_current_index(1, "Nope"); },
       "Index not found"},
      {"delete a missing index", [](TableStore& s, const TempDir&) { s.delete_index(1, "Nope"); },
       "Index not found"},
      {"index on a missing column",
       [](TableStore& s, const TempDir&) {
         s.create_index(1, "X", false, {"Name", "Age"});
       },
       "Invalid column"},
      {"index twice",
       [](TableStore& s, const TempDir&) { s.create_index(1, "byname", false, {"Code"}); },
       "Index already exists"},
      {"index without columns",
       [](TableStore& s, const TempDir&) { s.create_index(1, "X", false, {}); },
       "Index without key columns"},
      {"duplicate in a unique index",
       [](TableStore& s, const TempDir&) {
         s.create_index(1, "Unique", true, {"Code"});
         s.insert(1, person("A", "U", ""));
         // Unique means unique by key and not by bytes: "u  " and "U" differ in case and trailing
         // blanks and still collide.
         s.insert(1, person("B", "u  ", ""));
       },
       "Duplicate key in a unique index"},
      {"too many key values",
       [](TableStore& s, const TempDir&) {
         s.set_current_index(1, "ByName");
         // ByName has a single key column, so the second value has nothing to be compared with.
         s.seek_equal(1, {"A", "B"});
       },
       "More key values than key columns"},
      {"wrong record size",
       [](TableStore& s, const TempDir&) { s.insert(1, std::string(kPeopleSize + 1, ' ')); },
       "Record size does not match the table"},
      {"number already open",
       [](TableStore& s, const TempDir& d) { s.open_table(d.file("U.DBZ"), "U", 1, kPeople); },
       "Table number 1 is already open"},
      {"number not open", [](TableStore& s, const TempDir&) { s.at_end(2); },
       "Table number 2 is not open"},
      {"file in a missing directory",
       [](TableStore& s, const TempDir& d) {
         s.open_table(d.file("missing/U.DBZ"), "U", 2, kPeople);
       },
       "Path/File access error"},
      {"file that is a directory",
       [](TableStore& s, const TempDir& d) {
         std::filesystem::create_directory(d.file("U.DBZ"));
         s.open_table(d.file("U.DBZ"), "U", 2, kPeople);
       },
       "Path/File access error"},
      {"unit of work twice",
       [](TableStore& s, const TempDir&) {
         s.begin_work();
         s.begin_work();
       },
       "A unit of work is already open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh file with one record and the index ByName. Creating an index does not
    // make it current, which is why the first cases fail without any preparation.
    TempDir dir;
    TableStore store;
    store.open_table(dir.file("T.DBZ"), "People", 1, kPeople);
    store.insert(1, person("ANN", "CA", "1"));
    store.create_index(1, "ByName", false, {"Name"});
    EXPECT_EQ(failure_of([&] { c.step(store, dir); }), c.message);
  }
}

TEST(TableStoreFailures, SqliteResultCodesGetTheStoreMessages) {
  // Extended codes such as SQLITE_IOERR_WRITE get the message of their primary code. A unique
  // constraint has a message of its own, while other constraints fall through to the general one
  // with SQLite's text for the code.
  const struct {
    int code;
    std::string message;
  } cases[] = {
      {SQLITE_CORRUPT, "Database needs repair"},
      {SQLITE_NOTADB, "Database needs repair"},
      {SQLITE_FULL, "Disk full"},
      {SQLITE_READONLY, "Path/File access error"},
      {SQLITE_READONLY_DBMOVED, "Path/File access error"},
      {SQLITE_CANTOPEN, "Path/File access error"},
      {SQLITE_PERM, "Path/File access error"},
      {SQLITE_BUSY, "Database file is locked by another program"},
      {SQLITE_LOCKED, "Database file is locked by another program"},
      {SQLITE_IOERR_WRITE, "Device I/O error"},
      {SQLITE_CONSTRAINT_UNIQUE, "Duplicate key in a unique index"},
      {SQLITE_CONSTRAINT_NOTNULL, "Database error: constraint failed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sqlite_failure_message(c.code, nullptr), c.message) << c.code;
}

std::string read_bytes(const std::string& path) {
  return kav::test::read_file(path);
}

TEST(TableStoreDamage, RandomBytesNeedRepairAndStayAsTheyWere) {
  TempDir dir;
  const std::string path = dir.file("TAX.DBZ");
  // A fixed seed makes the same bytes on each run, so the outcome does not vary.
  std::mt19937 random(850);
  std::string bytes(8192, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  kav::test::write_file(path, bytes);
  // The time is taken before the open, so that even a write of identical bytes would show.
  const auto before = std::filesystem::last_write_time(path);
  TableStore store;
  EXPECT_EQ(failure_of([&] { store.open_table(path, "TAXinfo", 2, kTaxLayout); }),
            "Database needs repair");
  store.close();
  EXPECT_EQ(read_bytes(path), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  // One entry in the directory means that the failed open left no journal or other file beside the
  // damaged one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TableStoreDamage, DamagedPagesNeedRepair) {
  TempDir dir;
  const std::string path = dir.file("T.DBZ");
  {
    TableStore store;
    store.open_table(path, "People", 1, kPeople);
    store.create_index(1, "ByName", false, {"Name"});
    // One unit makes the 500 inserts a single commit; outside a unit each would commit and sync by
    // itself.
    store.begin_work();
    for (int i = 0; i < 500; ++i) store.insert(1, person("P" + std::to_string(i), "C", "N"));
    store.commit_work();
  }
  std::string bytes = read_bytes(path);
  ASSERT_GT(bytes.size(), 8192u);
  std::mt19937 random(7);
  // The first page of 4096 bytes stays whole, so the file header still looks like a database and
  // the damage begins with the pages after it.
  for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
  kav::test::write_file(path, bytes);
  TableStore store;
  // The open, the seek and the walk all stand in one step because it does not matter which of them
  // reaches a damaged page first; the message must be the same.
  EXPECT_EQ(failure_of([&] {
              store.open_table(path, "People", 1, kPeople);
              store.set_current_index(1, "ByName");
              store.seek_at_or_after(1, {});
              std::string record(kPeopleSize, ' ');
              while (!store.at_end(1)) {
                store.retrieve(1, record);
                store.move_next(1);
              }
            }),
            "Database needs repair");
}

TEST_F(PeopleTable, LockedFileIsReportedAfterWaiting) {
  // The short wait keeps the test quick, since the insert below must use up the whole timeout
  // before it fails.
  TableStore waiting(kav::store::ConnectionOptions{.busy_timeout = kav::test::kShortLockWait});
  waiting.open_table(path, "People", 2, kPeople);
  Outside outside(path);
  outside.connection.execute("BEGIN EXCLUSIVE");
  EXPECT_EQ(failure_of([&] { waiting.insert(2, person("A", "B", "C")); }),
            "Database file is locked by another program");
  outside.connection.execute("ROLLBACK");
  // The same store succeeds once the lock is gone, and the count of 1 shows that the refused
  // insert left nothing behind.
  waiting.insert(2, person("A", "B", "C"));
  EXPECT_EQ(outside.count("People"), 1);
}

// Between calls the store holds no statement and no lock, and keeps no data: another program
// can lock and rewrite the file, and the store then sees what it wrote.
TEST_F(PeopleTable, AnotherProgramMayRewriteTheFileBetweenCalls) {
  for (int i = 0; i < 20; ++i) add("P" + std::to_string(i), "C", std::to_string(i));
  store.create_index(1, "ByName", false, {"Name"});
  store.set_current_index(1, "ByName");
  store.seek_equal(1, {"P1"});
  ASSERT_FALSE(store.at_end(1));

  Outside outside(path);
  outside.connection.execute("BEGIN EXCLUSIVE");
  // The notes are text, so the cast is needed to compare them as numbers; as text '10' would sort
  // before '3' and stay. Only P0 to P3 remain.
  outside.connection.execute("DELETE FROM People WHERE CAST(Note AS INTEGER) > 3");
  outside.connection.execute("INSERT INTO People (Name, Code, Note) VALUES ('P1A', 'C', 'new')");
  outside.connection.execute("COMMIT");
  outside.connection.execute("VACUUM");

  // The store holds P1 as its position. In the rewritten file P1A is the next key, then P2 and P3,
  // so the move has to search the file again to meet the new record.
  store.move_next(1);
  EXPECT_EQ(walk(), (std::vector<std::string>{"new", "2", "3"}));
}

TEST(TableStoreWork, UnitsOfWork) {
  TempDir dir;
  const std::string first = dir.file("T.DBZ");
  const std::string second = dir.file("U.DBZ");
  TableStore store;
  store.open_table(first, "People", 1, kPeople);
  Outside outside_first(first);

  store.insert(1, person("A", "", "1"));
  EXPECT_EQ(outside_first.count("People"), 1) << "outside a unit each write commits";

  store.begin_work();
  store.insert(1, person("B", "", "2"));
  store.open_table(second, "Others", 2, kPeople);  // joins the open unit
  store.insert(2, person("C", "", "3"));
  Outside outside_second(second);
  // Another connection still counts 1: the unit's insert is not visible before its commit.
  EXPECT_EQ(outside_first.count("People"), 1);
  // BEGIN IMMEDIATE asks for the write lock, which the unit holds on both files, including the one
  // opened after the unit began.
  EXPECT_EQ(failure_of([&] { outside_first.connection.execute("BEGIN IMMEDIATE"); }),
            "Database file is locked by another program");
  EXPECT_EQ(failure_of([&] { outside_second.connection.execute("BEGIN IMMEDIATE"); }),
            "Database file is locked by another program");
  store.commit_work();
  EXPECT_EQ(outside_first.count("People"), 2);
  EXPECT_EQ(outside_second.count("Others"), 1);

  store.begin_work();
  store.insert(1, person("D", "", "4"));
  store.insert(2, person("E", "", "5"));
  store.rollback_work();
  EXPECT_EQ(outside_first.count("People"), 2);
  EXPECT_EQ(outside_second.count("Others"), 1);
  store.create_index(1, "ByName", false, {"Name"});
  store.set_current_index(1, "ByName");
  // The index is made after the rollback, so it is built from what the file holds, and D must not
  // be in it.
  store.seek_equal(1, {"D"});
  EXPECT_TRUE(store.at_end(1));

  store.begin_work();
  store.insert(1, person("F", "", "6"));
  store.close();  // undoes the open unit: only a commit keeps work
  EXPECT_EQ(outside_first.count("People"), 2);
}

// Another program reads the first file over the commit, beyond the busy timeout: its commit
// fails and is undone, and the second file's part of the unit is undone with it, not written.
TEST(TableStoreWork, AFailedCommitOfOneFileWritesNothingOfTheUnitToTheFilesAfterIt) {
  TempDir dir;
  TableStore store(kav::store::ConnectionOptions{.busy_timeout = kav::test::kShortLockWait});
  // The files commit in the order of their names.
  for (const auto& [file, table, number] :
       {std::tuple("A.DBZ", "People", 1), std::tuple("B.DBZ", "Others", 2)})
    store.open_table(dir.file(file), table, number, kPeople);
  store.begin_work();
  store.insert(1, person("A", "", "1"));
  store.insert(2, person("B", "", "2"));
  Outside reader(dir.file("A.DBZ"));
  reader.connection.execute("BEGIN");
  // A plain BEGIN takes no lock yet. This read takes the shared lock and the open transaction
  // keeps it, which is what stops the store's commit from writing to A.DBZ.
  EXPECT_EQ(reader.count("People"), 0);
  EXPECT_EQ(failure_of([&] { store.commit_work(); }), "Database file is locked by another program");
  reader.connection.execute("COMMIT");
  EXPECT_EQ(reader.count("People"), 0);
  EXPECT_EQ(Outside(dir.file("B.DBZ")).count("Others"), 0);
  // The failed commit must also have closed the unit. If it were still open, this insert would
  // wait for a commit and the count below would be 0.
  store.insert(2, person("C", "", "3"));
  EXPECT_EQ(Outside(dir.file("B.DBZ")).count("Others"), 1) << "the store goes on outside a unit";
}

TEST(TableStoreWork, TwoTablesInOneFileShareTheUnit) {
  TempDir dir;
  const std::string path = dir.file("T.DBZ");
  TableStore store;
  store.open_table(path, "People", 1, kPeople);
  // The path is spelled differently but leads to the same file, and the store must see that. With
  // two connections the second insert would meet the write lock of the first.
  store.open_table(dir.path() + "/./T.DBZ", "Others", 2, kPeople);
  store.begin_work();
  store.insert(1, person("A", "", "1"));
  store.insert(2, person("B", "", "2"));
  store.commit_work();
  Outside outside(path);
  EXPECT_EQ(outside.count("People"), 1);
  EXPECT_EQ(outside.count("Others"), 1);
}

TEST(TableStoreWork, DurableFilesKeepAJournalScratchFilesNone) {
  const struct {
    FileMode mode;
    bool journal;
    std::string rollback;
  } cases[] = {
      {FileMode::Durable, true, "(no failure)"},
      {FileMode::Scratch, false, "Work on a scratch file cannot be undone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    TempDir dir;
    const std::string path = dir.file("T.DBZ");
    TableStore store;
    store.open_table(path, "People", 1, kPeople, c.mode);
    store.begin_work();
    store.insert(1, person("A", "", "1"));
    // SQLite's journal file exists only while a transaction has written and not yet ended, so it
    // is looked for between the insert and the commit.
    EXPECT_EQ(std::filesystem::exists(path + "-journal"), c.journal);
    store.commit_work();
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    store.begin_work();
    store.insert(1, person("B", "", "2"));
    // Without a journal there is nothing to restore the old pages from, so a rollback on a scratch
    // file reports a failure instead of appearing to succeed.
    EXPECT_EQ(failure_of([&] { store.rollback_work(); }), c.rollback);
  }
}

// Seeks and moving on are searches in the index, never scans of it or of the table, on an index
// on the sort key as the store makes them and on one under the collation as older files have.
TEST_F(PeopleTable, KeyQueriesSearchTheIndex) {
  // Seventeen names and five codes give 85 different pairs, so 200 records put two or three on
  // each key and the queries for equal keys have something to step through.
  for (int i = 0; i < 200; ++i) add("P" + std::to_string(i % 17), std::to_string(i % 5), "");
  store.create_index(1, "NameCode", false, {"Name", "Code"});
  store.close();
  {
    Outside outside(path);
    outside.connection.execute(
        "CREATE INDEX \"People.Collated\" ON People (Name COLLATE KAVTEXT, Code COLLATE KAVTEXT)");
    // The statistics let SQLite weigh a scan of this small table against the index, so the queries
    // must lead to a search even then.
    outside.connection.execute("ANALYZE");
  }
  for (const bool on_sort_keys : {true, false}) {
    const std::string name = on_sort_keys ? "NameCode" : "Collated";
    // Both kinds of index have the same columns; the last field tells the query builders whether
    // to compare sort keys or to use the collation, which must match the index for SQLite to use
    // it.
    const store::IndexKey index{"People",
                                store::index_object_name("People", name),
                                {"Name", "Code"},
                                {"Note"},
                                on_sort_keys};
    std::vector<std::string> queries = {store::next_same_key(index), store::next_larger_key(index),
                                        store::rest_of_same_key(index),
                                        store::rest_after_key(index)};
    // One value covers the first column alone and two cover the whole key, because a partial key
    // must be searched as well.
    for (std::size_t values = 1; values <= 2; ++values) {
      queries.push_back(store::seek_equal(index, values));
      queries.push_back(store::seek_at_or_after(index, values));
    }
    Outside outside(path);
    for (const auto& sql : queries) {
      SCOPED_TRACE(sql);
      // Column 3 of the plan is its readable detail. The rows are joined, so a scan or sort in any
      // step is caught and not just one in the first.
      Query plan(outside.connection, "EXPLAIN QUERY PLAN " + sql);
      std::string details;
      while (plan.next_row()) details += std::string(plan.text(3)) + "\n";
      // The start and the index name are checked apart because SQLite may put the word COVERING
      // between them. A TEMP B-TREE would mean a separate sort, that is, rows not taken in the
      // order of the index.
      EXPECT_TRUE(details.starts_with("SEARCH People USING ")) << details;
      EXPECT_NE(details.find("INDEX People." + name + " ("), std::string::npos) << details;
      EXPECT_EQ(details.find("SCAN"), std::string::npos) << details;
      EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
    }
  }
}

}  // namespace
}  // namespace kav::test
