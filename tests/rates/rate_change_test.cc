/*
 * Checks how a typed reply becomes a change of rate and how the result is kept in the ten
 * characters of TaxNum. A reply is split into operator and magnitude, the magnitude is read as a
 * single precision number and applied to the stored rate, and the sum is written back as text.
 * Further tests cover each end alone: reading stored texts, comparing a typed rate with a stored
 * one, and cutting or filling the field.
 */
#include "rates/rate_change.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/fixed_text.h"
#include "common/records.h"
#include "kavutil/target_dialogs.h"
#include "rates/update_pass.h"

namespace {

using kav::rates::RateOperator;

// A text longer than the field is cut by put_text, which the eleven digit case below relies on.
kav::TaxRecord tax_at(std::string_view rate_text) {
  auto tax = kav::blank_record<kav::TaxRecord>();
  kav::put_text(tax.tax_num, rate_text);
  return tax;
}

struct EntryCase {
  std::string reply;  // as Ask leaves it
  RateOperator op;
  // What is left after one leading sign, kept as typed, blanks and a second sign included.
  std::string magnitude_text;
  float magnitude;
  std::string stored;  // TaxNum after the change on a stored 7.2500
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << "[" << c.reply << "]";
}

class RateEntry : public testing::TestWithParam<EntryCase> {};

// The float is compared exactly, so the expected value must be the single nearest to the typed
// number.
TEST_P(RateEntry, SplitsTheReplyAndChangesAStoredRate) {
  const EntryCase& c = GetParam();
  const kav::rates::RateChange change = kav::rates::split_change(c.reply);
  EXPECT_EQ(change.op, c.op);
  EXPECT_EQ(change.magnitude_text, c.magnitude_text);
  const float magnitude = kav::rates::change_magnitude(change);
  EXPECT_EQ(magnitude, c.magnitude);

  auto tax = tax_at("7.2500");
  kav::rates::store_rate(
      tax, kav::rates::apply_change(kav::rates::stored_rate(tax), magnitude, change.op));
  // The expected text is filled to ten characters, because the field is compared with its padding.
  EXPECT_EQ(kav::text_of(tax.tax_num), kav::fit_text(c.stored, 10));
}

// Only the first sign is the operator: "--1" takes -1 away from 7.25 and gives 8.25. Without a
// sign the magnitude replaces the rate, so an empty reply or "ABC", both read as 0, stores 0.0000,
// while a lone "+" adds 0 and leaves 7.2500.
INSTANTIATE_TEST_SUITE_P(
    Replies, RateEntry,
    testing::Values(EntryCase{"+0.5", RateOperator::Plus, "0.5", 0.5f, "7.7500"},
                    EntryCase{"-.25", RateOperator::Minus, ".25", 0.25f, "7.0000"},
                    EntryCase{"7.25", RateOperator::None, "7.25", 7.25f, "7.2500"},
                    EntryCase{"+ 0.5", RateOperator::Plus, " 0.5", 0.5f, "7.7500"},
                    EntryCase{"+-1", RateOperator::Plus, "-1", -1.0f, "6.2500"},
                    EntryCase{"--1", RateOperator::Minus, "-1", -1.0f, "8.2500"},
                    EntryCase{"+", RateOperator::Plus, "", 0.0f, "7.2500"},
                    EntryCase{"", RateOperator::None, "", 0.0f, "0.0000"},
                    EntryCase{"ABC", RateOperator::None, "ABC", 0.0f, "0.0000"},
                    EntryCase{"1E-2", RateOperator::None, "1E-2", 0.01f, "0.0100"},
                    EntryCase{"-10", RateOperator::Minus, "10", 10.0f, "-2.7500"},
                    EntryCase{"123456789", RateOperator::None, "123456789", 123456792.0f,
                              "123456792."}));

struct ExistingCase {
  std::string reply;
  float value;
  bool equals_stored;  // equal, as single precision, to a stored 7.2500
};

class ExistingRate : public testing::TestWithParam<ExistingCase> {};

// Singles near 7.25 lie about 0.0000005 apart, so 7.250001 stays different while "725E-2" is
// equal. Blanks are skipped and reading stops at the slash, which turns "7 1/2" into 71.
TEST_P(ExistingRate, ComparesWithTheStoredRateAsSingles) {
  const ExistingCase& c = GetParam();
  const float value = kav::rates::existing_rate_value(c.reply);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(value == kav::rates::stored_rate(tax_at("7.2500")), c.equals_stored);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExistingRate,
    testing::Values(ExistingCase{"7.25", 7.25f, true}, ExistingCase{"7.2500", 7.25f, true},
                    ExistingCase{"7 1/2", 71.0f, false}, ExistingCase{"7.250001", 7.250001f, false},
                    ExistingCase{"725E-2", 7.25f, true}, ExistingCase{"ABC", 0.0f, false}));

struct StoredCase {
  std::string tax_num;
  float rate;
};

class StoredRate : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredRate, ReadsAllTenCharacters) {
  EXPECT_EQ(kav::rates::stored_rate(tax_at(GetParam().tax_num)), GetParam().rate);
}

// An empty field reads as 0 and blanks between digits do not end the number. Of the eleven digits
// only ten fit the field, so the last 1 is gone before the rate is read.
INSTANTIATE_TEST_SUITE_P(Texts, StoredRate,
                         testing::Values(StoredCase{"", 0.0f}, StoredCase{"7.2500", 7.25f},
                                         StoredCase{"  7.25", 7.25f}, StoredCase{"1 2 3", 123.0f},
                                         StoredCase{"-0.2500", -0.25f},
                                         StoredCase{"123456789.", 123456792.0f},
                                         StoredCase{"12345678901", 1234567890.0f}));

// The field starts as 9.9999 so that leftover characters would show. Four decimals are written and
// then cut at ten characters: 123456789 becomes 123456792 as a single, and only its point still
// fits.
TEST(StoreRate, BlankFillsAndCutsToTheField) {
  const struct {
    float rate;
    std::string field;
  } cases[] = {
      {0.5f, "0.5000    "},     {-0.25f, "-0.2500   "},       {123.0f, "123.0000  "},
      {12345.0f, "12345.0000"}, {123456789.0f, "123456792."},
  };
  for (const auto& c : cases) {
    auto tax = tax_at("9.9999");
    kav::rates::store_rate(tax, c.rate);
    EXPECT_EQ(kav::text_of(tax.tax_num), c.field) << c.rate;
  }
}

}  // namespace
