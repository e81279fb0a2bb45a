// Calendar dates of rate changes: the day from which a change is in force, read and written in
// ISO 8601 (YYYY-MM-DD), by the C++ calendar types.
//
// "Today" is the calendar date of the machine's own time zone (TZ), the day cron and systemd
// timers count by: a change in force from 1 April is applied by the first run on 1 April local
// time, never on the evening of 31 March because UTC is already a day ahead. Moments (when a
// change was entered, when a batch was written) are kept in UTC.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace kav::rates {

using Date = std::chrono::year_month_day;
using kav::Moment;

// The date written exactly as YYYY-MM-DD, four digits of year, two of month and day. Throws a
// Failure naming the text: not in that form, or a day the calendar does not have (2027-02-30).
Date parse_date(std::string_view text);

// YYYY-MM-DD.
std::string date_text(Date date);

// Whether the date is the first day of a calendar quarter: 1 January, 1 April, 1 July or
// 1 October, the days on which most states let a local rate change take effect.
bool is_quarter_start(Date date);

// The first day of a calendar quarter on or after the date.
Date quarter_start_on_or_after(Date date);

// Days from one date to another, negative when the second is earlier.
int days_between(Date from, Date to);

// The calendar date of a moment in the machine's time zone.
Date local_date(Moment moment);

// The calendar date of now in the machine's time zone.
Date today();

// Now in UTC as utc_stamp writes it.
std::string now_stamp();

// A moment in UTC as YYYY-MM-DDTHH:MM:SSZ, to the second.
std::string utc_stamp(Moment moment);

// The moment of a stamp written by utc_stamp; a Failure naming the text for any other.
Moment parse_utc_stamp(std::string_view text);

// The calendar date, in the machine's time zone, of the moment of a UTC stamp: the day a
// change stamped then was made.
Date local_date_of_stamp(std::string_view text);

}  // namespace kav::rates
