#include "rates/sst_import.h"

#include "rates/csv_reader.h"
#include "rates/fips_states.h"
#include "rates/journaled_unit.h"
#include "rates/jurisdiction_tables.h"
#include "rates/location_table.h"
#include "rates/rate_tables.h"
#include "rates/zip_parts.h"
#include "rates/zip_schedule.h"

namespace kav::rates {

namespace {

// An outcome that writes nothing: the rows the unit kept go with it.
struct NothingWritten {};

// What the boundary names that the rate tables lack; empty when they know all of it.
std::string unknown_jurisdiction(const BoundaryRecord& boundary, const JurisdictionRates& rates) {
  const auto lacks = [&](JurisdictionKind kind, int type, std::int64_t code) {
    return !rates.knows(boundary.state, kind, type, code);
  };
  const std::string of_state = " of state " + std::to_string(boundary.state);
  if (boundary.state_tax && lacks(JurisdictionKind::State, 45, boundary.state))
    return "state " + std::to_string(boundary.state);
  if (boundary.county != 0 && lacks(JurisdictionKind::County, 0, boundary.county))
    return "county " + std::to_string(boundary.county) + of_state;
  if (boundary.place != 0 && lacks(JurisdictionKind::City, 1, boundary.place))
    return "place " + std::to_string(boundary.place) + of_state;
  for (const SpecialDistrict& special : boundary.specials) {
    if (lacks(JurisdictionKind::Special, special.type, special.code))
      return "special district " + std::to_string(special.code) + " of type " +
             std::to_string(special.type) + of_state;
  }
  return {};
}

// So many refused rows are a file of another kind or files read out of order: the reading
// stops there, so memory stays bounded, and nothing is imported whatever the options.
constexpr std::size_t kMostRefusedRows = 10000;

bool in_force(const BoundaryRecord& boundary, FileDay day) {
  return boundary.kind != 'A' && boundary.begins <= day && day <= boundary.ends;
}

class SstReader {
 public:
  SstReader(store::TableStore& store, std::istream& in, const SstOptions& options,
            WorkProgress* progress, const LocationTable& locations)
      : store_(store),
        reader_(in),
        options_(options),
        today_(day_of(options.today)),
        stacks_(locations) {
    reader_.report_to(progress, options.import.input_size);
  }

  void read_rates() {
    RateRowWriter writer(store_, kTaxTable);
    JurisdictionRate rate;
    while (next()) {
      if (auto bad = read_rate_record(record_.fields, rate)) {
        refuse(std::move(*bad));
      } else if (!writer.add(rate)) {
        refuse("a second rate of type " + std::to_string(rate.type) + " code " +
               std::to_string(rate.code) + " from the same begin date");
      } else {
        ++counts_.rates;
      }
    }
    // The states' boundaries as they stand now take the new rates.
    const JurisdictionRates rates = JurisdictionRates::read(store_, kTaxTable);
    states_ = writer.states();
    for (const int state : states_) {
      each_state_boundary(store_, kTaxTable, state, [&](const BoundaryRecord& boundary) {
        add_boundary_days(boundary, today_, days_);
        if (in_force(boundary, today_))
          stacks_.add(boundary, parts_sum(boundary_parts(boundary, rates, today_)), 0);
      });
    }
  }

  void read_boundary() {
    const JurisdictionRates rates = JurisdictionRates::read(store_, kTaxTable);
    BoundaryRowWriter writer(store_, kTaxTable);
    BoundaryRecord boundary;
    while (next()) {
      if (auto bad = read_boundary_record(record_.fields, boundary)) {
        refuse(std::move(*bad));
        continue;
      }
      if (const std::string unknown = unknown_jurisdiction(boundary, rates); !unknown.empty()) {
        refuse("it names " + unknown + ", which the rate tables lack (import the rate file first)");
        continue;
      }
      writer.add(boundary);
      add_boundary_days(boundary, today_, days_);
      switch (boundary.kind) {
        case 'Z':
          ++counts_.zip_ranges;
          break;
        case '4':
          ++counts_.plus4_ranges;
          break;
        default:
          ++counts_.address_ranges;
          break;
      }
      if (in_force(boundary, today_))
        stacks_.add(boundary, parts_sum(boundary_parts(boundary, rates, today_)), record_.line);
    }
    states_ = writer.states();
  }

  // Each zip code's rate as a row of its own, for the plan's checks.
  void plan_into(ImportPlanner& planner) {
    for (RowError& error : refused_) planner.refuse(std::move(error));
    for (const ZipStacks::ZipRate& zip : stacks_.rates(options_.policy)) {
      ImportRow row;
      row.line = zip.line;
      row.state = std::string(state_of_fips(zip.state));
      row.zips.push_back({zip.zip, zip.zip});
      row.rate = zip.rate;
      planner.add(row);
      today_rates_[zip.zip] = zip.rate;
    }
  }

  // The days ahead on which the states' zip codes take other rates.
  DaysAhead ahead(const LocationTable& locations) {
    add_rate_days(store_, kTaxTable, states_, today_, days_);
    return parts_ahead(store_, kTaxTable, locations, states_, options_.policy, days_, today_rates_);
  }

  const SstCounts& counts() const { return counts_; }
  const std::vector<int>& states() const { return states_; }
  bool stopped() const { return stopped_; }
  int records() const { return records_; }

 private:
  bool next() {
    for (;;) {
      if (refused_.size() >= kMostRefusedRows) {
        refused_.push_back({record_.line, "the reading stopped after " +
                                              std::to_string(kMostRefusedRows) +
                                              " refused rows; nothing is imported"});
        stopped_ = true;
        return false;
      }
      if (!reader_.next(record_)) return false;
      ++records_;
      if (record_.malformed.empty()) return true;
      refuse(record_.malformed);
    }
  }

  void refuse(std::string reason) { refused_.push_back({record_.line, std::move(reason)}); }

  store::TableStore& store_;
  CsvReader reader_;
  const SstOptions& options_;
  FileDay today_;
  ZipStacks stacks_;
  CsvRecord record_;
  std::vector<RowError> refused_;
  SstCounts counts_;
  int records_ = 0;
  bool stopped_ = false;
  std::vector<int> states_;
  std::set<FileDay> days_;
  std::unordered_map<std::string, RateUnits> today_rates_;
};

}  // namespace

std::string_view sst_format_name(SstFile file) {
  return file == SstFile::Rates ? "sst-rate" : "sst-boundary";
}

SstResult import_sst(store::TableStore& store, std::istream& in, SstFile file,
                     const SstOptions& options, WorkProgress* progress) {
  SstResult result{{std::string(sst_format_name(file)), {}, ImportOutcome::DryRun}, {}};
  const BatchHeader header{options.import.program, "import", options.import.file_name,
                           std::string(sst_format_name(file)) + " --zip5-policy " +
                               std::string(policy_name(options.policy))};
  try {
    result.import.batch = journaled_unit(store, kTaxTable, header, [&](BatchWriter& batch) {
      create_jurisdiction_tables(store, kTaxTable);
      const LocationTable locations = LocationTable::read(store);
      SstReader reader(store, in, options, progress, locations);
      if (file == SstFile::Rates)
        reader.read_rates();
      else
        reader.read_boundary();
      ImportPlanner planner(locations);
      reader.plan_into(planner);
      result.counts = reader.counts();
      DaysAhead ahead = reader.ahead(locations);
      result.ahead = std::move(ahead.days);
      result.more_days = ahead.more;
      result.import.plan = planner.finish(read_current_rates(store));
      // The summary counts the file's records, not the zip codes they reach.
      result.import.plan.summary.rows_read = reader.records();
      ImportOptions deciding = options.import;
      if (reader.stopped()) deciding.skip_bad_rows = false;
      result.import.outcome = outcome_of(result.import.plan.summary, deciding);
      if (result.import.outcome != ImportOutcome::Written) throw NothingWritten{};
      write_plan(store, batch, result.import.plan, write_rate);
      result.schedule = schedule_days(store, kTaxTable, batch.id(), reader.states(), result.ahead,
                                      login_name(), now_stamp());
    });
  } catch (const NothingWritten&) {
    // Its unit is undone: nothing of the file is written.
  }
  return result;
}

}  // namespace kav::rates
