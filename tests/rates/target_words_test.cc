// A target in words: its names as the tables can hold them, in UTF-8.
#include "rates/target_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kav::rates::RateTarget;
using kav::rates::TargetKind;

TEST(TargetWords, ANameIsKeptAsTheTablesCanHoldIt) {
  struct Case {
    std::string typed;
    std::string held;
  };
  const Case cases[] = {
      {"TRAVIS", "TRAVIS"},      // ASCII
      {"DOÑA ANA", "DOÑA ANA"},  // in code page 850
      {"Añasco", "Añasco"},      // small letters too
      {"KŌKE'E", "K?KE'E"},      // Ō has no code page 850 form
      {"日本", "??"},            // one ? a character, not a byte
      {"A\xFF-B", "A?-B"},       // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(kav::rates::held_name(c.typed), c.held) << c.typed;
}

TEST(TargetWords, TheTargetInWordsIsUtf8) {
  const RateTarget target{TargetKind::CountyAtRate, "NM", "DOÑA ANA", 8.25f};
  EXPECT_EQ(kav::rates::target_words(target), "NM DOÑA ANA at 8.2500");
  // The journal takes the batch's texts in code page 850.
  const auto header = kav::rates::pass_header("kavrate", target, kav::rates::split_change("+0.5"));
  EXPECT_EQ(header.target,
            "NM DO\xA5"
            "A ANA at 8.2500");
  EXPECT_EQ(header.change, "+0.5");
}

}  // namespace
