// The two database files, the record types of their tables and the index sets the programs
// create. The generator and the rebuild read the same tables from here. As a format, each is a
// plain SQLite table of one CHAR(width) column a field, its fields kept as UTF-8 text without
// trailing blanks (store/stored_field.h), its indexes on the sort key of their columns
// (store/sort_key.h):
//   KAVinfo (ZipCode, State, Area, City, County) in KAV.DBZ: one row a place of a zip code;
//           a zip code has a row for each city and county it lies in.
//   TAXinfo (ZipCode, TaxNum, Notes, Hold1, Hold2) in TAX.DBZ: one row a zip code with its rate
//           as text ("8.2500"), a free text in Notes; Hold1 and Hold2 unused by the programs.
// Neither is ever changed in shape by the programs' own tables beside TAXinfo
// (rates/file_versions.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace kav {

inline constexpr std::string_view kLocationFile = "KAV.DBZ";
inline constexpr std::string_view kTaxFile = "TAX.DBZ";

// One column of a record type: its name and width in characters.
struct Column {
  std::string_view name;
  std::size_t width;
};

// A record type: its columns in order. A record is the columns' texts laid end to end.
using Layout = std::span<const Column>;

struct LocationRecord {
  char zip_code[10];
  char state[2];
  char area[25];
  char city[25];
  char county[25];
};
static_assert(sizeof(LocationRecord) == 87);

struct TaxRecord {
  char zip_code[10];
  char tax_num[10];
  char notes[100];
  char hold1[10];
  char hold2[10];
};
static_assert(sizeof(TaxRecord) == 140);

inline constexpr Column kLocationColumns[] = {
    {"ZipCode", 10}, {"State", 2}, {"Area", 25}, {"City", 25}, {"County", 25}};
inline constexpr Column kTaxColumns[] = {
    {"ZipCode", 10}, {"TaxNum", 10}, {"Notes", 100}, {"Hold1", 10}, {"Hold2", 10}};
inline constexpr Layout kLocationLayout{kLocationColumns};
inline constexpr Layout kTaxLayout{kTaxColumns};

// The record laid out as the store reads and writes it.
template <typename Record>
std::span<char> record_bytes(Record& record) {
  return {reinterpret_cast<char*>(&record), sizeof record};
}
template <typename Record>
std::span<const char> record_bytes(const Record& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

// An all-blank record.
template <typename Record>
Record blank_record() {
  Record record;
  auto bytes = record_bytes(record);
  std::fill(bytes.begin(), bytes.end(), ' ');
  return record;
}

// Which of the two tables an index belongs to.
enum class TableKind { Location, Tax };

// One index of a set: its table, its name as created, and its key columns in key order.
struct IndexSpec {
  TableKind table;
  std::string_view name;
  std::vector<std::string_view> columns;
};

// The seven indexes the utility's rebuild deletes and creates, in that order.
const std::vector<IndexSpec>& rebuild_index_set();

// The five indexes the generator creates on the location table, in that order and spelling.
const std::vector<IndexSpec>& generator_index_set();

}  // namespace kav
