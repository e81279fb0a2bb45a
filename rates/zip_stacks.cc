/*
 * Gathers, for each zip code, the rates of the boundaries that reach it and picks one by policy. A
 * caller gets a boundary's parts in force from boundary_parts, adds them up with parts_sum and
 * hands boundary and sum to ZipStacks::add. That spreads the boundary over its zip codes through
 * reach, which keeps the lowest 5-digit rate and a count of ZIP+4 codes for each range rate.
 * rates() reads these totals and changes nothing, so it can be called for either policy.
 */
#include "rates/zip_stacks.h"

#include <algorithm>

#include "common/enum_names.h"
#include "rates/fips_states.h"

namespace kav::rates {

namespace {

constexpr int kCodesPerZip = 10000;

// The three policy functions below all read this table, so a new policy needs a row here and a
// larger size.
constexpr NameTable<Zip5Policy, 2> kPolicyNames = {{
    {Zip5Policy::Lowest, "lowest"},
    {Zip5Policy::Dominant, "dominant"},
}};

// The extension of a nine-digit code as a number.
int extension_of(const std::string& nine) {
  return std::stoi(nine.substr(5));
}

}  // namespace

std::string_view policy_name(Zip5Policy policy) {
  return name_of(kPolicyNames, policy);
}

std::optional<Zip5Policy> policy_named(std::string_view name) {
  return value_named(kPolicyNames, name);
}

std::vector<std::string> policy_names() {
  return names_of(kPolicyNames);
}

std::vector<RatePart> boundary_parts(const BoundaryRecord& boundary, const JurisdictionRates& rates,
                                     FileDay day, std::string_view county_name) {
  std::vector<RatePart> parts;
  const auto add = [&](JurisdictionKind kind, int type, std::int64_t code, std::string name) {
    if (const auto rate = rates.rate_on(boundary.state, kind, type, code, day))
      parts.push_back({kind, code, std::move(name), *rate});
  };
  if (boundary.state_tax)
    add(JurisdictionKind::State, 45, boundary.state, std::string(state_of_fips(boundary.state)));
  if (boundary.county != 0)
    add(JurisdictionKind::County, 0, boundary.county,
        county_name.empty() ? "county " + std::to_string(boundary.county)
                            : std::string(county_name));
  if (boundary.place != 0)
    add(JurisdictionKind::City, 1, boundary.place,
        boundary.city.empty() ? "place " + std::to_string(boundary.place) : boundary.city);
  for (const SpecialDistrict& special : boundary.specials)
    add(JurisdictionKind::Special, special.type, special.code,
        "district " + std::to_string(special.code));
  return parts;
}

RateUnits parts_sum(const std::vector<RatePart>& parts) {
  RateUnits sum = 0;
  for (const RatePart& part : parts) sum += part.rate;
  return sum;
}

void ZipStacks::reach(const std::string& zip, const BoundaryRecord& boundary, RateUnits rate,
                      int line) {
  Stacks& stacks = zips_[zip];
  // State 0 marks a zip code not reached before; the first boundary settles its state and line,
  // and later ones leave them alone.
  if (stacks.state == 0) {
    stacks.state = boundary.state;
    stacks.line = line;
  }
  if (boundary.kind == 'Z') {
    stacks.lowest_zip_record = std::min(stacks.lowest_zip_record.value_or(rate), rate);
    return;
  }
  // Cuts the range to this zip code. Of 12345-9000 to 12347-0099, zip code 12345 gets 9000 to
  // 9999, 1,000 codes; 12346 gets all 10,000; and 12347 gets 0 to 99, 100 codes.
  const int low = boundary.low.compare(0, 5, zip) < 0 ? 0 : extension_of(boundary.low);
  const int high =
      boundary.high.compare(0, 5, zip) > 0 ? kCodesPerZip - 1 : extension_of(boundary.high);
  const int codes = high - low + 1;
  const auto same = std::find_if(stacks.covered.begin(), stacks.covered.end(),
                                 [rate](const auto& item) { return item.first == rate; });
  if (same == stacks.covered.end())
    stacks.covered.emplace_back(rate, codes);
  else
    same->second += codes;
}

void ZipStacks::add(const BoundaryRecord& boundary, RateUnits rate, int line) {
  const std::string first = boundary.low.substr(0, 5);
  const std::string last = boundary.high.substr(0, 5);
  reach(first, boundary, rate, line);
  if (last == first) return;
  for (const LocationZip& location : locations_.matching({first, last})) {
    // The ends are reached on their own, whether or not the location table knows them; passing
    // them here too would count their codes twice.
    if (location.zip != first && location.zip != last) reach(location.zip, boundary, rate, line);
  }
  reach(last, boundary, rate, line);
}

std::vector<ZipStacks::ZipRate> ZipStacks::rates(Zip5Policy policy) const {
  std::vector<ZipRate> rates;
  rates.reserve(zips_.size());
  for (const auto& entry : zips_) {
    // A name of its own, not a structured binding: a lambda below refers to it.
    const auto& zip = entry.first;
    const auto& stacks = entry.second;
    // Each rate with the codes it applies to; the codes no range covers take the 5-digit record.
    std::vector<std::pair<RateUnits, int>> applied = stacks.covered;
    int covered = 0;
    for (const auto& item : applied) covered += item.second;
    if (stacks.lowest_zip_record) {
      // Ranges that overlap are added up by size alone, so covered can pass 10,000; the rest then
      // stays at 0 instead of going negative. A 5-digit rate with no codes left is still listed,
      // and the lowest policy can still pick it.
      const int rest = std::max(kCodesPerZip - covered, 0);
      const auto same = std::find_if(applied.begin(), applied.end(), [&](const auto& item) {
        return item.first == *stacks.lowest_zip_record;
      });
      if (same == applied.end())
        applied.emplace_back(*stacks.lowest_zip_record, rest);
      else
        same->second += rest;
    }
    // With a 5-digit record at rate 700 and a range of 2,500 codes at 600, the list is 600 for
    // 2,500 and 700 for 7,500: lowest picks 600, dominant 700. The list is not empty here, since
    // reach records a rate for the zip codes it enters.
    const auto pick = std::min_element(applied.begin(), applied.end(), [&](auto a, auto b) {
      if (policy == Zip5Policy::Dominant && a.second != b.second) return a.second > b.second;
      return a.first < b.first;
    });
    rates.push_back({zip, stacks.state, pick->first, stacks.line});
  }
  // The map is unordered, so the promised zip code order is made here.
  std::sort(rates.begin(), rates.end(),
            [](const ZipRate& a, const ZipRate& b) { return a.zip < b.zip; });
  return rates;
}

}  // namespace kav::rates
