#include "rates/stored_export.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "common/cp850.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/rate_tables.h"
#include "rates/store_locations.h"
#include "rates/zip_parts.h"
#include "rates/zip_states.h"
#include "store/file_statement.h"
#include "store/stored_field.h"

namespace kav::rates {

namespace {

// Calls `each` with the zip code and rate text (code page 850, as the record holds them) of
// every zip code's first tax record along the ZipCode index that has a rate, in that order.
void each_rate(store::TableStore& store,
               const std::function<void(std::string_view, std::string_view)>& each) {
  store::FileStatement walk(
      store, kTaxTable,
      "SELECT ZipCode, TaxNum, kavkey(ZipCode) FROM TAXinfo ORDER BY kavkey(ZipCode), rowid");
  // Zip codes of one key that differ in their letters' case are zip codes of their own, each
  // with its first record.
  std::string key;
  std::vector<std::string> zips_of_key;
  TaxRecord tax;
  while (walk.next_row()) {
    store::put_stored_field(tax.zip_code, sizeof tax.zip_code, walk.text_view(0));
    const std::string_view zip = trim_right(text_of(tax.zip_code));
    if (zip.empty()) continue;
    if (walk.text_view(2) != key) {
      key.assign(walk.text_view(2));
      zips_of_key.clear();
    }
    if (std::find(zips_of_key.begin(), zips_of_key.end(), zip) != zips_of_key.end()) continue;
    zips_of_key.emplace_back(zip);
    store::put_stored_field(tax.tax_num, sizeof tax.tax_num, walk.text_view(1));
    const std::string_view rate = trim_right(text_of(tax.tax_num));
    if (!rate.empty()) each(zip, rate);
  }
}

// Whether the row shows the zip code's cities or county.
bool shows_places(const ExportOptions& options) {
  return options.format == ExportFormat::Csv || options.format == ExportFormat::Json ||
         (options.format == ExportFormat::WooCommerce && options.with_city);
}

// Whether the row shows only the first of the zip code's states of its location table: its
// places are not shown, no filter picks among its states and no parts (which name its county)
// are asked for.
bool shows_first_state_alone(const ExportOptions& options) {
  return !shows_places(options) && options.states.empty() && !options.split && !options.parts;
}

// Writes the rows of the zip codes and their rates: each zip code's whole entry when the row
// needs more than its first state, else that state as the check kept it.
class RowWriter {
 public:
  RowWriter(store::TableStore& store, const StoreLocations& locations, const ExportOptions& options,
            KeptStates& kept, ExportParts* parts, ExportWriter& writer)
      : store_(store),
        locations_(locations),
        options_(options),
        kept_(kept),
        parts_(parts),
        writer_(writer) {}

  void add(std::string_view zip, std::string_view rate) {
    if (!shows_first_state_alone(options_) || parts_) {
      auto row = export_row(locations_.find(zip), zip, rate, options_);
      if (!row) return;
      if (parts_) {
        row->parts = parts_of_rate(store_, kTaxTable, parts_->jurisdictions, row->zip, row->rate,
                                   parts_->day, row->county);
        if (!row->parts) ++parts_->whole;
      }
      writer_.add(*row);
      return;
    }
    location_.zip.assign(zip);
    location_.states.clear();
    if (const auto state = kept_.next()) {
      if (!state->empty()) location_.states.emplace_back(*state);
    } else if (auto searched = locations_.first_state(zip)) {
      location_.states.push_back(std::move(*searched));
    }
    if (const auto row = export_row(&location_, zip, rate, options_)) writer_.add(*row);
  }

 private:
  store::TableStore& store_;
  const StoreLocations& locations_;
  const ExportOptions& options_;
  KeptStates& kept_;
  ExportParts* parts_;
  ExportWriter& writer_;
  LocationZip location_;
};

// Without a filter every zip code with a rate is a row; its state is known when its prefix has
// one, whatever its records say. Its first state is kept for the writing when that is what the
// rows show, searched for a slice of zip codes at once; otherwise it is searched only when the
// prefix has none.
class UnfilteredCheck {
 public:
  UnfilteredCheck(const StoreLocations& locations, bool keeps_states, ExportCheck& check)
      : locations_(locations), keeps_states_(keeps_states), check_(check) {}

  void add(std::string_view zip, std::string_view rate) {
    ++check_.rows;
    if (!keeps_states_) {
      doubt(zip, stored_units(rate), !prefix_states(zip).empty() || locations_.first_state(zip));
      return;
    }
    zips_.emplace_back(zip);
    units_.push_back(stored_units(rate));
    if (zips_.size() == kSlice) flush();
  }

  void flush() {
    locations_.first_states(zips_, states_);
    for (std::size_t i = 0; i < zips_.size(); ++i) {
      check_.states.add(states_[i] ? std::optional<std::string_view>(*states_[i]) : std::nullopt);
      doubt(zips_[i], units_[i], states_[i] || !prefix_states(zips_[i]).empty());
    }
    zips_.clear();
    units_.clear();
  }

 private:
  void doubt(std::string_view zip, RateUnits rate, bool state_known) {
    if (export_doubted(rate, state_known))
      add_export_doubts(cp850_to_utf8(zip), rate, state_known, check_.doubts);
  }

  static constexpr std::size_t kSlice = 4096;
  const StoreLocations& locations_;
  bool keeps_states_;
  ExportCheck& check_;
  std::vector<std::string> zips_;
  std::vector<RateUnits> units_;
  std::vector<std::optional<std::string>> states_;
};

}  // namespace

ExportCheck check_stored_export(store::TableStore& store, const ExportOptions& options) {
  const StoreLocations locations(store);
  ExportCheck check;
  UnfilteredCheck unfiltered(locations, shows_first_state_alone(options), check);
  each_rate(store, [&](std::string_view zip, std::string_view rate) {
    if (options.states.empty()) {
      unfiltered.add(zip, rate);
      return;
    }
    const auto row = export_row(locations.find(zip), zip, rate, options);
    if (!row) return;
    ++check.rows;
    add_export_doubts(row->zip, row->rate, !row->state.empty(), check.doubts);
  });
  unfiltered.flush();
  return check;
}

std::uint64_t write_stored_export(store::TableStore& store, const ExportOptions& options,
                                  std::ostream& out, ExportCheck& check, WorkProgress* progress,
                                  ExportParts* parts) {
  const StoreLocations locations(store);
  ExportWriter writer(options, out, check.rows, progress);
  RowWriter rows(store, locations, options, check.states, parts, writer);
  each_rate(store, [&](std::string_view zip, std::string_view rate) { rows.add(zip, rate); });
  return writer.finish();
}

}  // namespace kav::rates
