// The databases the demo folder holds, made the way scripts/demo makes them, from whatever
// source files a test writes: KAV.DBZ by kavgen, TAX.DBZ from an empty file by one kavutil run on
// redirected input (the rebuild gives it its indexes, whole-state changes set the rates).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/redirected_run.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace kav::test::demofiles {

// (state, rate) pairs applied as whole-state changes, in this order.
using StateRates = std::vector<std::pair<std::string, std::string>>;

// The (state, rate) pairs of a file of "state,rate_percent" lines after a header line, as
// data/state-rates.csv holds them.
inline StateRates read_state_rates(const std::string& path) {
  StateRates rates;
  std::istringstream in(kav::test::read_file(path));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos)
      rates.emplace_back(line.substr(0, comma), line.substr(comma + 1));
  }
  return rates;
}

// The vendor ZIP5 table a script makes of the state rates for (zip code, state) pairs: each zip
// code of a state with a rate once, the rate as a fraction with six decimals, the zip code as a
// spreadsheet leaves it (leading zeros lost), a quoted region name, CR LF line ends.
inline std::string vendor_table(const std::vector<std::pair<std::string, std::string>>& zip_states,
                                const StateRates& rates) {
  std::map<std::string, std::string> fraction;
  for (const auto& [state, percent] : rates) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::stod(percent) / 100);
    fraction[state] = text;
  }
  std::string table =
      "State,ZipCode,TaxRegionName,StateRate,EstimatedCombinedRate,EstimatedCountyRate,"
      "EstimatedCityRate,EstimatedSpecialRate,RiskLevel\r\n";
  std::set<std::string> seen;
  for (const auto& [zip, state] : zip_states) {
    const auto rate = fraction.find(state);
    if (rate == fraction.end() || !seen.insert(zip).second) continue;
    table += state + "," + std::to_string(std::stoi(zip)) + ",\"REGION, " + state + "\"," +
             rate->second + "," + rate->second + ",0,0,0,1\r\n";
  }
  return table;
}

// The replies to kavutil's main menu that rebuild the indexes and then make one whole-state
// change per pair, ending with the quit at the main menu.
inline std::string demo_replies(const StateRates& rates) {
  // Choice 2, then an empty line for the key wait that ends the rebuild.
  std::string replies = "2\n\n";
  for (const auto& [state, rate] : rates) {
    // Rate-change menu, whole state, the state, confirmed; the rate, confirmed; perform it;
    // back to the main menu.
    replies += "1\n1\n" + state + "\nY\n" + rate + "\nY\nY\nQ\n";
  }
  return replies + "Q\n";
}

inline void run_or_stop(const kav::test::Launch& launch, const std::string& input) {
  const auto run = kav::test::run_redirected(launch, input, kav::test::milliseconds{120000});
  if (run.status != 0) {
    ADD_FAILURE() << launch.program << " ended with " << run.status << "\n" << run.err;
    throw kav::test::TestStopped("demo files not made");
  }
}

// Runs kavgen on the source files already in the directory, then makes TAX.DBZ from an empty
// file with kavutil on demo_replies(rates), both with the additions to their environment (a
// held clock, say); fails the test (TestStopped) when a run fails.
inline void make_demo_databases(const std::string& directory, const StateRates& rates,
                                const std::vector<std::string>& environment = {}) {
  run_or_stop({KAVGEN_PATH, {}, directory, environment}, "YES\n");
  kav::test::write_file(directory + "/TAX.DBZ", "");
  run_or_stop({KAVUTIL_PATH, {}, directory, environment}, demo_replies(rates));
}

// The sample's demo databases with the state rates, made once for a whole test suite (its
// SetUpTestSuite) and copied into each test's own folder.
class SuiteDatabases {
 public:
  void make(const StateRates& rates, const std::vector<std::string>& environment = {}) {
    base_ = std::make_unique<TempDir>();
    kav::test::copy_zct_set(SAMPLE_DATA_DIR, base_->path());
    make_demo_databases(base_->path(), rates, environment);
  }
  void drop() { base_.reset(); }
  void copy_to(const TempDir& dir) const { copy_to(dir.path()); }
  void copy_to(const std::string& folder) const {
    kav::test::copy_databases(base_->path(), folder);
  }

 private:
  std::unique_ptr<TempDir> base_;
};

}  // namespace kav::test::demofiles
