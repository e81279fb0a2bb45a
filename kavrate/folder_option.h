// The check of -C DIR: a name that leads to a folder, said plainly when it does not, before any
// file of it is looked for.
#pragma once

#include <CLI/CLI.hpp>

namespace kav::kavrate {

extern const CLI::Validator kFolder;

}  // namespace kav::kavrate
