/*
 * Splits a typed change into operator and magnitude and applies it to a rate. Values are parsed as
 * doubles and pass through to_single before they are compared or stored, so a typed existing rate
 * and a stored one are rounded alike.
 */
#include "rates/rate_change.h"

#include "common/digits.h"
#include "common/fixed_text.h"
#include "common/number_value.h"
#include "common/pictures.h"

namespace kav::rates {

RateChange split_change(std::string_view reply) {
  RateChange change;
  // Only one sign is taken off: "-0.5" becomes Minus with "0.5", while "+-1" becomes Plus with
  // "-1".
  if (!reply.empty() && (reply.front() == '+' || reply.front() == '-')) {
    change.op = reply.front() == '+' ? RateOperator::Plus : RateOperator::Minus;
    reply.remove_prefix(1);
  }
  change.magnitude_text = std::string(reply);
  change.digits = any_digit(reply);
  change.value = numeric_value(reply);
  return change;
}

float change_magnitude(const RateChange& change) {
  return to_single(change.value);
}

bool has_digits(const RateChange& change) {
  return change.digits;
}

bool reads_as_zero(const RateChange& change) {
  return change_magnitude(change) == 0;
}

float apply_change(float old_rate, float magnitude, RateOperator op) {
  switch (op) {
    case RateOperator::Plus:
      // The sum is formed in double, so to_single does the rounding to single precision.
      return to_single(static_cast<double>(old_rate) + magnitude);
    case RateOperator::Minus:
      return to_single(static_cast<double>(old_rate) - magnitude);
    case RateOperator::None:
      break;
  }
  return magnitude;
}

float existing_rate_value(std::string_view reply) {
  return to_single(numeric_value(reply));
}

float stored_rate(const TaxRecord& tax) {
  return to_single(numeric_value(text_of(tax.tax_num)));
}

void store_rate(TaxRecord& tax, float rate) {
  put_text(tax.tax_num, rate_text(rate));
}

}  // namespace kav::rates
