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

void ZipPartLists::add_copy(std::string zip, const ZipPartLists& other, std::size_t list) {
  start(std::move(zip));
  for (std::size_t i = 0; i < other.part_count(list); ++i) add(other.part(list, i));
}

RatePart ZipPartLists::part(std::size_t list, std::size_t i) const {
  const Part& held = parts_[lists_[list].first + i];
  return {held.kind, held.code, names_[held.name], held.rate};
}

}  // namespace kav::rates
