// Names of tables, indexes and columns in the table store: 1 to 30 characters, a letter then
// letters, digits or "_", compared regardless of case.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace kav::store {

bool is_valid_name(std::string_view name);

// Fails with "Invalid name" when the name breaks the rule.
void check_name(std::string_view name,
                std::source_location where = std::source_location::current());

bool same_name(std::string_view a, std::string_view b);

// The name as an SQL identifier in double quotes.
std::string quote_name(std::string_view name);

}  // namespace kav::store
