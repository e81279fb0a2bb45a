// Files made before the indexes were on sort keys have their indexes on the columns under the
// collation: the store works on both forms alike, and the index rebuild makes the new form.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/text_order.h"
#include "store/sqlite_handle.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

namespace {

// Names at the edges of the text order: case, trailing and inner blanks, a control character,
// code page 850 letters (ñ, Ñ, é), and equal keys in several records.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list = {
      "ann",   "ANN", "Ann  ", "an n", "an\x01", "an",   "\xa4o", "\xa5O",
      "\x82t", "Et",  "b",     "B",    "",       "zz z", "ann\t", "ann",
  };
  return list;
}

// A file of People records; its two indexes made by the store, or by SQL as they were made
// before (the columns under the collation).
void make_file(const std::string& path, bool made_before) {
  {
    store::TableStore store;
    store.open_table(path, "People", 1, kPeople);
    for (std::size_t i = 0; i < names().size(); ++i)
      store.insert(1, person(names()[i], std::to_string(i % 3), std::to_string(i)));
    if (!made_before) {
      store.create_index(1, "ByName", false, {"Name", "Code"});
      store.create_index(1, "ByCode", false, {"Code"});
    }
    store.close();
  }
  if (!made_before) return;
  store::Connection connection(path);
  connection.execute(
      "CREATE INDEX \"People.ByName\" ON \"People\" (\"Name\" COLLATE KAVTEXT, \"Code\" COLLATE "
      "KAVTEXT)");
  connection.execute("CREATE INDEX \"People.ByCode\" ON \"People\" (\"Code\" COLLATE KAVTEXT)");
}

// The file of that form in the directory, made and opened as table 1.
void make_and_open(store::TableStore& store, const TempDir& dir, bool made_before) {
  const std::string path = dir.file(made_before ? "before.dbz" : "now.dbz");
  make_file(path, made_before);
  store.open_table(path, "People", 1, kPeople);
}

// The Note of each record from the current one to the end, moving on.
std::string rest(store::TableStore& store) {
  std::string seen;
  std::string record(kPeopleSize, ' ');
  for (; !store.at_end(1); store.move_next(1)) {
    store.retrieve(1, record);
    seen += std::string(trim_right(std::string_view(record).substr(9))) + " ";
  }
  return seen + "|";
}

// Every operation of the store, its results written down.
std::string operations(const std::string& path) {
  store::TableStore store;
  store.open_table(path, "People", 1, kPeople);
  std::string trace;
  store.set_current_index(1, "ByName");
  for (const bool in_unit : {false, true}) {
    if (in_unit) store.begin_work();
    store.seek_at_or_after(1, {});
    trace += "all: " + rest(store) + "\n";
    for (const auto& name : {"ANN", "an", "\xa5o", "AN\x01", "e", "zz"}) {
      store.seek_equal(1, {name});
      trace += std::string("= ") + name + ": " + rest(store) + "\n";
      store.seek_equal(1, {name, "1"});
      trace += std::string("= ") + name + ",1: " + rest(store) + "\n";
      store.seek_at_or_after(1, {name});
      trace += std::string(">= ") + name + ": " + rest(store) + "\n";
      store.seek_at_or_after(1, {name, "2"});
      trace += std::string(">= ") + name + ",2: " + rest(store) + "\n";
    }
    if (in_unit) store.commit_work();
  }
  // An update that moves the record in the index, then moving on from its new place.
  store.seek_equal(1, {"b"});
  store.update(1, person("AN", "0", "moved"));
  trace += "after update: " + rest(store) + "\n";
  store.insert(1, person("Ann", "1", "new"));
  store.set_current_index(1, "ByCode");
  store.seek_equal(1, {"1"});
  trace += "by code: " + rest(store) + "\n";
  store.delete_index(1, "ByCode");
  trace += store.has_index(1, "ByCode") ? "kept\n" : "deleted\n";
  store.create_index(1, "ByCode", false, {"Code"});
  store.set_current_index(1, "ByCode");
  store.seek_at_or_after(1, {"2"});
  trace += "made again: " + rest(store) + "\n";
  store.close();
  return trace;
}

TEST(IndexForms, FilesMadeBeforeWorkAsNewOnes) {
  TempDir dir;
  const std::string before = dir.file("before.dbz");
  const std::string now = dir.file("now.dbz");
  make_file(before, true);
  make_file(now, false);
  const std::string trace = operations(now);
  EXPECT_EQ(operations(before), trace);
  EXPECT_EQ(SqlFile(before).integrity(), "ok");
  EXPECT_EQ(SqlFile(now).integrity(), "ok");
}

// The records of one key in the order a seek and the moves on within the key give them.
// The records of a name and a code, or of a name alone when `code` is none.
std::string seek_and_move(store::TableStore& store, const std::string& name,
                          const std::optional<std::string>& code) {
  std::string records;
  std::string record(kPeopleSize, ' ');
  for (store.seek_equal(1, code ? std::vector{name, *code} : std::vector{name}); !store.at_end(1);
       store.move_next(1)) {
    store.retrieve(1, record);
    const std::string_view read(record);
    if (compare_text(read.substr(0, 6), name) != 0 ||
        (code && compare_text(read.substr(6, 3), *code) != 0))
      break;
    records += record;
  }
  return records;
}

// One search gives every record of a key, or of its leading column, as seeking and moving on
// does, in and out of a unit of work, on both forms of index, and leaves the current record
// where it was.
TEST(IndexForms, ReadingAKeyGivesTheRecordsOfSeekingAndMovingOn) {
  TempDir dir;
  for (const bool made_before : {false, true}) {
    store::TableStore store;
    make_and_open(store, dir, made_before);
    store.set_current_index(1, "ByName");
    std::size_t found = 0;
    for (const bool in_unit : {false, true}) {
      if (in_unit) store.begin_work();
      for (const auto& name : names()) {
        for (const std::optional<std::string>& code :
             std::vector<std::optional<std::string>>{"0", "1", "2", "9", std::nullopt}) {
          const std::string expected = seek_and_move(store, name, code);
          store.seek_equal(1, {"b"});
          std::string records = "kept";
          store.read_key(1, code ? std::vector{name, *code} : std::vector{name}, records);
          EXPECT_EQ(records, "kept" + expected)
              << made_before << " " << name << "," << code.value_or("-");
          found += expected.size() / kPeopleSize;
          std::string current(kPeopleSize, ' ');
          store.retrieve(1, current);
          EXPECT_EQ(compare_text(std::string_view(current).substr(0, 6), "b"), 0);
        }
      }
      if (in_unit) store.commit_work();
    }
    EXPECT_GT(found, 2 * names().size());
    std::string records;
    EXPECT_THROW(store.read_key(1, {"ann", "0", "x"}, records), Failure);
  }
}

// The forms are read at their first use, not at the open: an index another program made after
// the open is searched in its own form.
TEST(IndexForms, AnIndexMadeAfterTheOpenIsReadAtItsFirstUse) {
  TempDir dir;
  const std::string path = dir.file("later.dbz");
  make_file(path, false);
  store::TableStore store;
  store.open_table(path, "People", 1, kPeople);
  store::Connection(path).execute("CREATE INDEX \"People.ByNote\" ON People (kavkey(Note))");
  const std::optional<store::IndexForm> form = store.index_form(1, "ByNote");
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->on_sort_keys);
  EXPECT_EQ(form->columns, std::vector<std::string>{"Note"});
  store.set_current_index(1, "ByNote");
  store.seek_equal(1, {"13"});
  EXPECT_EQ(rest(store), "13 14 15 2 3 4 5 6 7 8 9 |");
}

// An index on other expressions than the sort key of columns is refused with a message of its
// own, and the store goes on with the table.
TEST(IndexForms, AnIndexOfAnotherFormIsRefused) {
  TempDir dir;
  const std::string path = dir.file("other.dbz");
  make_file(path, false);
  {
    store::Connection connection(path);
    connection.execute("CREATE INDEX \"People.Joined\" ON People (kavkey(Name || Code))");
    connection.execute("CREATE INDEX \"People.Two\" ON People (kavkey(Name), kavkey(Code))");
    connection.execute("CREATE INDEX \"People.Mixed\" ON People (Name, kavkey(Code))");
  }
  store::TableStore store;
  store.open_table(path, "People", 1, kPeople);
  for (const char* index : {"Joined", "Two", "Mixed"}) {
    try {
      store.set_current_index(1, index);
      ADD_FAILURE() << index << " was taken";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Index of an unknown form") << index;
    }
  }
  store.set_current_index(1, "ByName");
  store.seek_equal(1, {"ann"});
  EXPECT_FALSE(store.at_end(1));
}

// The walk of the whole index gives the records in the text order of (Name, Code), equal keys
// in the order they were written.
TEST(IndexForms, IndexOrderIsTheTextOrder) {
  TempDir dir;
  std::vector<std::size_t> expected(names().size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [](std::size_t a, std::size_t b) {
    const int by_name = compare_text(names()[a], names()[b]);
    if (by_name != 0) return by_name < 0;
    return compare_text(std::to_string(a % 3), std::to_string(b % 3)) < 0;
  });
  std::string order;
  for (const std::size_t i : expected) order += std::to_string(i) + " ";
  for (const bool made_before : {true, false}) {
    store::TableStore store;
    make_and_open(store, dir, made_before);
    store.set_current_index(1, "ByName");
    store.seek_at_or_after(1, {});
    EXPECT_EQ(rest(store), order + "|") << (made_before ? "made before" : "made now");
  }
}

// A list of keys searched at once gives each key the records that reading it alone gives:
// equal and missing keys, keys cut to their column, the list in no order, on both forms of
// index; an index of two columns is refused.
TEST(IndexForms, ReadingAListOfKeysGivesEachKeyItsRecords) {
  TempDir dir;
  for (const bool made_before : {false, true}) {
    store::TableStore store;
    make_and_open(store, dir, made_before);
    store.create_index(1, "NameOnly", false, {"Name"});
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"ByCode", {"2", "9", "0", "2", "", "1  ", "1000"}},
        {"NameOnly", [] {
           std::vector<std::string> keys = names();
           std::reverse(keys.begin(), keys.end());
           keys.insert(keys.end(), {"ANN  ", "annie", "ann\x01longer"});
           return keys;
         }()}};
    for (const auto& [index, keys] : cases) {
      store.set_current_index(1, index);
      std::vector<std::string> lists = {"left as it was"};
      store.read_key_list(1, keys, lists);
      ASSERT_EQ(lists.size(), keys.size()) << index;
      std::size_t found = 0;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string alone;
        store.read_key(1, {keys[i]}, alone);
        EXPECT_EQ(lists[i], alone) << made_before << " " << index << " " << keys[i];
        found += alone.size() / kPeopleSize;
      }
      EXPECT_GT(found, keys.size()) << index;
      store.read_key_list(1, {}, lists);
      EXPECT_TRUE(lists.empty());
    }
    store.set_current_index(1, "ByName");
    std::vector<std::string> lists;
    EXPECT_THROW(store.read_key_list(1, {"ann"}, lists), Failure);
  }
}

}  // namespace
}  // namespace kav::test

namespace kav::test {

namespace {

std::string form_of(store::TableStore& store, std::string_view index) {
  const auto form = store.index_form(1, index);
  if (!form) return "none";
  std::string text = form->on_sort_keys ? "sort keys:" : "columns:";
  for (const auto& column : form->columns) text += " " + column;
  return text;
}

// The form of each index as the file holds it, found regardless of case, and kept as the store
// changes the indexes: a unit that made or dropped one and was undone leaves the form before.
TEST(IndexForms, EachIndexTellsItsFormAsTheFileHoldsIt) {
  TempDir dir;
  for (const bool made_before : {false, true}) {
    SCOPED_TRACE(made_before ? "made before" : "made now");
    store::TableStore store;
    make_and_open(store, dir, made_before);
    const std::string form = made_before ? "columns:" : "sort keys:";
    EXPECT_EQ(form_of(store, "ByName"), form + " Name Code");
    EXPECT_EQ(form_of(store, "bycode"), form + " Code");
    EXPECT_EQ(form_of(store, "ByNote"), "none");
    EXPECT_EQ(form_of(store, "no such name!"), "none");

    store.begin_work();
    store.delete_index(1, "ByCode");
    store.create_index(1, "ByNote", false, {"Note"});
    EXPECT_EQ(form_of(store, "ByCode"), "none");
    EXPECT_EQ(form_of(store, "ByNote"), "sort keys: Note");
    store.rollback_work();
    EXPECT_EQ(form_of(store, "ByCode"), form + " Code");
    EXPECT_EQ(form_of(store, "ByNote"), "none");

    store.delete_index(1, "ByCode");
    store.create_index(1, "ByCode", false, {"Code"});
    EXPECT_EQ(form_of(store, "ByCode"), "sort keys: Code");
    store.close();
  }
}

}  // namespace

}  // namespace kav::test
