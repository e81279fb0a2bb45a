// The list of texts as an SQL table: a statement joins the texts bound to it in their order,
// each read as it stands (bytes of every kind); without a bound list, and from a file's
// schema, the table is refused.
#include "store/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "store/file_statement.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

namespace {

class TextListTest : public ::testing::Test {
 protected:
  TextListTest() { store.open_table(path, "People", 1, kPeople); }

  TempDir dir;
  std::string path = dir.file("people.dbz");
  store::TableStore store;
};

TEST_F(TextListTest, GivesEachTextWithItsPlace) {
  const std::vector<std::string> list = {"b", "", "a\x01z", "\xc3\xa9t\xc3\xa9", "b"};
  store::FileStatement query(store, 1,
                             "SELECT rowid, value, length(CAST(value AS BLOB)) FROM kavlist(?1)");
  query.bind_list(1, list);
  std::vector<std::string> seen;
  while (query.next_row()) {
    seen.push_back(std::to_string(query.integer(0)) + ":" + query.text(1) + ":" +
                   std::to_string(query.integer(2)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0:b:1", "1::0", "2:a\x01z:3", "3:\xc3\xa9t\xc3\xa9:5",
                                            "4:b:1"}));
  query.reset();
  const std::vector<std::string> none;
  query.bind_list(1, none);
  EXPECT_FALSE(query.next_row());
}

// Lists bound after the first are read side by side with it, NULL where one is shorter; the
// first list gives the rows.
TEST_F(TextListTest, ReadsListsSideBySide) {
  const std::vector<std::string> zips = {"10001", "10002", "10003"};
  const std::vector<std::string> rates = {"7.5", "", "8.25", "9"};
  const std::vector<std::string> notes = {"a", "b"};
  store::FileStatement three(store, 1,
                             "SELECT rowid, value, value2, value3 FROM kavlist(?1, ?2, ?3)");
  three.bind_list(1, zips);
  three.bind_list(2, rates);
  three.bind_list(3, notes);
  std::vector<std::string> seen;
  while (three.next_row()) {
    seen.push_back(std::to_string(three.integer(0)) + ":" + three.text(1) + ":" + three.text(2) +
                   ":" + three.optional_text(3).value_or("-"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0:10001:7.5:a", "1:10002::b", "2:10003:8.25:-"}));
  store::FileStatement one(store, 1, "SELECT count(*), count(value2) FROM kavlist(?1)");
  one.bind_list(1, zips);
  ASSERT_TRUE(one.next_row());
  EXPECT_EQ(one.integer(0), 3);
  EXPECT_EQ(one.integer(1), 0);
}

TEST_F(TextListTest, IsRefusedWithoutAListAndFromTheSchema) {
  EXPECT_THROW(store::FileStatement(store, 1, "SELECT value FROM kavlist").next_row(), Failure);
  store::FileStatement text_bound(store, 1, "SELECT value FROM kavlist(?1)");
  text_bound.bind(1, std::string_view("not a list"));
  EXPECT_FALSE(text_bound.next_row());
  {
    SqlFile file(path, SqlMode::ReadWrite);
    file.run("CREATE VIEW Listed AS SELECT value FROM kavlist('x')");
  }
  EXPECT_THROW(store::FileStatement(store, 1, "SELECT value FROM Listed").next_row(), Failure);
}

}  // namespace

}  // namespace kav::test
