#include "rates/effective_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/failure.h"

namespace {

using namespace std::chrono;
using kav::rates::Date;

std::string failure_of(const std::string& text) {
  try {
    kav::rates::parse_date(text);
  } catch (const kav::Failure& failure) {
    return failure.message();
  }
  return {};
}

struct DateCase {
  std::string text;
  Date date;
};

TEST(EffectiveDate, ReadsAndWritesIsoCalendarDates) {
  const DateCase cases[] = {
      {"2027-01-01", 2027y / January / 1},   {"2027-04-05", 2027y / April / 5},
      {"2024-02-29", 2024y / February / 29}, {"2000-02-29", 2000y / February / 29},
      {"0001-01-01", 1y / January / 1},      {"9999-12-31", 9999y / December / 31},
      {"2026-12-31", 2026y / December / 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kav::rates::parse_date(c.text), c.date) << c.text;
    EXPECT_EQ(kav::rates::date_text(c.date), c.text);
  }
}

TEST(EffectiveDate, RefusesTextNotInTheForm) {
  const std::string cases[] = {
      "",
      "2027-1-01",
      "2027-01-1",
      "2027/01/01",
      "20270101",
      "2027-01-01 ",
      " 2027-01-01",
      "+2027-01-01",
      "27-01-01",
      "2027-01-0a",
      "2027-001-01",
      "２０２７-01-01",
      "2027-01-01T00:00",
      std::string("2027-01-\0"
                  "1",
                  10),
  };
  for (const auto& text : cases) {
    EXPECT_TRUE(failure_of(text).starts_with("Not a date in the form YYYY-MM-DD: ")) << text;
  }
}

TEST(EffectiveDate, FailureQuotesTheText) {
  EXPECT_EQ(failure_of("1\x1b[2J"), "Not a date in the form YYYY-MM-DD: \"1?[2J\"");
}

TEST(EffectiveDate, RefusesDaysTheCalendarDoesNotHave) {
  const std::string cases[] = {"2027-02-30", "2027-02-29", "2100-02-29", "2027-13-01",
                               "2027-00-10", "2027-04-31", "2027-01-00", "2027-12-32"};
  for (const auto& text : cases) EXPECT_EQ(failure_of(text), "No such day: " + text);
}

struct QuarterCase {
  Date date;
  bool starts_quarter;
  Date quarter_start;
};

TEST(EffectiveDate, QuarterStarts) {
  const QuarterCase cases[] = {
      {2027y / January / 1, true, 2027y / January / 1},
      {2027y / April / 1, true, 2027y / April / 1},
      {2027y / July / 1, true, 2027y / July / 1},
      {2027y / October / 1, true, 2027y / October / 1},
      {2027y / January / 2, false, 2027y / April / 1},
      {2027y / February / 1, false, 2027y / April / 1},
      {2027y / February / 15, false, 2027y / April / 1},
      {2027y / March / 31, false, 2027y / April / 1},
      {2027y / June / 30, false, 2027y / July / 1},
      {2027y / October / 2, false, 2028y / January / 1},
      {2027y / December / 1, false, 2028y / January / 1},
      {2027y / December / 31, false, 2028y / January / 1},
  };
  for (const auto& c : cases) {
    const std::string text = kav::rates::date_text(c.date);
    EXPECT_EQ(kav::rates::is_quarter_start(c.date), c.starts_quarter) << text;
    EXPECT_EQ(kav::rates::quarter_start_on_or_after(c.date), c.quarter_start) << text;
  }
}

TEST(EffectiveDate, DaysBetween) {
  struct Case {
    Date from, to;
    int days;
  };
  const Case cases[] = {
      {2027y / February / 28, 2027y / March / 1, 1},
      {2028y / February / 28, 2028y / March / 1, 2},
      {2026y / December / 31, 2027y / January / 1, 1},
      {2027y / January / 1, 2027y / January / 1, 0},
      {2027y / April / 1, 2027y / January / 1, -90},
      {2027y / January / 1, 2028y / January / 1, 365},
  };
  for (const auto& c : cases) EXPECT_EQ(kav::rates::days_between(c.from, c.to), c.days);
}

// Sets TZ for the test's span and puts the one before back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(EffectiveDate, LocalDateFollowsTheMachinesTimeZone) {
  struct Case {
    const char* zone;  // POSIX form, so no time zone database is needed
    kav::rates::Moment moment;
    Date date;
  };
  const auto new_year = sys_days{2027y / January / 1};
  const Case cases[] = {
      {"UTC0", new_year + 3h, 2027y / January / 1},
      {"EST5", new_year + 3h, 2026y / December / 31},
      {"EST5", new_year + 5h, 2027y / January / 1},
      {"JST-9", new_year - 4h, 2027y / January / 1},
      {"JST-9", new_year - 10h, 2026y / December / 31},
  };
  for (const auto& c : cases) {
    const TimeZone zone(c.zone);
    EXPECT_EQ(kav::rates::local_date(c.moment), c.date) << c.zone;
    EXPECT_EQ(kav::rates::local_date_of_stamp(kav::rates::utc_stamp(c.moment)), c.date) << c.zone;
  }
}

TEST(EffectiveDate, UtcStampToTheSecond) {
  const auto day = sys_days{2027y / January / 1};
  EXPECT_EQ(kav::rates::utc_stamp(day + 3h + 4min + 5s + 999ms), "2027-01-01T03:04:05Z");
  EXPECT_EQ(kav::rates::utc_stamp(day - 1s), "2026-12-31T23:59:59Z");
  EXPECT_EQ(kav::rates::utc_stamp(sys_days{2024y / February / 29} + 12h), "2024-02-29T12:00:00Z");
}

TEST(EffectiveDate, ReadsUtcStampsBack) {
  const auto day = sys_days{2027y / January / 1};
  const kav::rates::Moment moments[] = {day, day + 23h + 59min + 59s, day - 1s,
                                        sys_days{2024y / February / 29} + 12h};
  for (const auto moment : moments) {
    const std::string stamp = kav::rates::utc_stamp(moment);
    EXPECT_EQ(kav::rates::parse_utc_stamp(stamp), moment) << stamp;
  }
  struct Case {
    std::string text, failure;
  };
  const Case cases[] = {
      {"2027-01-01", "Not a UTC time in the form YYYY-MM-DDTHH:MM:SSZ: \"2027-01-01\""},
      {"2027-01-01 03:04:05Z",
       "Not a UTC time in the form YYYY-MM-DDTHH:MM:SSZ: \"2027-01-01 03:04:05Z\""},
      {"2027-01-01T03:04:05",
       "Not a UTC time in the form YYYY-MM-DDTHH:MM:SSZ: "
       "\"2027-01-01T03:04:05\""},
      {"2027-01-01T24:00:00Z", "No such time: 2027-01-01T24:00:00Z"},
      {"2027-01-01T12:60:00Z", "No such time: 2027-01-01T12:60:00Z"},
      {"2027-01-01T12:00:60Z", "No such time: 2027-01-01T12:00:60Z"},
      {"2027-02-30T12:00:00Z", "No such day: 2027-02-30"},
  };
  for (const auto& c : cases) {
    try {
      kav::rates::parse_utc_stamp(c.text);
      ADD_FAILURE() << c.text;
    } catch (const kav::Failure& failure) {
      EXPECT_EQ(failure.message(), c.failure);
    }
  }
}

}  // namespace
