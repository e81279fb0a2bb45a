/*
 * Packs the parts of many zip codes into shared arrays and gives them back as whole values. A list
 * is opened with its zip code and its parts then go to the end of the shared store, so a first
 * index and a count are enough to find them, and a part can only join the list opened last. Once
 * an order is given, reading by place goes through it.
 */
#include "rates/zip_part_lists.h"

#include <limits>

#include "common/failure.h"

namespace kav::rates {

void ZipPartLists::start(std::string_view zip) {
  // Checked before the casts below, which would cut a larger offset to 32 bits and point the list
  // at another's text or parts.
  constexpr auto kMost = std::numeric_limits<std::uint32_t>::max();
  if (zips_.size() + zip.size() > kMost || parts_.size() >= kMost)
    throw Failure("The import names too many zip codes or parts to hold");
  lists_.push_back({static_cast<std::uint32_t>(zips_.size()),
                    static_cast<std::uint32_t>(zip.size()),
                    static_cast<std::uint32_t>(parts_.size()), 0});
  zips_.append(zip);
}

// Needs a list started before it, as back() on none is undefined.
void ZipPartLists::add(const RatePart& part) {
  if (lists_.back().count == std::numeric_limits<std::uint32_t>::max())
    throw Failure("The import names too many parts of a zip code to hold");
  auto known = name_numbers_.find(part.name);
  if (known == name_numbers_.end()) {
    known = name_numbers_.emplace(part.name, static_cast<std::uint32_t>(names_.size())).first;
    names_.push_back(part.name);
  }
  const auto narrow = [](std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
  };
  const auto kind = static_cast<std::uint8_t>(part.kind);
  // Code and rate move out together when either is too large: a rate of 3,000,000,000 exceeds
  // 2,147,483,647, so both go to wide_ and code holds their index there.
  if (narrow(part.code) && narrow(part.rate)) {
    parts_.push_back({static_cast<std::int32_t>(part.code), static_cast<std::int32_t>(part.rate),
                      known->second, kind, false});
  } else {
    if (wide_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw Failure("The import names too many parts to hold");
    parts_.push_back({static_cast<std::int32_t>(wide_.size()), 0, known->second, kind, true});
    wide_.push_back({part.code, part.rate});
  }
  ++lists_.back().count;
}

void ZipPartLists::keep_in_order(std::vector<std::uint32_t> order) {
  order_ = std::move(order);
  kept_ = true;
}

bool ZipPartLists::has_parts() const {
  for (std::size_t list = 0; list < size(); ++list) {
    if (part_count(list) > 0) return true;
  }
  return false;
}

RatePart ZipPartLists::part(std::size_t list, std::size_t i) const {
  const Part& held = parts_[at(list).first + i];
  const auto kind = static_cast<JurisdictionKind>(held.kind);
  if (held.wide) {
    const WidePart& wide = wide_[static_cast<std::size_t>(held.code)];
    return {kind, wide.code, names_[held.name], wide.rate};
  }
  return {kind, held.code, names_[held.name], held.rate};
}

}  // namespace kav::rates
