// How long a connection waits for another program's lock: the programs' five seconds, or what
// KAV_BUSY_TIMEOUT_MS says, read strictly; and a connection given a wait keeps to it.
#include "store/connection_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "common/failure.h"
#include "store/sqlite_handle.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::store::Connection;
using kav::store::ConnectionOptions;
using kav::store::OpenMode;
using std::chrono::milliseconds;

constexpr const char kVariable[] = "KAV_BUSY_TIMEOUT_MS";

// The variable set (or unset) for the scope, as the test process had it before afterwards.
class VariableSetting {
 public:
  explicit VariableSetting(const std::optional<std::string>& value) {
    if (const char* old = ::getenv(kVariable)) old_ = old;
    if (value)
      ::setenv(kVariable, value->c_str(), 1);
    else
      ::unsetenv(kVariable);
  }
  ~VariableSetting() {
    if (old_)
      ::setenv(kVariable, old_->c_str(), 1);
    else
      ::unsetenv(kVariable);
  }
  VariableSetting(const VariableSetting&) = delete;
  VariableSetting& operator=(const VariableSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(ProgramConnectionOptions, TheVariableSetsTheWaitInWholeMilliseconds) {
  const struct {
    std::optional<std::string> value;
    milliseconds wait;
  } cases[] = {{std::nullopt, milliseconds(5000)},
               {"0", milliseconds(0)},
               {"250", milliseconds(250)},
               {"0250", milliseconds(250)},
               {"600000", milliseconds(600'000)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    const VariableSetting setting(c.value);
    EXPECT_EQ(kav::store::program_connection_options().busy_timeout, c.wait);
  }
}

TEST(ProgramConnectionOptions, AnyOtherValueIsAFailureNamingTheVariable) {
  for (const char* value : {"", "600001", "-1", "+5", " 5", "5 ", "5ms", "0x10", "1e3", "2.5",
                            "99999999999999999999"}) {
    SCOPED_TRACE(std::string("\"") + value + "\"");
    const VariableSetting setting(std::string{value});
    try {
      kav::store::program_connection_options();
      ADD_FAILURE() << "taken";
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(),
                "KAV_BUSY_TIMEOUT_MS must be a whole number of milliseconds from 0 to 600000");
    }
  }
}

// Another connection holds the file's exclusive lock and lets it go after a moment: a
// connection that waits long enough goes through, one that does not wait reports the lock.
TEST(ConnectionOptions, AConnectionWaitsForALockAsLongAsItsOptionsSay) {
  kav::test::TempDir dir;
  const std::string path = dir.file("held.db");
  Connection(path).execute("CREATE TABLE T (x)");
  for (const milliseconds wait : {milliseconds(0), milliseconds(60'000)}) {
    SCOPED_TRACE(wait.count());
    Connection waiting(path, OpenMode::Existing, ConnectionOptions{.busy_timeout = wait});
    Connection holder(path, OpenMode::Existing, ConnectionOptions{.busy_timeout = wait});
    holder.execute("BEGIN EXCLUSIVE");
    std::thread release([&] {
      std::this_thread::sleep_for(milliseconds(300));
      holder.execute("COMMIT");
    });
    std::string outcome = "written";
    try {
      waiting.execute("INSERT INTO T VALUES (1)");
    } catch (const kav::Failure& failure) {
      outcome = failure.message();
    }
    release.join();
    EXPECT_EQ(outcome,
              wait == milliseconds(0) ? "Database file is locked by another program" : "written");
  }
}

}  // namespace
