#include "rates/kept_states.h"

#include <algorithm>

namespace kav::rates {

namespace {

constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kNotKept = 255;

}  // namespace

void KeptStates::add(std::optional<std::string_view> state) {
  if (!state) {
    codes_.push_back(kNone);
    return;
  }
  // Zip codes in order mostly follow one another within a state.
  if (last_ == kNone || states_[last_ - 1u] != *state) {
    const auto at = std::find(states_.begin(), states_.end(), *state);
    if (at != states_.end()) {
      last_ = static_cast<std::uint8_t>(at - states_.begin() + 1);
    } else if (states_.size() + 1 < kNotKept) {
      states_.emplace_back(*state);
      last_ = static_cast<std::uint8_t>(states_.size());
    } else {
      codes_.push_back(kNotKept);
      return;
    }
  }
  codes_.push_back(last_);
}

std::optional<std::string_view> KeptStates::next() {
  if (given_ == codes_.size()) return std::nullopt;
  const std::uint8_t code = codes_[given_++];
  if (code == kNotKept) return std::nullopt;
  if (code == kNone) return std::string_view();
  return states_[code - 1u];
}

}  // namespace kav::rates
