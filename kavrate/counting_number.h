// The check of a batch number, an id or a limit on the command line: a whole number from 1 up.
// CLI11's own positive-number check accepts fractions and names its range as a 300-digit
// floating-point number.
#pragma once

#include <CLI/CLI.hpp>

namespace kav::kavrate {

extern const CLI::Validator kCountingNumber;

}  // namespace kav::kavrate
