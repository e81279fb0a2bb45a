#include "rates/target_words.h"

#include "common/enum_names.h"
#include "common/pictures.h"

namespace kav::rates {

namespace {

constexpr NameTable<TargetKind, 4> kNames = {{
    {TargetKind::WholeState, "state"},
    {TargetKind::CityInState, "city"},
    {TargetKind::CountyInState, "county"},
    {TargetKind::CountyAtRate, "county-at"},
}};

}  // namespace

std::string_view target_kind_name(TargetKind kind) {
  return name_of(kNames, kind);
}

std::optional<TargetKind> target_kind_named(std::string_view name) {
  return value_named(kNames, name);
}

std::string target_words(const RateTarget& target) {
  std::string words = target.state;
  if (target.kind != TargetKind::WholeState) words += " " + target.place;
  if (target.kind == TargetKind::CountyAtRate) words += " at " + rate_text(target.existing_rate);
  return words;
}

std::string change_words(const RateChange& change) {
  switch (change.op) {
    case RateOperator::Plus:
      return "+" + change.magnitude_text;
    case RateOperator::Minus:
      return "-" + change.magnitude_text;
    case RateOperator::None:
      break;
  }
  return change.magnitude_text;
}

BatchHeader pass_header(std::string_view program, const RateTarget& target,
                        const RateChange& change) {
  return {std::string(program), std::string(target_kind_name(target.kind)), target_words(target),
          change_words(change)};
}

}  // namespace kav::rates
