// The small People table the store tests work on: a record type of three columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "common/records.h"

namespace kav::test {

inline constexpr Column kPeopleColumns[] = {{"Name", 6}, {"Code", 3}, {"Note", 4}};
inline constexpr Layout kPeople{kPeopleColumns};
inline constexpr std::size_t kPeopleSize = [] {
  std::size_t size = 0;
  for (const Column& column : kPeopleColumns) size += column.width;
  return size;
}();

// A People record laid out as the store reads and writes it.
inline std::string person(std::string_view name, std::string_view code, std::string_view note) {
  return fit_text(name, kPeopleColumns[0].width) + fit_text(code, kPeopleColumns[1].width) +
         fit_text(note, kPeopleColumns[2].width);
}

}  // namespace kav::test
