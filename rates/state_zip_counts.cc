#include "rates/state_zip_counts.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/ascii.h"
#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "rates/zip_states.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

// The states met so far, each once in the text order's sense, numbered; a state field's bytes
// (at most two) are looked up among them only the first time they are met.
class StateNumbers {
 public:
  char16_t number_of(std::string_view state) {
    const std::size_t raw = raw_of(state);
    if (by_raw_[raw] < 0) by_raw_[raw] = number_by_name(state);
    return static_cast<char16_t>(by_raw_[raw]);
  }
  char16_t number_by_name(std::string_view state) {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (compare_text(names_[i], state) == 0) return static_cast<char16_t>(i);
    names_.emplace_back(state);
    return static_cast<char16_t>(names_.size() - 1);
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  static std::size_t raw_of(std::string_view state) {
    const auto byte = [&](std::size_t i) {
      return i < state.size() ? static_cast<std::size_t>(static_cast<unsigned char>(state[i])) : 0;
    };
    return byte(0) << 8 | byte(1);
  }

  std::vector<int> by_raw_ = std::vector<int>(1 << 16, -1);
  std::vector<std::string> names_;
};

// The numbers of each zip code's states. Zip codes of five digits, nearly all of them, have a
// place by their number rather than a hashed one: a table of a million records meets each
// zip code many times.
class ZipStates {
 public:
  std::u16string& of(std::string_view zip) {
    if (const int number = five_digits(zip); number >= 0) {
      const auto at = static_cast<std::size_t>(number);
      seen_[at] = true;
      return five_digit_[at];
    }
    return other_[std::string(zip)];
  }
  // Calls `each` with every zip code met and its states' numbers.
  template <typename Each>
  void for_each(Each each) {
    char zip[6] = {};
    for (std::size_t at = 0; at < seen_.size(); ++at) {
      if (!seen_[at]) continue;
      for (std::size_t i = 0, rest = at; i < 5; ++i, rest /= 10)
        zip[4 - i] = static_cast<char>('0' + rest % 10);
      each(std::string_view(zip, 5), five_digit_[at]);
    }
    for (auto& [text, states] : other_) each(std::string_view(text), states);
  }

 private:
  static constexpr std::size_t kFiveDigits = 100000;
  static int five_digits(std::string_view zip) {
    if (zip.size() != 5) return -1;
    int number = 0;
    for (const char c : zip) {
      if (c < '0' || c > '9') return -1;
      number = number * 10 + (c - '0');
    }
    return number;
  }

  std::vector<bool> seen_ = std::vector<bool>(kFiveDigits, false);
  std::vector<std::u16string> five_digit_ = std::vector<std::u16string>(kFiveDigits);
  std::unordered_map<std::string, std::u16string> other_;
};

void add_number(std::u16string& numbers, char16_t number) {
  if (numbers.find(number) == std::u16string::npos) numbers.push_back(number);
}

}  // namespace

StateCounts count_state_zips(store::TableStore& store) {
  StateNumbers numbers;
  ZipStates states_of_zip;
  store::FileStatement scan(store, kLocationTable, "SELECT ZipCode, State FROM KAVinfo");
  std::string zip_buffer, state_buffer;
  // A field as the record holds it: code page 850, cut to the field's width, without trailing
  // blanks; an ASCII text is its own code page 850 form.
  const auto field = [&](int column, std::size_t width, std::string& buffer) {
    std::string_view text = scan.text_view(column);
    if (!is_ascii(text)) {
      buffer = utf8_to_cp850(text);
      text = buffer;
    }
    return trim_right(text.substr(0, std::min(width, text.size())));
  };
  while (scan.next_row()) {
    const std::string_view zip = field(0, sizeof(LocationRecord::zip_code), zip_buffer);
    if (zip.empty()) continue;
    const std::string_view state = field(1, sizeof(LocationRecord::state), state_buffer);
    std::u16string& states = states_of_zip.of(zip);
    if (!state.empty()) add_number(states, numbers.number_of(state));
  }
  std::vector<int> counts;
  states_of_zip.for_each([&](std::string_view zip, std::u16string& states) {
    if (states.empty())
      for (const std::string& state : prefix_states(zip))
        add_number(states, numbers.number_by_name(state));
    for (const char16_t number : states) {
      if (counts.size() <= number) counts.resize(number + 1u, 0);
      ++counts[number];
    }
  });
  StateCounts result;
  for (std::size_t i = 0; i < counts.size(); ++i)
    result.emplace_back(numbers.names()[i], counts[i]);
  return result;
}

}  // namespace kav::rates
