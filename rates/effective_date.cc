#include "rates/effective_date.h"

#include <array>
#include <ctime>

#include "common/digits.h"
#include "common/failure.h"
#include "common/quoted_input.h"

namespace kav::rates {

namespace {

using namespace std::chrono;

constexpr std::array kQuarterMonths = {January, April, July, October};

// Whether the text has the form's length, a digit at each "d" and the form's character at
// every other place.
bool in_form(std::string_view text, std::string_view form) {
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == 'd' ? !is_digit(text[i]) : text[i] != form[i]) return false;
  }
  return true;
}

unsigned digits_value(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

void append_padded(std::string& out, long long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (digits.size() < static_cast<std::size_t>(width)) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

Date parse_date(std::string_view text) {
  if (!in_form(text, "dddd-dd-dd"))
    throw Failure("Not a date in the form YYYY-MM-DD: " + quoted_input(text));
  const Date date{year{static_cast<int>(digits_value(text.substr(0, 4)))},
                  month{digits_value(text.substr(5, 2))}, day{digits_value(text.substr(8, 2))}};
  if (!date.ok()) throw Failure("No such day: " + std::string(text));
  return date;
}

std::string date_text(Date date) {
  std::string out;
  append_padded(out, static_cast<int>(date.year()), 4);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.day()), 2);
  return out;
}

bool is_quarter_start(Date date) {
  if (date.day() != day{1}) return false;
  for (const month first : kQuarterMonths) {
    if (date.month() == first) return true;
  }
  return false;
}

Date quarter_start_on_or_after(Date date) {
  if (is_quarter_start(date)) return date;
  year_month next = date.year() / date.month() + months{1};
  while (!is_quarter_start(next / 1)) next += months{1};
  return next / 1;
}

int days_between(Date from, Date to) {
  return static_cast<int>((sys_days{to} - sys_days{from}).count());
}

Date local_date(Moment moment) {
  const std::time_t seconds = system_clock::to_time_t(moment);
  std::tm local{};
  // localtime_r need not look at TZ (POSIX): the zone use_zone named is read here, at the first
  // date and again only when TZ changed.
  tzset();
  if (localtime_r(&seconds, &local) == nullptr) throw Failure("The local date cannot be read");
  return Date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
              day{static_cast<unsigned>(local.tm_mday)}};
}

Date today() {
  return local_date(clock_now());
}

std::string now_stamp() {
  return utc_stamp(clock_now());
}

std::string utc_stamp(Moment moment) {
  const auto whole_days = floor<days>(moment);
  const hh_mm_ss time{floor<seconds>(moment - whole_days)};
  std::string out = date_text(Date{whole_days});
  out += 'T';
  append_padded(out, time.hours().count(), 2);
  out += ':';
  append_padded(out, time.minutes().count(), 2);
  out += ':';
  append_padded(out, time.seconds().count(), 2);
  out += 'Z';
  return out;
}

Moment parse_utc_stamp(std::string_view text) {
  if (!in_form(text, "dddd-dd-ddTdd:dd:ddZ")) {
    throw Failure("Not a UTC time in the form YYYY-MM-DDTHH:MM:SSZ: " + quoted_input(text));
  }
  const hours hour{digits_value(text.substr(11, 2))};
  const minutes minute{digits_value(text.substr(14, 2))};
  const seconds second{digits_value(text.substr(17, 2))};
  if (hour >= days{1} || minute >= hours{1} || second >= minutes{1})
    throw Failure("No such time: " + std::string(text));
  return sys_days{parse_date(text.substr(0, 10))} + hour + minute + second;
}

Date local_date_of_stamp(std::string_view text) {
  return local_date(parse_utc_stamp(text));
}

}  // namespace kav::rates
