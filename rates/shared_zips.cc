#include "rates/shared_zips.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_text.h"
#include "common/text_order.h"
#include "rates/rate_tables.h"
#include "rates/target_match.h"
#include "rates/tax_record.h"
#include "store/table_store.h"

namespace kav::rates {

namespace {

// The place of a record outside the target, named as the target's kind names places.
std::string place_of(const LocationRecord& location, TargetKind kind) {
  const std::string state(trim_right(text_of(location.state)));
  switch (kind) {
    case TargetKind::WholeState:
    case TargetKind::ZipCodes:
      return state;
    case TargetKind::CityInState:
      return std::string(trim_right(text_of(location.city))) + ", " + state;
    case TargetKind::CountyInState:
    case TargetKind::CountyAtRate:
      break;
  }
  return std::string(trim_right(text_of(location.county))) + ", " + state;
}

std::string zip_count(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " zip code" : " zip codes");
}

}  // namespace

std::vector<SharedZip> shared_zips(store::TableStore& store, const RateTarget& target,
                                   const std::vector<std::string>& zips) {
  std::vector<SharedZip> shared;
  // A zip code's own rate, worked out for it, is no place's rate spilling over.
  if (zips.empty() || target.kind == TargetKind::ZipCodes) return shared;
  std::vector<std::string> found;
  use_index(store, kLocationTable, "Zip");
  store.read_key_list(kLocationTable, zips, found);
  auto location = blank_record<LocationRecord>();
  const HeldTarget held(target);
  for (std::size_t i = 0; i < zips.size(); ++i) {
    SharedZip entry{zips[i], {}};
    for (std::size_t at = 0; at + sizeof location <= found[i].size(); at += sizeof location) {
      std::memcpy(record_bytes(location).data(), found[i].data() + at, sizeof location);
      if (in_target(location, held)) continue;
      std::string place = place_of(location, target.kind);
      const bool known =
          std::any_of(entry.places.begin(), entry.places.end(),
                      [&](const std::string& p) { return compare_text(p, place) == 0; });
      if (!known) entry.places.push_back(std::move(place));
    }
    if (!entry.places.empty()) shared.push_back(std::move(entry));
  }
  return shared;
}

std::string shared_with(TargetKind kind) {
  switch (kind) {
    case TargetKind::WholeState:
    case TargetKind::ZipCodes:
      return "another state";
    case TargetKind::CityInState:
      return "another city";
    case TargetKind::CountyInState:
    case TargetKind::CountyAtRate:
      break;
  }
  return "another county";
}

std::string shared_warning(TargetKind kind, const std::vector<SharedZip>& shared) {
  if (shared.empty()) return {};
  const bool one = shared.size() == 1;
  return zip_count(shared.size()) + " of the target also " + (one ? "lies" : "lie") + " in " +
         shared_with(kind) + ": " + (one ? "its rate changes" : "their rates change") +
         " there too (--skip-shared leaves " + (one ? "it" : "them") + " out)";
}

std::string shared_line(const SharedZip& shared) {
  std::string line = shared.zip + " also lies in ";
  for (std::size_t i = 0; i < shared.places.size(); ++i)
    line += (i == 0 ? "" : "; ") + shared.places[i];
  return line;
}

std::vector<std::string> shared_zip_codes(const std::vector<SharedZip>& shared) {
  std::vector<std::string> zips;
  for (const SharedZip& s : shared) zips.push_back(s.zip);
  std::sort(zips.begin(), zips.end());
  return zips;
}

std::string left_out_note(TargetKind kind, const std::vector<SharedZip>& shared) {
  if (shared.empty()) return {};
  std::string note =
      "left out " + zip_count(shared.size()) + " shared with " + shared_with(kind) + ":";
  for (std::size_t i = 0; i < shared.size(); ++i) note += (i == 0 ? " " : ", ") + shared[i].zip;
  return note;
}

}  // namespace kav::rates
