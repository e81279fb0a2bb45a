// The one form of a rate and of a rate change: every word either read whole or refused.
#include "rates/rate_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "rates/rate_units.h"

namespace {

using kav::rates::RateOperator;

struct WordCase {
  const char* word;
  std::optional<RateOperator> op;  // none when the word is refused
  const char* magnitude = "";
};

TEST(RateNumber, EveryWordIsReadWholeOrRefused) {
  const WordCase cases[] = {
      {"7.25", RateOperator::None, "7.25"},
      {"+0.5", RateOperator::Plus, "0.5"},
      {"-.25", RateOperator::Minus, ".25"},
      {".5", RateOperator::None, ".5"},
      {"007", RateOperator::None, "007"},
      {"-100", RateOperator::Minus, "100"},
      {"7,25", std::nullopt},
      {"7.2.5", std::nullopt},
      {"7.25abc", std::nullopt},
      {"abc7.25", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"1e1", std::nullopt},
      {"7.", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {" 7.25", std::nullopt},
      {"7.25 ", std::nullopt},
      {"9.75%", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto change = kav::rates::read_change(c.word);
    ASSERT_EQ(change.has_value(), c.op.has_value());
    EXPECT_EQ(kav::rates::is_rate_number(c.word), c.op.has_value());
    // An import reads a rate by the same rule; only the blanks around a field are its own.
    const std::string_view word = c.word;
    const bool blanks_around = !word.empty() && (word.front() == ' ' || word.back() == ' ');
    EXPECT_EQ(kav::rates::read_rate(c.word, kav::rates::RateScale::Percent).has_value(),
              c.op.has_value() || blanks_around);
    if (!change) {
      const std::string refusal = kav::rates::change_refusal(c.word);
      EXPECT_NE(refusal.find(std::string("\"") + c.word + "\""), std::string::npos) << refusal;
      EXPECT_NE(refusal.find(kav::rates::kRateForms), std::string::npos) << refusal;
      continue;
    }
    EXPECT_EQ(change->op, *c.op);
    EXPECT_EQ(change->magnitude_text, c.magnitude);
  }
}

}  // namespace
