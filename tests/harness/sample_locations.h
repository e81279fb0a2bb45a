// The sample's location records for tests and benchmarks, read straight from the ZCT files by
// cutting each line at "|", and the tables of a test database.
#pragma once

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "store/table_store.h"

namespace kav::test::sample {

// One line "zip|state|area|city|county" as a location record.
inline kav::LocationRecord location_from_line(std::string_view line) {
  auto record = kav::blank_record<kav::LocationRecord>();
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  fields.resize(5);
  kav::put_text(record.zip_code, fields[0]);
  kav::put_text(record.state, fields[1]);
  kav::put_text(record.area, fields[2]);
  kav::put_text(record.city, fields[3]);
  kav::put_text(record.county, fields[4]);
  return record;
}

// Every line of ZCT1.DAT to ZCT8.DAT in the directory, without CR LF and the closing Ctrl-Z.
inline std::vector<kav::LocationRecord> read_sample_locations(const std::string& directory) {
  std::vector<kav::LocationRecord> records;
  for (char n = '1'; n <= '8'; ++n) {
    const std::string path = directory + "/ZCT" + n + ".DAT";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::string_view rest(bytes);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a')) line.remove_suffix(1);
      if (!line.empty()) records.push_back(location_from_line(line));
    }
  }
  return records;
}

// The rates the sample tax table starts with, by the zip code's last digit: none for 7, 7.2500
// for an even digit, 6.0000 for an odd one. Notes, Hold1 and Hold2 name the zip code.
inline std::vector<kav::TaxRecord> sample_tax_records(
    const std::vector<kav::LocationRecord>& locations) {
  std::vector<kav::TaxRecord> records;
  std::set<std::string> seen;
  for (const auto& location : locations) {
    const std::string zip(kav::trim_right(kav::text_of(location.zip_code)));
    const char last = zip.back();
    if (last == '7' || !seen.insert(zip).second) continue;
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, zip);
    kav::put_text(tax.tax_num, (last - '0') % 2 == 0 ? "7.2500" : "6.0000");
    kav::put_text(tax.notes, "Notes of " + zip);
    kav::put_text(tax.hold1, "A" + zip);
    kav::put_text(tax.hold2, "B" + zip);
    records.push_back(tax);
  }
  return records;
}

// Inserts the records in one unit of work.
template <typename Record>
void insert_all(kav::store::TableStore& store, int table, const std::vector<Record>& records) {
  store.begin_work();
  for (const Record& record : records) store.insert(table, kav::record_bytes(record));
  store.commit_work();
}

// Creates the utility's indexes of one table, as its rebuild does.
inline void create_indexes(kav::store::TableStore& store, int table, kav::TableKind kind) {
  for (const kav::IndexSpec& index : kav::rebuild_index_set()) {
    if (index.table == kind) store.create_index(table, index.name, false, index.columns);
  }
}

}  // namespace kav::test::sample
