#include "kavutil/rate_entry.h"

#include "common/item_reading.h"
#include "common/number_value.h"

namespace kavutil {

RateChange rate_entry(ProgramState& state) {
  kav::Console& console = state.console;
  for (;;) {
    // A decline prints hint and prompts again in place, without clearing the screen.
    console.move_to(20, 5);
    console.print_line("use +n, -n or n for your answer.");
    console.move_to(10, 5);
    const std::string reply = console.ask("Change to:  ");
    console.move_to(10, 30);
    if (kav::contains(console.ask("Correct? "), 'Y')) return split_change(reply);
  }
}

RateChange split_change(std::string_view reply) {
  if (!reply.empty() && reply.front() == '+')
    return {RateOperator::Plus, std::string(reply.substr(1))};
  if (!reply.empty() && reply.front() == '-')
    return {RateOperator::Minus, std::string(reply.substr(1))};
  return {RateOperator::None, std::string(reply)};
}

float change_magnitude(const RateChange& change) {
  return kav::to_single(kav::numeric_value(change.magnitude_text));
}

float apply_change(float old_rate, float magnitude, RateOperator op) {
  switch (op) {
    case RateOperator::Plus:
      return kav::to_single(static_cast<double>(old_rate) + magnitude);
    case RateOperator::Minus:
      return kav::to_single(static_cast<double>(old_rate) - magnitude);
    case RateOperator::None:
      break;
  }
  return magnitude;
}

}  // namespace kavutil
