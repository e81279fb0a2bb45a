#include "rates/target_words.h"

#include "common/cp850.h"
#include "common/enum_names.h"
#include "common/pictures.h"

namespace kav::rates {

namespace {

constexpr NameTable<TargetKind, 5> kNames = {{
    {TargetKind::WholeState, "state"},
    {TargetKind::CityInState, "city"},
    {TargetKind::CountyInState, "county"},
    {TargetKind::CountyAtRate, "county-at"},
    {TargetKind::ZipCodes, "zip"},
}};

// A few zip codes by name, more by their first, last and count: a state's list can run to
// thousands.
std::string zip_words(const std::vector<std::string>& zips) {
  constexpr std::size_t kNamed = 3;
  std::string words;
  if (zips.size() <= kNamed) {
    for (const auto& zip : zips) words += " " + zip;
    return words;
  }
  return " " + zips.front() + " ... " + zips.back() + " (" + std::to_string(zips.size()) +
         " zip codes)";
}

}  // namespace

std::string_view target_kind_name(TargetKind kind) {
  return name_of(kNames, kind);
}

std::optional<TargetKind> target_kind_named(std::string_view name) {
  return value_named(kNames, name);
}

std::string held_name(std::string_view typed) {
  return cp850_to_utf8(utf8_to_cp850(typed));
}

std::string target_words(const RateTarget& target) {
  std::string words = target.state;
  if (target.kind == TargetKind::ZipCodes) return words + zip_words(target.zips);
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
  return {std::string(program), std::string(target_kind_name(target.kind)),
          utf8_to_cp850(target_words(target)), change_words(change)};
}

}  // namespace kav::rates
