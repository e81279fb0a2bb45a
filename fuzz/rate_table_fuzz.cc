// A rate table import on arbitrary bytes: the file read as each format (and as the format its
// header names), each row read or refused with a line that exists, and the plan against a
// small location table writing only rates from 0 to 20 percent in our form.
//
// Input: one byte choosing the format (0 to 3, or the guess for any other value), then the file.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "fuzz/fuzz_check.h"
#include "rates/import_rows.h"
#include "rates/rate_import_plan.h"
#include "tests/harness/sample_locations.h"

namespace {

using kavfuzz::require;

const kav::rates::LocationTable& locations() {
  static const kav::rates::LocationTable table({
      kav::test::sample::location_from_line("06001|CT||Avon|Hartford"),
      kav::test::sample::location_from_line("90210|CA||Beverly Hills|Los Angeles"),
      kav::test::sample::location_from_line("90211|CA||Beverly Hills|Los Angeles"),
      kav::test::sample::location_from_line("42223|KY||Fort Campbell|Christian"),
      kav::test::sample::location_from_line("42223|TN||Fort Campbell|Montgomery"),
  });
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::optional<kav::rates::TableFormat> format;
  if (data[0] < 4) format = static_cast<kav::rates::TableFormat>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n') +
                                      std::count(text.begin(), text.end(), '\r') + 1);
  std::istringstream in(text);
  try {
    kav::rates::ImportFile file(in, format);
    kav::rates::ImportPlanner planner(locations());
    kav::rates::ImportRow row;
    kav::rates::RowError error;
    int last_line = 1;
    for (;;) {
      const auto next = file.next(row, error);
      if (next == kav::rates::ImportFile::Next::End) break;
      const int line = next == kav::rates::ImportFile::Next::Row ? row.line : error.line;
      require(line > last_line && line <= lines, "rows come in line order after the header");
      last_line = line;
      if (next == kav::rates::ImportFile::Next::Row) {
        require(row.rate >= 0 && row.rate <= kav::rates::kHighestRate, "a row's rate is in range");
        planner.add(row);
      } else {
        require(!error.reason.empty(), "a refused row says why");
        planner.refuse(error);
      }
    }
    const auto plan = planner.finish({{"06001", "6.3500"}, {"90210", "abc"}});
    for (const auto& write : plan.writes) {
      const auto units = kav::rates::read_rate(write.new_rate, kav::rates::RateScale::Percent);
      require(units && *units >= 0 && *units <= kav::rates::kHighestRate,
              "a written rate is from 0 to 20");
      require(kav::rates::units_text(*units) == write.new_rate, "a written rate is in our form");
      require(write.zip.size() == 5, "a written zip code has five digits");
    }
  } catch (const kav::Failure&) {
    // A file whose header fits no format, or lacks a column the format needs.
  }
  return 0;
}
