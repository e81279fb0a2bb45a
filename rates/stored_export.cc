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

// Writes the rows of a slice of zip codes and their rates: each zip code's whole entry when
// the row shows its places, a filter picks among its states or its parts are asked for (they
// name its county), otherwise its first state alone, searched for the whole slice at once.
class SliceWriter {
 public:
  SliceWriter(store::TableStore& store, const StoreLocations& locations,
              const ExportOptions& options, ExportParts* parts, ExportWriter& writer)
      : store_(store), locations_(locations), options_(options), parts_(parts), writer_(writer) {}

  void add(std::string_view zip, std::string_view rate) {
    if (shows_places(options_) || !options_.states.empty() || parts_) {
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
    zips_.emplace_back(zip);
    rates_.emplace_back(rate);
    if (zips_.size() == kSlice) flush();
  }

  void flush() {
    locations_.first_states(zips_, states_);
    for (std::size_t i = 0; i < zips_.size(); ++i) {
      LocationZip location{zips_[i], {}, {}, {}, {}};
      if (states_[i]) location.states.push_back(std::move(*states_[i]));
      if (const auto row = export_row(&location, zips_[i], rates_[i], options_)) writer_.add(*row);
    }
    zips_.clear();
    rates_.clear();
  }

 private:
  static constexpr std::size_t kSlice = 4096;
  store::TableStore& store_;
  const StoreLocations& locations_;
  const ExportOptions& options_;
  ExportParts* parts_;
  ExportWriter& writer_;
  std::vector<std::string> zips_, rates_;
  std::vector<std::optional<std::string>> states_;
};

}  // namespace

ExportCheck check_stored_export(store::TableStore& store, const ExportOptions& options) {
  const StoreLocations locations(store);
  ExportCheck check;
  each_rate(store, [&](std::string_view zip, std::string_view rate) {
    if (!options.states.empty()) {
      const auto row = export_row(locations.find(zip), zip, rate, options);
      if (!row) return;
      ++check.rows;
      add_export_doubts(row->zip, row->rate, !row->state.empty(), check.doubts);
      return;
    }
    // Without a filter every zip code with a rate is a row; its state is known when its prefix
    // has one, whatever its records say, and is searched for only otherwise.
    ++check.rows;
    const bool state_known = !prefix_states(zip).empty() || locations.first_state(zip);
    add_export_doubts(cp850_to_utf8(zip), stored_units(rate), state_known, check.doubts);
  });
  return check;
}

std::uint64_t write_stored_export(store::TableStore& store, const ExportOptions& options,
                                  std::ostream& out, std::uint64_t total, WorkProgress* progress,
                                  ExportParts* parts) {
  const StoreLocations locations(store);
  ExportWriter writer(options, out, total, progress);
  SliceWriter slices(store, locations, options, parts, writer);
  each_rate(store, [&](std::string_view zip, std::string_view rate) { slices.add(zip, rate); });
  slices.flush();
  return writer.finish();
}

}  // namespace kav::rates
