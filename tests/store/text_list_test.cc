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
