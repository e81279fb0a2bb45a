#include "rates/zip_part_lists.h"

#include <utility>

namespace kav::rates {

void ZipPartLists::start(std::string zip) {
  lists_.push_back({std::move(zip), parts_.size(), 0});
}

void ZipPartLists::add(const RatePart& part) {
  auto known = name_numbers_.find(part.name);
  if (known == name_numbers_.end()) {
    known = name_numbers_.emplace(part.name, static_cast<std::uint32_t>(names_.size())).first;
    names_.push_back(part.name);
  }
  parts_.push_back({part.code, part.rate, known->second, part.kind});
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
  return {held.kind, held.code, names_[held.name], held.rate};
}

}  // namespace kav::rates
