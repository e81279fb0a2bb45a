// The writes of an import's plan held packed: each write's texts one after another in one
// buffer, each led by its length, so a plan of a hundred thousand zip codes holds about 3 MB
// where a list of whole writes held 12 MB. A write is given back as a whole one, made when it
// is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "rates/current_rates.h"

namespace kav::rates {

// A rate the import writes, with the state its changes count for (empty when none is known).
// The report's other places of the zip code are read as its rows are written
// (StoreLocations::shared_places), not held with the plan.
struct PlannedWrite : RateWrite {
  std::string state;
};

class PlannedWrites {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PlannedWrite;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = PlannedWrite;

    const_iterator(const PlannedWrites& writes, std::size_t at) : writes_(&writes), at_(at) {}
    PlannedWrite operator*() const { return (*writes_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const PlannedWrites* writes_;
    std::size_t at_;
  };

  void push_back(const PlannedWrite& write);
  std::size_t size() const { return places_.size() - first_; }
  bool empty() const { return size() == 0; }
  // The write at `at` from the first not dropped.
  PlannedWrite operator[](std::size_t at) const;
  PlannedWrite front() const { return (*this)[0]; }
  // Drops the first write; the bytes of the dropped ones are given back with the rest.
  void pop_front() { ++first_; }
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }
  // Each write in place of itself as `turn` makes it; the writes are packed again only from
  // the first that it changes, so a plan it leaves as it was is not held twice.
  template <typename Turn>
  void turn_each(Turn turn) {
    PlannedWrites turned;
    bool changed = false;
    for (std::size_t at = 0; at < size(); ++at) {
      PlannedWrite write = (*this)[at];
      const PlannedWrite before = write;
      turn(write);
      if (!changed) {
        if (same(write, before)) continue;
        changed = true;
        for (std::size_t kept = 0; kept < at; ++kept) turned.push_back((*this)[kept]);
      }
      turned.push_back(write);
    }
    if (changed) *this = std::move(turned);
  }

 private:
  // Where a write's bytes begin.
  struct Place {
    std::uint32_t block;
    std::uint32_t offset;
  };
  static bool same(const PlannedWrite& a, const PlannedWrite& b) {
    return a.zip == b.zip && a.old_rate == b.old_rate && a.new_rate == b.new_rate &&
           a.state == b.state;
  }

  // Each write's bytes: its zip code, its old rate (its length one more, and 0 for none), its
  // new rate and its state, each led by its length. In blocks of a size that the allocator
  // keeps apart from the mapped ones, so that growing them moves nothing and leaves no hole.
  std::deque<Place> places_;
  std::vector<std::string> blocks_;
  std::string packed_;  // a write's bytes while it is packed
  std::size_t first_ = 0;
};

}  // namespace kav::rates
