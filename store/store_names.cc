#include "store/store_names.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/digits.h"
#include "common/failure.h"

namespace kav::store {

namespace {

constexpr std::size_t kMaxNameLength = 30;

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || !is_letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

void check_name(std::string_view name, std::source_location where) {
  if (!is_valid_name(name)) throw Failure("Invalid name", where);
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_upper(x) == ascii_upper(y);
         });
}

// Names that passed the rule hold no quote; doubling one anyway keeps any text a single
// identifier.
std::string quote_name(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace kav::store
