#include "kavrate/date_option.h"

#include <string>

#include "common/failure.h"
#include "rates/effective_date.h"

namespace kav::kavrate {

namespace {

// The reason the reading gives, empty when it reads.
template <typename Read>
std::string refusal(Read read) {
  try {
    read();
    return {};
  } catch (const Failure& failure) {
    return failure.message();
  }
}

}  // namespace

const CLI::Validator kDate(
    [](std::string& text) { return refusal([&] { rates::parse_date(text); }); }, "YYYY-MM-DD");

const CLI::Validator kDateOrUtcTime(
    [](std::string& text) {
      // A text longer than a date can only be meant as a time.
      if (text.size() <= 10) return refusal([&] { rates::parse_date(text); });
      return refusal([&] { rates::parse_utc_stamp(text); });
    },
    "DATE");

}  // namespace kav::kavrate
