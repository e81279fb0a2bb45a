// Statements of a caller's own on the file of an open table: an empty optional binds SQL NULL,
// and a parameter that fails to bind reports SQLite's reason at the caller's statement.
#include "store/file_statement.h"

#include <gtest/gtest.h>

#include <optional>
#include <source_location>
#include <string>

#include "common/failure.h"
#include "store/table_store.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

namespace {

class FileStatementTest : public ::testing::Test {
 protected:
  FileStatementTest() {
    store.open_table(dir.file("people.dbz"), "People", 1, kPeople);
    store::FileStatement(store, 1, "CREATE TABLE Notes (Body TEXT)").next_row();
  }

  TempDir dir;
  store::TableStore store;
};

TEST_F(FileStatementTest, AnEmptyOptionalIsStoredAsNull) {
  for (const std::optional<std::string>& body :
       {std::optional<std::string>("note"), std::optional<std::string>()}) {
    store::FileStatement insert(store, 1, "INSERT INTO Notes (Body) VALUES (?1)");
    insert.bind_optional(1, body);
    insert.next_row();
    store::FileStatement read(store, 1,
                              "SELECT Body FROM Notes WHERE _rowid_ = last_insert_rowid()");
    ASSERT_TRUE(read.next_row());
    EXPECT_EQ(read.optional_text(0), body);
  }
}

TEST_F(FileStatementTest, AParameterThatCannotBeBoundFailsWithSqlitesReasonAtTheCaller) {
  for (const std::optional<std::string>& body :
       {std::optional<std::string>("note"), std::optional<std::string>()}) {
    const auto here = std::source_location::current();
    store::FileStatement insert(store, 1, "INSERT INTO Notes (Body) VALUES (?1)",
                                store::Writes::OwnTables, here);
    try {
      insert.bind_optional(2, body);
      ADD_FAILURE() << "bound a parameter the statement lacks";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Database error: column index out of range");
      EXPECT_EQ(failure.location(), code_location(here));
    }
  }
}

}  // namespace

}  // namespace kav::test
