// The first state of each zip code an export writes, kept a byte a zip code from the check,
// which searches them, to the writing, which then searches none: memory stays a small part of
// what the rows would take. The byte is a code of the few states met; past 254 of them a zip
// code's state is not kept, and the writing searches it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kav::rates {

class KeptStates {
 public:
  // Keeps the next zip code's state (code page 850, no trailing blanks), none when it has none.
  void add(std::optional<std::string_view> state);
  // The next zip code's state in the order kept, empty when it has none; nothing when it was
  // not kept or every state kept has been given.
  std::optional<std::string_view> next();

 private:
  std::vector<std::uint8_t> codes_;
  std::vector<std::string> states_;  // the state of code c is states_[c - 1]
  std::size_t given_ = 0;
  std::uint8_t last_ = 0;
};

}  // namespace kav::rates
