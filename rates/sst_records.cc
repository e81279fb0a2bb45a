#include "rates/sst_records.h"

#include <chrono>

#include "common/ascii.h"
#include "common/enum_names.h"
#include "rates/fips_states.h"

namespace kav::rates {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The digits as a number; nothing for an empty text, a sign, a blank inside or too many digits.
std::optional<std::int64_t> whole_number(std::string_view text) {
  text = trimmed(text);
  constexpr std::size_t kMostDigits = 12;
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A code that may be left empty for none.
std::optional<std::int64_t> code_or_none(std::string_view text) {
  if (trimmed(text).empty()) return 0;
  return whole_number(text);
}

std::optional<FileDay> read_day(std::string_view text) {
  text = trimmed(text);
  if (text.size() != 8) return std::nullopt;
  const auto number = whole_number(text);
  if (!number) return std::nullopt;
  const auto value = static_cast<FileDay>(*number);
  if (value == 29991231 || value == kOpenEnd) return kOpenEnd;
  const std::chrono::year_month_day day{
      std::chrono::year(value / 10000),
      std::chrono::month(static_cast<unsigned>(value / 100 % 100)),
      std::chrono::day(static_cast<unsigned>(value % 100))};
  if (!day.ok()) return std::nullopt;
  return value;
}

bool known_state(std::int64_t fips) {
  constexpr std::int64_t kHighestFips = 99;
  return fips <= kHighestFips && !state_of_fips(static_cast<int>(fips)).empty();
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 24;
  return "\"" + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "") + "\"";
}

std::optional<std::string> read_rate_field(const std::string& text, const char* name,
                                           bool may_be_empty, RateUnits& rate) {
  if (may_be_empty && trimmed(text).empty()) {
    rate = 0;
    return std::nullopt;
  }
  const auto units = read_rate(text, RateScale::Fraction);
  if (!units) return std::string(name) + " " + quoted(text) + " is not a rate";
  if (*units < 0 || *units > kHighestRate)
    return std::string(name) + " " + quoted(text) + " lies outside 0 to 20 percent";
  rate = *units;
  return std::nullopt;
}

std::optional<std::string> read_dates(const std::string& begins, const std::string& ends,
                                      FileDay& from, FileDay& to) {
  const auto first = read_day(begins);
  if (!first) return "begin date " + quoted(begins) + " is not a day written CCYYMMDD";
  const auto last = read_day(ends);
  if (!last) return "end date " + quoted(ends) + " is not a day written CCYYMMDD";
  if (*last < *first) return "end date " + quoted(ends) + " lies before the begin date";
  from = *first;
  to = *last;
  return std::nullopt;
}

// The nine digits of a zip code and its extension.
std::optional<std::string> zip_nine(std::string_view zip, std::string_view extension) {
  zip = trimmed(zip);
  extension = trimmed(extension);
  if (zip.size() != 5 || extension.size() != 4) return std::nullopt;
  std::string nine = std::string(zip) + std::string(extension);
  for (const char c : nine) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return nine;
}

// Positions in a boundary record.
enum BoundaryField : std::size_t {
  kRecordType = 0,
  kBegins = 1,
  kEnds = 2,
  kCity = 14,
  kZip = 15,
  kPlus4 = 16,
  kZipLow = 17,
  kExtensionLow = 18,
  kZipHigh = 19,
  kExtensionHigh = 20,
  kState = 22,
  kStateIndicator = 23,
  kCounty = 24,
  kPlace = 25,
  kFirstSpecial = 29,
};

std::optional<std::string> read_range(const std::vector<std::string>& fields,
                                      BoundaryRecord& boundary) {
  switch (boundary.kind) {
    case 'Z': {
      const auto low = zip_nine(fields[kZipLow], "0000");
      const auto high = zip_nine(fields[kZipHigh], "9999");
      if (!low || !high) return std::string("a Z record needs 5-digit zip codes low and high");
      boundary.low = *low;
      boundary.high = *high;
      break;
    }
    case '4': {
      const auto low = zip_nine(fields[kZipLow], fields[kExtensionLow]);
      const auto high = zip_nine(fields[kZipHigh], fields[kExtensionHigh]);
      if (!low || !high)
        return std::string("a 4 record needs zip codes and 4-digit extensions low and high");
      boundary.low = *low;
      boundary.high = *high;
      break;
    }
    default: {
      const bool no_plus4 = trimmed(fields[kPlus4]).empty();
      const auto low = zip_nine(fields[kZip], no_plus4 ? "0000" : fields[kPlus4]);
      const auto high = zip_nine(fields[kZip], no_plus4 ? "9999" : fields[kPlus4]);
      if (!low || !high) return std::string("an A record needs a 5-digit zip code");
      boundary.low = *low;
      boundary.high = *high;
      break;
    }
  }
  if (boundary.high < boundary.low) return std::string("its range ends before it begins");
  return std::nullopt;
}

std::optional<std::string> read_specials(const std::vector<std::string>& fields,
                                         BoundaryRecord& boundary) {
  std::size_t end = fields.size();
  while (end > kFirstSpecial && trimmed(fields[end - 1]).empty()) --end;
  const std::size_t triplets = (end - kFirstSpecial + 2) / 3;
  if (triplets > kMostSpecialDistricts)
    return "it names " + std::to_string(triplets) + " special districts, more than " +
           std::to_string(kMostSpecialDistricts);
  boundary.specials.clear();
  for (std::size_t at = kFirstSpecial; at < end; at += 3) {
    const std::string_view code = at + 1 < end ? std::string_view(fields[at + 1]) : "";
    const std::string_view type = at + 2 < end ? std::string_view(fields[at + 2]) : "";
    if (trimmed(code).empty() && trimmed(type).empty()) continue;
    const auto code_number = whole_number(code);
    const auto type_number = whole_number(type);
    if (!code_number || !type_number)
      return "special district " + std::to_string((at - kFirstSpecial) / 3 + 1) +
             " needs a code and an authority type";
    boundary.specials.push_back({static_cast<int>(*type_number), *code_number});
  }
  return std::nullopt;
}

constexpr NameTable<JurisdictionKind, 4> kKindWords = {{
    {JurisdictionKind::State, "state"},
    {JurisdictionKind::County, "county"},
    {JurisdictionKind::City, "city"},
    {JurisdictionKind::Special, "special"},
}};

}  // namespace

FileDay file_day(int year, unsigned month, unsigned day) {
  return static_cast<FileDay>(year * 10000 + static_cast<int>(month) * 100 + static_cast<int>(day));
}

std::string_view kind_word(JurisdictionKind kind) {
  return name_of(kKindWords, kind);
}

std::optional<JurisdictionKind> kind_of_type(int type) {
  switch (type) {
    case 45:
      return JurisdictionKind::State;
    case 0:
      return JurisdictionKind::County;
    case 1:
    case 2:
    case 3:
    case 5:
      return JurisdictionKind::City;
    case 26:
    case 49:
    case 63:
    case 69:
    case 79:
      return JurisdictionKind::Special;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> read_rate_record(const std::vector<std::string>& fields,
                                            JurisdictionRate& rate) {
  constexpr std::size_t kRateFields = 9;
  if (fields.size() != kRateFields)
    return "a rate record has 9 fields, this one " + std::to_string(fields.size());
  const auto state = whole_number(fields[0]);
  if (!state || !known_state(*state)) return "state code " + quoted(fields[0]) + " names no state";
  const auto type = whole_number(fields[1]);
  if (!type || !kind_of_type(static_cast<int>(*type)))
    return "jurisdiction type " + quoted(fields[1]) + " is not one of the layout's";
  const auto code = whole_number(fields[2]);
  if (!code) return "jurisdiction code " + quoted(fields[2]) + " is not a number";
  rate.state = static_cast<int>(*state);
  rate.type = static_cast<int>(*type);
  rate.code = *code;
  if (auto bad = read_rate_field(fields[3], "general rate", false, rate.general)) return bad;
  if (auto bad = read_rate_field(fields[4], "interstate rate", true, rate.general_interstate))
    return bad;
  if (auto bad = read_rate_field(fields[5], "food rate", true, rate.food)) return bad;
  if (auto bad = read_rate_field(fields[6], "interstate food rate", true, rate.food_interstate))
    return bad;
  return read_dates(fields[7], fields[8], rate.begins, rate.ends);
}

std::optional<std::string> read_boundary_record(const std::vector<std::string>& fields,
                                                BoundaryRecord& boundary) {
  if (fields.size() < kFirstSpecial)
    return "a boundary record has at least 29 fields, this one " + std::to_string(fields.size());
  const std::string_view type = trimmed(fields[kRecordType]);
  const char kind = type.size() == 1 ? ascii_upper(type.front()) : '\0';
  if (kind != 'Z' && kind != '4' && kind != 'A')
    return "record type " + quoted(fields[kRecordType]) + " is not Z, 4 or A";
  boundary.kind = kind;
  if (auto bad = read_dates(fields[kBegins], fields[kEnds], boundary.begins, boundary.ends))
    return bad;
  if (auto bad = read_range(fields, boundary)) return bad;
  const auto state = whole_number(fields[kState]);
  if (!state || !known_state(*state))
    return "state code " + quoted(fields[kState]) + " names no state";
  boundary.state = static_cast<int>(*state);
  const auto indicator = code_or_none(fields[kStateIndicator]);
  if (!indicator) return "state indicator " + quoted(fields[kStateIndicator]) + " is no code";
  boundary.state_tax = *indicator != 0;
  const auto county = code_or_none(fields[kCounty]);
  if (!county) return "county code " + quoted(fields[kCounty]) + " is not a number";
  const auto place = code_or_none(fields[kPlace]);
  if (!place) return "place code " + quoted(fields[kPlace]) + " is not a number";
  boundary.county = *county;
  boundary.place = *place;
  boundary.city = std::string(trimmed(fields[kCity]));
  return read_specials(fields, boundary);
}

}  // namespace kav::rates
