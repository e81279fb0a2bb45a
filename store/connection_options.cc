/*
 * Reads the busy timeout from the environment, keeps the default when the variable is not set, and
 * throws a Failure on a value it cannot take.
 */
#include "store/connection_options.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/failure.h"

namespace kav::store {

namespace {

constexpr const char kVariable[] = "KAV_BUSY_TIMEOUT_MS";

// std::from_chars alone would accept a leading minus sign and stop quietly at the "s" of "5s".
// Empty text is refused, so a variable set to nothing fails too.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

ConnectionOptions program_connection_options() {
  ConnectionOptions options;
  const char* value = std::getenv(kVariable);
  if (value == nullptr) return options;
  const std::string_view text(value);
  // Stays or becomes -1 for text that is not a number or overflows, so one range check refuses
  // them all; 0 and 600000 pass, 600001 does not.
  long long milliseconds = -1;
  if (all_digits(text)) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (error != std::errc() || end != text.data() + text.size()) milliseconds = -1;
  }
  if (milliseconds < 0 || milliseconds > kLongestBusyTimeout.count())
    throw Failure(std::string(kVariable) + " must be a whole number of milliseconds from 0 to " +
                  std::to_string(kLongestBusyTimeout.count()));
  options.busy_timeout = std::chrono::milliseconds(milliseconds);
  return options;
}

}  // namespace kav::store
