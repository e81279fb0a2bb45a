/*
 * A CLI11 validator: an empty string lets the value through, and a text refuses it.
 */
#include "kavrate/state_option.h"

#include "rates/location_table.h"

namespace kav::kavrate {

const CLI::Validator kStateCode(
    [](const std::string& state) {
      return rates::is_state_code(state) ? std::string() : "a state is a two-letter code: " + state;
    },
    "ST");

}  // namespace kav::kavrate
