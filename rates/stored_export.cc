#include "rates/stored_export.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/rate_tables.h"
#include "rates/store_locations.h"
#include "rates/zip_parts.h"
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
    if (const std::string_view row_key = walk.text_view(2); row_key != key) {
      key.assign(row_key);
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

// Writes the rows of the zip codes and their rates, each counted and checked as it is written:
// each zip code's whole entry when the row needs more than its first state, else that state,
// searched for a slice of zip codes at once.
class RowWriter {
 public:
  RowWriter(store::TableStore& store, const StoreLocations& locations, const ExportOptions& options,
            ExportParts* parts, ExportWriter& writer, ExportCheck& check)
      : store_(store),
        locations_(locations),
        options_(options),
        parts_(parts),
        writer_(writer),
        check_(check) {}

  void add(std::string_view zip, std::string_view rate) {
    if (!shows_first_state_alone(options_) || parts_) {
      if (!fill_export_row(row_, locations_.find(zip), zip, rate, options_)) return;
      if (parts_) {
        row_.parts = parts_of_rate(store_, kTaxTable, parts_->jurisdictions, row_.zip, row_.rate,
                                   parts_->day, row_.county);
        if (!row_.parts) ++parts_->whole;
      }
      write();
      return;
    }
    zips_.emplace_back(zip);
    rates_.emplace_back(rate);
    if (zips_.size() == kSlice) flush();
  }

  void flush() {
    locations_.first_states(zips_, states_);
    for (std::size_t i = 0; i < zips_.size(); ++i) {
      location_.zip = zips_[i];
      location_.states.clear();
      if (states_[i]) location_.states.push_back(std::move(*states_[i]));
      if (fill_export_row(row_, &location_, zips_[i], rates_[i], options_)) write();
    }
    zips_.clear();
    rates_.clear();
  }

 private:
  // A row with no state shown is one of no known state: the filter kept none, or the zip code
  // has none.
  void write() {
    writer_.add(row_);
    ++check_.rows;
    add_export_doubts(row_.zip, row_.rate, !row_.state.empty(), check_.doubts);
  }

  static constexpr std::size_t kSlice = 4096;
  store::TableStore& store_;
  const StoreLocations& locations_;
  const ExportOptions& options_;
  ExportParts* parts_;
  ExportWriter& writer_;
  ExportCheck& check_;
  std::vector<std::string> zips_, rates_;
  std::vector<std::optional<std::string>> states_;
  // Kept from row to row, their strings keeping their room.
  LocationZip location_;
  ExportRow row_;
};

// How many records the tax table holds: at least as many as the rows, for the progress.
std::uint64_t tax_records(store::TableStore& store) {
  store::FileStatement count(store, kTaxTable, "SELECT count(*) FROM TAXinfo");
  return count.next_row() ? static_cast<std::uint64_t>(count.integer(0)) : 0;
}

}  // namespace

ExportCheck write_stored_export(store::TableStore& store, const ExportOptions& options,
                                std::ostream& out, WorkProgress* progress, ExportParts* parts) {
  const StoreLocations locations(store);
  ExportCheck check;
  ExportWriter writer(options, out, progress ? tax_records(store) : 0, progress);
  RowWriter rows(store, locations, options, parts, writer, check);
  each_rate(store, [&](std::string_view zip, std::string_view rate) { rows.add(zip, rate); });
  rows.flush();
  writer.finish();
  return check;
}

}  // namespace kav::rates
