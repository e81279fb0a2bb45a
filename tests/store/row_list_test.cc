// Rows of the program's as an SQL table: a statement reads the rows bound to it in their order,
// each value as it stands, a row's columns past its own as NULL; without bound rows, with rows
// of no or too many columns, and from a file's schema, the table gives nothing or is refused.
// A bulk insert of records wider than the table goes in as the records one by one.
#include "store/row_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "store/sqlite_handle.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

namespace {

using store::Connection;
using store::Query;
using store::RowList;

// Every row of the query, its columns as "text" or "NULL", joined by ":".
std::vector<std::string> rows_of(Query& query, int columns) {
  std::vector<std::string> rows;
  while (query.next_row()) {
    std::string row;
    for (int i = 0; i < columns; ++i) {
      row += i > 0 ? ":" : "";
      row += query.is_null(i) ? std::string("NULL") : std::string(query.text(i));
    }
    rows.push_back(row);
  }
  return rows;
}

class RowListTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("rows.dbz");
  Connection connection{path};
};

TEST_F(RowListTest, GivesEachRowsValuesInOrder) {
  const std::vector<std::string_view> values = {"a", "", "\xc3\xa9t\xc3\xa9", "b\x01", "cut"};
  const RowList rows{.values = values, .columns = 2};
  Query query(connection, "SELECT rowid, c0, c1, c2 FROM kavrows(?1)");
  query.bind_rows(1, rows);
  // The fifth value begins a row it does not fill: that row is not read.
  EXPECT_EQ(rows_of(query, 4),
            (std::vector<std::string>{"0:a::NULL", "1:\xc3\xa9t\xc3\xa9:b\x01:NULL"}));
  query.reset();
  const RowList none{.values = {}, .columns = 2};
  query.bind_rows(1, none);
  EXPECT_TRUE(rows_of(query, 4).empty());
}

TEST_F(RowListTest, RowsOfNoOrTooManyColumnsGiveNoRows) {
  const std::vector<std::string_view> values(2 * (store::kRowListColumns + 1), "v");
  for (const std::size_t columns : {std::size_t{0}, store::kRowListColumns + 1}) {
    SCOPED_TRACE(columns);
    const RowList rows{.values = values, .columns = columns};
    Query query(connection, "SELECT c0 FROM kavrows(?1)");
    query.bind_rows(1, rows);
    EXPECT_FALSE(query.next_row());
  }
}

TEST_F(RowListTest, IsRefusedWithoutRowsAndFromTheSchema) {
  EXPECT_THROW(Query(connection, "SELECT c0 FROM kavrows").next_row(), Failure);
  Query text_bound(connection, "SELECT c0 FROM kavrows(?1)");
  text_bound.bind_text(1, "not rows");
  EXPECT_FALSE(text_bound.next_row());
  {
    SqlFile file(path, SqlMode::ReadWrite);
    file.run("CREATE VIEW Listed AS SELECT c0 FROM kavrows('x')");
  }
  EXPECT_THROW(Query(connection, "SELECT c0 FROM Listed").next_row(), Failure);
}

// A record type of one column more than the row table has.
struct WideLayout {
  std::vector<std::string> names;
  std::vector<Column> columns;
  WideLayout() {
    for (std::size_t i = 0; i <= store::kRowListColumns; ++i)
      names.push_back("F" + std::to_string(i));
    for (const auto& name : names) columns.push_back({name, 3});
  }
};

TEST(WideRecords, AreInsertedAsOneByOne) {
  const WideLayout wide;
  std::string records;
  for (int row = 0; row < 3; ++row) {
    for (std::size_t i = 0; i < wide.columns.size(); ++i)
      records += fit_text(row == 1 && i == 0 ? "\x82" : std::to_string(row) + "x", 3);
  }
  TempDir dir;
  store::TableStore together;
  together.open_table(dir.file("WIDE.DBZ"), "Wide", 1, wide.columns);
  together.insert_records(1, records);
  together.close();
  SqlFile file(dir.file("WIDE.DBZ"));
  EXPECT_EQ(file.lines("SELECT rowid, F0, F1, F16 FROM Wide ORDER BY rowid"),
            (std::vector<std::string>{"1|0x|0x|0x", "2|\xc3\xa9|1x|1x", "3|2x|2x|2x"}));
}

}  // namespace

}  // namespace kav::test
