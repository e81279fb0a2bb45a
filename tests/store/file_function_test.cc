// The caller's SQL function: a statement of the caller's own computes with the program's code
// while a FileFunction gives the body; without one, and from the file's schema, it is refused;
// what the body throws comes out of the statement unchanged.
#include "store/file_function.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "common/failure.h"
#include "store/file_statement.h"
#include "store/table_store.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"
#include "tests/store/people_table.h"

namespace kav::test {

namespace {

class FileFunctionTest : public ::testing::Test {
 protected:
  FileFunctionTest() {
    store.open_table(path, "People", 1, kPeople);
    store.insert(1, person("ann", "CA", "1"));
    store.insert(1, person("bob", "NY", "2"));
  }

  std::string names() {
    return SqlFile(path).value("SELECT group_concat(Name, ',') FROM People ORDER BY rowid");
  }

  TempDir dir;
  std::string path = dir.file("people.dbz");
  store::TableStore store;
};

TEST_F(FileFunctionTest, UpdatesThroughTheBodyWhileItLives) {
  {
    store::FileFunction upper(store, 1,
                              [](std::string_view text) { return "<" + std::string(text) + ">"; });
    store::FileStatement update(store, 1, "UPDATE People SET Name = kavfn(Name)",
                                store::Writes::StoreRecords);
    update.next_row();
    EXPECT_EQ(update.changes(), 2);
    EXPECT_THROW(store::FileFunction(store, 1, [](std::string_view) { return std::string(); }),
                 Failure);
  }
  EXPECT_EQ(names(), "<ann>,<bob>");
  store::FileStatement after(store, 1, "SELECT kavfn(Name) FROM People");
  EXPECT_THROW(after.next_row(), Failure);
}

TEST_F(FileFunctionTest, WhatTheBodyThrowsComesOutOfTheStatement) {
  store::FileFunction failing(store, 1, [](std::string_view text) -> std::string {
    if (text == "bob") throw Failure("Overflow in the body");
    return "changed";
  });
  store::FileStatement update(store, 1, "UPDATE People SET Name = kavfn(Name)",
                              store::Writes::StoreRecords);
  try {
    update.next_row();
    ADD_FAILURE() << "the update went through";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Overflow in the body");
  }
  update.reset();
  // The failed statement changed nothing.
  EXPECT_EQ(names(), "ann,bob");
}

// A body given where none can be (a table number not open, a body already given) fails at the
// caller's line.
TEST_F(FileFunctionTest, AFailedGivingIsReportedAtTheCaller) {
  const store::FileFunction first(store, 1, [](std::string_view) { return std::string(); });
  for (const int number : {2, 1}) {
    const auto here = std::source_location::current();
    try {
      const store::FileFunction body(
          store, number, [](std::string_view) { return std::string(); }, here);
      ADD_FAILURE() << "a body was given on table " << number;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.location(), code_location(here)) << failure.message();
    }
  }
}

TEST_F(FileFunctionTest, NoSchemaOfTheFileCanCallIt) {
  store::FileFunction body(store, 1, [](std::string_view text) { return std::string(text); });
  {
    SqlFile file(path, SqlMode::ReadWrite);
    file.run("CREATE VIEW Called AS SELECT kavfn(Name) AS n FROM People");
  }
  EXPECT_THROW(store::FileStatement(store, 1, "SELECT n FROM Called").next_row(), Failure);
}

}  // namespace

}  // namespace kav::test
