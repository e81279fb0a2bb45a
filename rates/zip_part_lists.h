// Many zip codes' lists of parts held in one piece, as an import keeps the parts of every zip
// code it names until it writes them: a part in a few bytes, each name once for all the parts
// that give it, no allocation a zip code beyond its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rates/rate_part.h"

namespace kav::rates {

class ZipPartLists {
 public:
  // Starts the next list, of `zip`; the parts added after it are its own.
  void start(std::string_view zip);
  // Adds a part to the list started last.
  void add(const RatePart& part);
  // From now on the lists are those that `order` names by their place so far, in its order;
  // the others are dropped. Nothing is copied or moved.
  void keep_in_order(std::vector<std::uint32_t> order);

  std::size_t size() const { return kept_ ? order_.size() : lists_.size(); }
  // Whether any list holds a part.
  bool has_parts() const;
  std::string_view zip(std::size_t list) const {
    const List& held = at(list);
    return std::string_view(zips_).substr(held.zip_at, held.zip_size);
  }
  std::size_t part_count(std::size_t list) const { return at(list).count; }
  // Part `i` of list `list`, its name as it was given.
  RatePart part(std::size_t list, std::size_t i) const;

 private:
  // A part in 16 bytes: its code and rate in place when both fit 32 bits, as nearly every
  // part's do, or else as wide_[code].
  struct Part {
    std::int32_t code;
    std::int32_t rate;
    std::uint32_t name;  // names_[name]
    std::uint8_t kind;   // a JurisdictionKind
    bool wide;
  };
  struct WidePart {
    std::int64_t code;
    RateUnits rate;
  };
  // A list in 16 bytes: its zip code's place in zips_, its first part's in parts_.
  struct List {
    std::uint32_t zip_at;
    std::uint32_t zip_size;
    std::uint32_t first;
    std::uint32_t count;
  };

  const List& at(std::size_t list) const { return lists_[kept_ ? order_[list] : list]; }

  std::deque<List> lists_;
  std::string zips_;  // the lists' zip codes one after another
  bool kept_ = false;
  std::vector<std::uint32_t> order_;
  std::deque<Part> parts_;
  std::vector<WidePart> wide_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> name_numbers_;
};

}  // namespace kav::rates
