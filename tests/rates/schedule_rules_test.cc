#include "rates/schedule_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono;
using kav::rates::Date;

constexpr Date kToday = 2026y / December / 24;

TEST(ScheduleRules, RefusesADayGoneBy) {
  struct Case {
    Date effective;
    bool refused;
  };
  const Case cases[] = {
      {2026y / December / 23, true},  {2025y / January / 1, true},  {2026y / December / 24, false},
      {2026y / December / 25, false}, {2027y / January / 1, false},
  };
  for (const auto& c : cases) {
    const auto refusal = kav::rates::schedule_refusal(c.effective, kToday, "+0.5");
    EXPECT_EQ(refusal.has_value(), c.refused) << kav::rates::date_text(c.effective);
  }
  EXPECT_EQ(kav::rates::schedule_refusal(2026y / December / 1, kToday, "+0.5"),
            "2026-12-01 is in the past (today is 2026-12-24): a change can be scheduled only for "
            "today or a later day");
}

TEST(ScheduleRules, RefusesAChangeThatReadsAsZero) {
  struct Case {
    std::string change;
    std::string refusal;  // empty: allowed
  };
  const std::string sets_zero =
      " reads as zero: every rate of the target would become 0.0000; "
      "not scheduled";
  const std::string no_change = " reads as zero and would change nothing; not scheduled";
  const Case cases[] = {
      {"", "The change \"\"" + sets_zero},
      {"0", "The change \"0\"" + sets_zero},
      {"0.0000", "The change \"0.0000\"" + sets_zero},
      {"abc", "The change \"abc\"" + sets_zero},
      {" ", "The change \" \"" + sets_zero},
      {"+", "The change \"+\"" + no_change},
      {"+0", "The change \"+0\"" + no_change},
      {"-.0", "The change \"-.0\"" + no_change},
      {"+x1", "The change \"+x1\"" + no_change},
      {"\x1b[2J", "The change \"?[2J\"" + sets_zero},
      {"+0.5", ""},
      {"-.25", ""},
      {"7.25", ""},
      {"0.0001", ""},
  };
  for (const auto& c : cases) {
    const auto refusal = kav::rates::schedule_refusal(2027y / January / 1, kToday, c.change);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.change;
  }
}

TEST(ScheduleRules, NotesADayThatDoesNotStartAQuarter) {
  EXPECT_EQ(kav::rates::schedule_note(2027y / January / 1), std::nullopt);
  EXPECT_EQ(kav::rates::schedule_note(2027y / October / 1), std::nullopt);
  EXPECT_EQ(kav::rates::schedule_note(2027y / February / 15),
            "Note: 2027-02-15 is not the first day of a calendar quarter; most states let local "
            "rates change only on 1 January, 1 April, 1 July or 1 October (the next is "
            "2027-04-01)");
  EXPECT_EQ(
      kav::rates::schedule_note(2027y / December / 2).value().find("(the next is 2028-01-01)") !=
          std::string::npos,
      true);
}

}  // namespace
