#include "kavrate/counting_number.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "common/quoted_input.h"

namespace kav::kavrate {

const CLI::Validator kCountingNumber(
    [](std::string& text) -> std::string {
      std::int64_t value = 0;
      const char* end = text.data() + text.size();
      const auto [stop, error] = std::from_chars(text.data(), end, value);
      if (error != std::errc() || stop != end || value < 1)
        return "not a whole number from 1 up: " + quoted_input(text);
      return {};
    },
    "NUMBER");

}  // namespace kav::kavrate
