// The warnings of a preview: rates compared as exact units at the edges of each warning.
#include "rates/change_review.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kav::rates::RateRow;
using kav::rates::split_change;

struct RowCase {
  const char* name;
  std::optional<std::string> old_rate;
  std::optional<std::string> new_rate;
  std::vector<std::string> warnings;
};

TEST(ChangeReview, RatesAtTheEdgesOfEachWarning) {
  const std::string moves = "1 rate would move by more than 3 points";
  const RowCase cases[] = {
      // 4.15 - 1.15 is a little over 3 in binary fractions: the move is exactly 3 points.
      {"up exactly 3 points", "1.1500", "4.1500", {}},
      {"down exactly 3 points", "4.1500", "1.1500", {}},
      {"up just over 3 points", "1.1500", "4.1501", {moves}},
      {"down just over 3 points", "4.1501", "1.1500", {moves}},
      {"added, exactly 3", std::nullopt, "3.0000", {}},
      {"added, just over 3", std::nullopt, "3.0001", {moves}},
      {"exactly 20", "19.0000", "20.0000", {}},
      {"just above 20", "19.0000", "20.0001", {"1 rate would rise above 20"}},
      {"exactly 0", "0.3000", "0.0000", {}},
      {"just below 0", "0.3000", "-0.0001", {"1 rate would fall below 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RateRow> rows = {{"10001", c.old_rate, c.new_rate}};
    EXPECT_EQ(kav::rates::review_change(split_change("+1"), rows, true), c.warnings);
  }
}

TEST(ChangeReview, AChangeThatReadsAsZero) {
  struct Case {
    const char* change;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"0", {"the change reads as zero: every rate of the target becomes 0.0000"}},
      {"+0.00", {"the change reads as zero: no rate of the target moves"}},
      {"-abc", {"the change is not a number: no rate of the target moves"}},
      {"", {"the change is not a number: every rate of the target becomes 0.0000"}},
      {"+0.0001", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EXPECT_EQ(kav::rates::review_change(split_change(c.change), {}, true), c.warnings);
  }
  EXPECT_EQ(kav::rates::review_change(split_change("+1"), {}, false),
            std::vector<std::string>{"no locations match"});
}

TEST(ChangeReview, AnUndoRemovingARecordHasNoRateToLookAt) {
  const std::vector<RateRow> rows = {{"10001", "9.0000", std::nullopt},
                                     {"10002", std::nullopt, "9.0000"}};
  EXPECT_EQ(kav::rates::review_rows(rows),
            std::vector<std::string>{"1 rate would move by more than 3 points"});
}

TEST(ChangeReview, TheAcceptedReviewIsTheBatchsNote) {
  EXPECT_EQ(kav::rates::accepted_note({}), "");
  EXPECT_EQ(kav::rates::accepted_note({"1 rate would fall below 0", "2 rates would rise above 20"}),
            "review accepted: 1 rate would fall below 0; 2 rates would rise above 20");
  EXPECT_EQ(kav::rates::joined_notes("review accepted: x", "left out 1 zip code"),
            "review accepted: x; left out 1 zip code");
  EXPECT_EQ(kav::rates::joined_notes("", "left out 1 zip code"), "left out 1 zip code");
}

}  // namespace
