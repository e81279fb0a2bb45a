// The jurisdictions with their dated rates and the boundaries where they apply, from the states'
// official rate and boundary files, as two plain tables of ours in the tax file:
//   TAXjurisdiction (state, type, code, begins, ends, general, general_interstate, food,
//                    food_interstate), keyed by state, type, code and begin day
//   TAXboundary     (state, kind, low, high, begins, ends, state_tax, county, place, specials,
//                    city), indexed by kind and low end for lookups and by state for a state's
//                    replacement
// Codes are numbers, rates whole units (rate_units.h), days CCYYMMDD numbers; a boundary's low
// and high are nine digits, its special districts "TYPE:CODE" blank-separated. They are made by
// the first import that writes them and written only inside the import's unit of work, so
// they commit with its batch or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "rates/sst_records.h"
#include "rates/store_types.h"

namespace kav::rates {

void create_jurisdiction_tables(store::TableStore& store, int tax_table);
bool has_jurisdiction_tables(store::TableStore& store, int tax_table);

// Writes a rate file's rows: the first row of each state takes away the state's rates before.
class RateRowWriter {
 public:
  RateRowWriter(store::TableStore& store, int tax_table);
  ~RateRowWriter();
  // False, writing nothing, when the file gave the jurisdiction a rate from that day already.
  bool add(const JurisdictionRate& rate);
  // The states written, by FIPS number.
  const std::vector<int>& states() const { return states_; }

 private:
  store::TableStore& store_;
  int table_;
  std::vector<int> states_;
  std::unique_ptr<store::FileStatement> insert_;
};

// Writes a boundary file's rows: the first row of each state takes away the state's boundary.
class BoundaryRowWriter {
 public:
  BoundaryRowWriter(store::TableStore& store, int tax_table);
  ~BoundaryRowWriter();
  void add(const BoundaryRecord& boundary);
  const std::vector<int>& states() const { return states_; }

 private:
  store::TableStore& store_;
  int table_;
  std::vector<int> states_;
  std::unique_ptr<store::FileStatement> insert_;
  std::string specials_;
};

// The dated rates of the jurisdictions, held in memory: a state's are a few thousand rows at
// most.
class JurisdictionRates {
 public:
  // Every rate the table holds; none without the table.
  static JurisdictionRates read(store::TableStore& store, int tax_table);
  // Whether the table knows the jurisdiction at all, on any day; a city or place is any of the
  // city types.
  bool knows(int state, JurisdictionKind kind, int type, std::int64_t code) const;
  // The general rate in force on the day; nothing when none is.
  std::optional<RateUnits> rate_on(int state, JurisdictionKind kind, int type, std::int64_t code,
                                   FileDay day) const;

 private:
  using Key = std::tuple<int, int, std::int64_t>;  // state, type, code
  const std::vector<JurisdictionRate>* find(int state, JurisdictionKind kind, int type,
                                            std::int64_t code) const;
  std::map<Key, std::vector<JurisdictionRate>> rates_;
};

// Boundaries of the zip code range or ZIP+4 code looked up, in force on the day.
// The ZIP+4 range (kind 4) that covers the nine digits; nothing when none does.
std::optional<BoundaryRecord> covering_range(store::TableStore& store, int tax_table,
                                             const std::string& nine, FileDay day);
// The 5-digit record (kind Z) that covers the zip code; the one of lowest low end when several.
std::optional<BoundaryRecord> zip_record(store::TableStore& store, int tax_table,
                                         const std::string& zip5, FileDay day);
// Every Z and 4 boundary in force on the day that lies in the zip code, and the 5-digit record
// that covers it, in order of low end.
std::vector<BoundaryRecord> zip_boundaries(store::TableStore& store, int tax_table,
                                           const std::string& zip5, FileDay day);
// Every Z and 4 boundary of the state, in order of low end.
void each_state_boundary(store::TableStore& store, int tax_table, int state,
                         const std::function<void(const BoundaryRecord&)>& visit);

}  // namespace kav::rates
