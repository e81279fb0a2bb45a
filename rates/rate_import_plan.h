// What an import of a rate table would do, worked out before anything is written: the rows
// expanded against the location table, each zip code's rate (the rates of its priorities
// added), the checks, and the rates to write.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rates/current_rates.h"
#include "rates/import_rows.h"
#include "rates/location_table.h"
#include "rates/planned_writes.h"
#include "rates/rate_part.h"
#include "rates/rate_units.h"
#include "rates/zip_part_lists.h"

namespace kav::rates {

// A review is asked for when more than this share of a state's zip codes change rate, or when
// any rate moves by more than kReviewMove (rate_units.h).
inline constexpr int kReviewPercentOfState = 5;

// A zip code the file gives two rates at one priority: each line with its rate. Not imported.
struct TwoRates {
  std::string zip;
  std::vector<std::pair<int, RateUnits>> rows;
};

// A rate that moves by more than kReviewMove.
struct RateMove {
  std::string zip;
  std::string old_rate;
  std::string new_rate;
};

// A state with more than kReviewPercentOfState percent of its zip codes changing.
struct StateShare {
  std::string state;
  int changing = 0;
  int zips = 0;  // of the state in the location table
};

struct ImportSummary {
  int rows_read = 0;  // every row after the header, refused ones too
  // Rows that cannot be read, and rows whose zip code lies in another state than the row's or
  // in none that the location table or the zip-code prefixes know.
  std::vector<RowError> refused;
  int changed = 0;
  int unchanged = 0;
  int added = 0;                              // zip codes that get a tax record
  std::vector<std::string> not_in_locations;  // imported
  std::vector<TwoRates> twice;                // not imported
  std::vector<std::string> above_limit;       // priorities adding up above 20 percent; not imported
  std::vector<int> matched_nothing;           // lines of rows no zip code fits
  std::vector<StateShare> review_states;
  std::vector<RateMove> review_moves;

  // Zip codes the file names but the import drops are never left out unsaid.
  bool needs_review() const {
    return !review_states.empty() || !review_moves.empty() || !twice.empty() ||
           !above_limit.empty();
  }
};

struct ImportPlan {
  ImportSummary summary;
  // In zip code order; made as the entries they come from are dropped, packed.
  PlannedWrites writes;
  // When the planner keeps parts: every zip code it imports (a write or not), with the parts
  // the file gives it, in zip code order.
  ZipPartLists parts;
};

// Takes the rows of a file one by one; keeps one entry per zip code, so memory does not grow
// with rows that repeat zip codes.
class ImportPlanner {
 public:
  explicit ImportPlanner(const LocationSource& locations) : locations_(locations) {}

  // Keeps the parts the rows give each zip code: a vendor's columns of parts, or rows of
  // several priorities (1 the state, 2 the county, 3 the city, 4 on the special districts, each
  // named as the row names its rate).
  void keep_parts() { keep_parts_ = true; }
  void add(const ImportRow& row);
  void refuse(RowError error);
  // The plan against the rates the tax table holds now.
  ImportPlan finish(const CurrentRates& current);
  // The same, the rates asked for a list of zip codes at a time (in zip code order).
  ImportPlan finish(const RatesOf& rates_of);

 private:
  struct PriorityRate {
    RateUnits rate;
    int priority;
    int line;
    std::uint32_t name = 0;  // the row's name of its rate, as names_[n - 1]; 0 for none
  };
  // What few zip codes have: the rates of other priorities, and the rows that give one
  // priority two rates.
  struct MoreRates {
    std::vector<PriorityRate> more;
    std::vector<std::pair<int, RateUnits>> conflict;
  };
  // One for each zip code the file names, so kept small: the first priority's rate in place
  // (nearly every zip code has no other), the rest apart, the state by its number.
  struct ZipEntry {
    PriorityRate first{};
    // Its other rates as more_rates_[n - 1]; 0 for none.
    std::uint32_t more = 0;
    bool has_rate = false;
    bool located = false;
    // The state of its write, by its first row's state, as states_[n - 1]; 0 for none. Its
    // change counts for that state's share when the zip code is located.
    std::uint32_t state = 0;
    // The parts its row gives, as list n - 1 of read_parts_ (the plan's parts in the end);
    // 0 for none.
    std::uint32_t parts = 0;
  };

  // The entry's other rates, made at the first; none without them.
  MoreRates& more_rates(ZipEntry& entry);
  const MoreRates* more_rates(const ZipEntry& entry) const {
    return entry.more > 0 ? &more_rates_[entry.more - 1] : nullptr;
  }
  // The number in read_parts_ of the zip code's list in the plan: the parts its rows give it.
  std::uint32_t plan_parts(const std::string& zip, const ZipEntry& entry);
  std::uint32_t name_number(const std::string& name);

  // Why the row's single zip code lies outside the row's state; empty when it does not.
  std::string state_refusal(const ZipPattern& zip, const std::string& row_state) const;
  // location is null for a zip code the location table lacks.
  void assign(const std::string& zip, const ImportRow& row, const LocationZip* location);
  // A zip code with a record of the row's state (surely_in_state).
  void assign_in_state(const std::string& zip, const ImportRow& row);
  void add_rate(const std::string& zip, ZipEntry& entry, const ImportRow& row);
  // The number a state goes by in an entry; 0 for none (empty).
  std::uint32_t state_number(const std::string& state);
  bool fits(const LocationZip& location, const ImportRow& row) const;
  // The state a located zip code's changes count for: its rows' state, or for a row of every
  // state its first (zip_states.h); empty when it has none.
  std::string state_of(const LocationZip& location, const std::string& row_state) const;

  const LocationSource& locations_;
  std::unordered_map<std::string, ZipEntry> entries_;
  std::vector<MoreRates> more_rates_;
  std::vector<std::string> states_;
  std::vector<bool> in_state_;  // of the row's zip codes, those surely in its state
  ImportSummary summary_;
  bool keep_parts_ = false;
  std::vector<std::string> names_;
  std::uint32_t row_name_ = 0;  // the name of the row being added, as names_[n - 1]
  std::unordered_map<std::string, std::uint32_t> name_numbers_;
  ZipPartLists read_parts_;
};

}  // namespace kav::rates
