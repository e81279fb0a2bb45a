// The check of a state on the command line: a two-letter code.
#pragma once

#include <CLI/CLI.hpp>

namespace kav::kavrate {

extern const CLI::Validator kStateCode;

}  // namespace kav::kavrate
