// Many zip codes' lists of parts held in one piece, as an import keeps the parts of every zip
// code it names until it writes them: a part in a few bytes, each name once for all the parts
// that give it, no allocation a zip code beyond its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "rates/rate_part.h"

namespace kav::rates {

class ZipPartLists {
 public:
  // Starts the next list, of `zip`; the parts added after it are its own.
  void start(std::string zip);
  // Adds a part to the list started last.
  void add(const RatePart& part);
  // Starts a list of `zip` with the parts of list `list` of `other`.
  void add_copy(std::string zip, const ZipPartLists& other, std::size_t list);

  std::size_t size() const { return lists_.size(); }
  bool has_parts() const { return !parts_.empty(); }
  const std::string& zip(std::size_t list) const { return lists_[list].zip; }
  std::size_t part_count(std::size_t list) const { return lists_[list].count; }
  // Part `i` of list `list`, its name as it was given.
  RatePart part(std::size_t list, std::size_t i) const;

 private:
  struct Part {
    std::int64_t code;
    RateUnits rate;
    std::uint32_t name;  // names_[name]
    JurisdictionKind kind;
  };
  struct List {
    std::string zip;
    std::size_t first;  // in parts_
    std::uint32_t count;
  };

  std::deque<List> lists_;
  std::deque<Part> parts_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> name_numbers_;
};

}  // namespace kav::rates
