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

// Lists joined by place read the one text at each place: none where the other list is
// shorter, none for a row id that is no place (not a whole number, negative, past the end).
TEST_F(TextListTest, JoinsListsByPlace) {
  const std::vector<std::string> zips = {"10001", "10002", "10003"};
  const std::vector<std::string> rates = {"7.5", "", "8.25", "9"};
  const std::vector<std::string> short_list = {"a", "b"};
  store::FileStatement joined(store, 1,
                              "SELECT z.value, r.value, s.value FROM kavlist(?1) AS z JOIN "
                              "kavlist(?2) AS r ON r.rowid = z.rowid LEFT JOIN kavlist(?3) AS s "
                              "ON s.rowid = z.rowid");
  joined.bind_list(1, zips);
  joined.bind_list(2, rates);
  joined.bind_list(3, short_list);
  std::vector<std::string> seen;
  while (joined.next_row())
    seen.push_back(joined.text(0) + ":" + joined.text(1) + ":" +
                   joined.optional_text(2).value_or("-"));
  EXPECT_EQ(seen, (std::vector<std::string>{"10001:7.5:a", "10002::b", "10003:8.25:-"}));

  store::FileStatement at(store, 1,
                          "SELECT count(*), max(value) FROM kavlist(?1) WHERE rowid = ?2");
  struct Place {
    const char* row_id;
    int rows;
  };
  for (const Place place : {Place{"2", 1}, Place{"0", 1}, Place{"3", 0}, Place{"-1", 0},
                            Place{"1.5", 0}, Place{"x", 0}}) {
    SCOPED_TRACE(place.row_id);
    at.bind_list(1, zips);
    at.bind(2, std::string_view(place.row_id));
    ASSERT_TRUE(at.next_row());
    EXPECT_EQ(at.integer(0), place.rows);
    at.reset();
  }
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
