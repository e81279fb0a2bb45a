// Location records and a rate table together on arbitrary bytes: the location table made of any
// records (empty fields, no state, a zip code in several states or in none of the forms a zip
// code takes), the table's rows planned against it, the plan's rates exported in every format
// and the exports read back. Properties: no written rate outside 0 to 20 or in another form; a
// state's review share counts zip codes of that state; no text cell of a CSV export starts like
// a formula (a rate cell is as it was written); with five-digit zip codes, reading an export
// back, neutralised or raw, writes nothing.
//
// Input: one byte choosing the rate table's format (0 to 3, or the guess for any other value),
// then location lines "zip|state|area|city|county[|rate]" (a rate gives the zip code a tax
// record), an empty line, and the rate table.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/digits.h"
#include "common/failure.h"
#include "common/fixed_text.h"
#include "fuzz/fuzz_check.h"
#include "rates/csv_reader.h"
#include "rates/import_rows.h"
#include "rates/rate_export.h"
#include "rates/rate_import_plan.h"
#include "tests/harness/sample_locations.h"

namespace {

using kavfuzz::require;
namespace rates = kav::rates;

struct Input {
  std::vector<kav::LocationRecord> records;
  rates::CurrentRates current;
  std::string table;
};

Input read_input(std::string_view text) {
  Input input;
  const std::size_t gap = text.find("\n\n");
  std::string_view lines = text.substr(0, gap);
  if (gap != std::string_view::npos) input.table = text.substr(gap + 2);
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    const kav::LocationRecord record = kav::test::sample::location_from_line(line);
    input.records.push_back(record);
    // The rate stands after the fifth bar.
    std::size_t bars = 0, at = 0;
    while (bars < 5 && at < line.size())
      if (line[at++] == '|') ++bars;
    const std::string zip(kav::trim_right(kav::text_of(record.zip_code)));
    if (bars == 5 && !zip.empty()) input.current[zip] = kav::trim_right(line.substr(at));
  }
  return input;
}

rates::ImportPlan plan_of(const rates::LocationTable& locations, const std::string& table,
                          std::optional<rates::TableFormat> format,
                          const rates::CurrentRates& current) {
  rates::ImportPlanner planner(locations);
  try {
    std::istringstream in(table);
    rates::ImportFile file(in, format);
    rates::ImportRow row;
    rates::RowError error;
    for (;;) {
      const auto next = file.next(row, error);
      if (next == rates::ImportFile::Next::End) break;
      if (next == rates::ImportFile::Next::Row)
        planner.add(row);
      else
        planner.refuse(error);
    }
  } catch (const kav::Failure&) {
    // A table whose header fits no format, or lacks a column the format needs.
  }
  return planner.finish(current);
}

void check_plan(const rates::LocationTable& locations, const rates::ImportPlan& plan) {
  for (const auto& write : plan.writes) {
    const auto units = rates::read_rate(write.new_rate, rates::RateScale::Percent);
    require(units && *units >= 0 && *units <= rates::kHighestRate,
            "a written rate is from 0 to 20");
    require(rates::units_text(*units) == write.new_rate, "a written rate is in our form");
  }
  for (const auto& share : plan.summary.review_states) {
    require(share.changing > 0 && share.changing <= share.zips,
            "a state's review share counts zip codes of that state");
    require(share.zips == locations.zips_in_state(share.state), "a state's zip codes counted");
  }
}

bool five_digits(const std::string& zip) {
  return zip.size() == 5 && kav::all_digits(zip);
}

// No text cell starts like a formula; the rate, the fifth column of each format, is a number.
void check_cells(const std::string& text) {
  std::istringstream in(text);
  rates::CsvReader reader(in);
  rates::CsvRecord record;
  require(reader.next(record), "an export has its header");
  while (reader.next(record)) {
    require(record.malformed.empty() && record.fields.size() > 4, "an export's row reads back");
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      const std::string& field = record.fields[i];
      if (i == 4) {
        require(!field.starts_with('\''), "a rate cell is a number");
        continue;
      }
      const std::size_t first = field.find_first_not_of(' ');
      require(first == std::string::npos ||
                  std::string_view("=+-@\t\r").find(field[first]) == std::string_view::npos,
              "no text cell starts like a formula");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::optional<rates::TableFormat> format;
  if (data[0] < 4) format = static_cast<rates::TableFormat>(data[0]);
  const Input input = read_input({reinterpret_cast<const char*>(data) + 1, size - 1});
  const rates::LocationTable locations(input.records);

  const rates::ImportPlan plan = plan_of(locations, input.table, format, input.current);
  check_plan(locations, plan);
  rates::CurrentRates after = input.current;
  for (const auto& write : plan.writes) after[write.zip] = write.new_rate;
  const bool zips_read_back = std::all_of(after.begin(), after.end(),
                                          [](const auto& item) { return five_digits(item.first); });

  std::vector<std::vector<std::string>> state_filters = {{}};
  if (!locations.all().empty() && !locations.all().front().states.empty())
    state_filters.push_back({locations.all().front().states.front()});
  for (const auto& states : state_filters) {
    for (const rates::ExportFormat export_format :
         {rates::ExportFormat::Csv, rates::ExportFormat::WooCommerce, rates::ExportFormat::Magento,
          rates::ExportFormat::Json}) {
      for (const bool raw : {false, true}) {
        rates::ExportOptions options{export_format, states};
        options.raw_cells = raw;
        std::ostringstream out;
        const std::uint64_t rows =
            rates::write_export(rates::export_rows(locations, after, options), options, out);
        if (export_format == rates::ExportFormat::Json) {
          const auto parsed = nlohmann::json::parse(out.str());
          require(parsed.size() == rows, "the JSON export holds every row");
          continue;
        }
        if (!raw) check_cells(out.str());
        if (!zips_read_back) continue;
        const rates::ImportPlan back = plan_of(locations, out.str(), std::nullopt, after);
        require(back.writes.empty(), "an export read back changes nothing");
      }
    }
  }
  return 0;
}
