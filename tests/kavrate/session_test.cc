// The files a kavrate session opens: both must be there and be two files, and a refused pair
// is left as it was.
#include "kavrate/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/failure.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::kavrate::GlobalOptions;
using kav::kavrate::Session;
using kav::test::TempDir;

// The message the session's opening fails with; empty when it opens.
std::string open_failure(Session& session) {
  try {
    session.files();
    return {};
  } catch (const kav::Failure& failure) {
    return failure.message();
  }
}

TEST(KavrateSession, FilesMustBeThereAndBeTwo) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::string says;
  };
  const auto location_only = [](const TempDir& dir) {
    kav::test::write_file(dir.file("KAV.DBZ"), "");
  };
  const Case cases[] = {
      {"neither", [](const TempDir&) {}, "KAV.DBZ can not be located."},
      {"no tax file", location_only, "TAX.DBZ can not be located."},
      {"a link",
       [&](const TempDir& dir) {
         location_only(dir);
         std::filesystem::create_symlink("KAV.DBZ", dir.file("TAX.DBZ"));
       },
       " is the same file as "},
      {"a hard link",
       [&](const TempDir& dir) {
         location_only(dir);
         std::filesystem::create_hard_link(dir.file("KAV.DBZ"), dir.file("TAX.DBZ"));
       },
       " is the same file as "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    GlobalOptions options;
    options.directory = dir.path();
    Session session(options);
    EXPECT_NE(open_failure(session).find(c.says), std::string::npos) << open_failure(session);
    // The refused files are left as they were: no table was made in either.
    if (std::filesystem::exists(dir.file("KAV.DBZ"))) {
      EXPECT_EQ(std::filesystem::file_size(dir.file("KAV.DBZ")), 0u);
    }
  }
}

}  // namespace
