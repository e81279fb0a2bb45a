// A change to a rate: what a dialog or a command line hands to the update pass (the target and
// the change), and the arithmetic of the change on a stored rate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace kav::rates {

// The four kinds of global change, by rate-change menu key "1" to "4", and the zip codes of a
// state that the states' files give a new rate on a day ahead.
enum class TargetKind { WholeState, CityInState, CountyInState, CountyAtRate, ZipCodes };

struct RateTarget {
  TargetKind kind = TargetKind::WholeState;
  // The names in UTF-8, each as the tables can hold it (held_name, target_words.h).
  std::string state;        // the reply to the state prompt, never empty
  std::string place;        // city or county name; empty for WholeState and ZipCodes
  float existing_rate = 0;  // CountyAtRate only
  // ZipCodes only: the zip codes, five digits each, in order.
  std::vector<std::string> zips{};
};

// How the new rate follows from the old one.
enum class RateOperator { None, Plus, Minus };

// A change as read once from its reply, by split_change: the passes, the review and the journal
// take it as it is and read no text again.
struct RateChange {
  RateOperator op = RateOperator::None;
  std::string magnitude_text;  // the reply without its leading sign, possibly empty
  // The magnitude text's numeric value, read once; change_magnitude rounds it, failing on one
  // out of range where the review or a pass takes it, before anything is written.
  double value = 0;
  bool digits = false;  // whether the magnitude text holds a digit at all
};

// A leading "+" or "-" is the operator and the rest the magnitude text; otherwise there is no
// operator and the whole reply is the magnitude text.
RateChange split_change(std::string_view reply);

// The numeric value of the magnitude text, rounded to single precision.
float change_magnitude(const RateChange& change);

// Whether the change's magnitude holds a digit at all.
bool has_digits(const RateChange& change);

// Whether the magnitude is zero as a pass reads it (change_magnitude, which also fails on a
// magnitude out of range), a magnitude without digits included: the change moves no rate, or
// without an operator sets every rate to 0.0000.
bool reads_as_zero(const RateChange& change);

// The old rate plus or minus the magnitude, or the magnitude alone, rounded to single precision.
float apply_change(float old_rate, float magnitude, RateOperator op);

// The value of a reply to "Change what existing tax rate", rounded as a stored rate is.
float existing_rate_value(std::string_view reply);

// The rate a tax record holds: the numeric value of all of TaxNum, in single precision.
float stored_rate(const TaxRecord& tax);

// Writes a rate into TaxNum as rate text, cut or blank-filled to the field.
void store_rate(TaxRecord& tax, float rate);

}  // namespace kav::rates
