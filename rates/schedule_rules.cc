#include "rates/schedule_rules.h"

#include "common/quoted_input.h"

namespace kav::rates {

std::optional<std::string> schedule_refusal(Date effective, Date today, std::string_view change) {
  if (effective < today) {
    return date_text(effective) + " is in the past (today is " + date_text(today) +
           "): a change can be scheduled only for today or a later day";
  }
  const RateChange how = split_change(change);
  if (!reads_as_zero(how)) return std::nullopt;
  const std::string quoted = quoted_input(change);
  if (how.op == RateOperator::None) {
    return "The change " + quoted +
           " reads as zero: every rate of the target would become 0.0000; not scheduled";
  }
  return "The change " + quoted + " reads as zero and would change nothing; not scheduled";
}

std::optional<std::string> schedule_note(Date effective) {
  if (is_quarter_start(effective)) return std::nullopt;
  return "Note: " + date_text(effective) +
         " is not the first day of a calendar quarter; most states let local rates change only "
         "on 1 January, 1 April, 1 July or 1 October (the next is " +
         date_text(quarter_start_on_or_after(effective)) + ")";
}

}  // namespace kav::rates
