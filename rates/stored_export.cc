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

// The zip code's row: its whole entry when the row shows its places or a filter picks among its
// states, otherwise its first state alone.
std::optional<ExportRow> stored_row(const StoreLocations& locations, std::string_view zip,
                                    std::string_view rate, const ExportOptions& options) {
  if (shows_places(options) || !options.states.empty())
    return export_row(locations.find(zip), zip, rate, options);
  LocationZip location{std::string(zip), {}, {}, {}};
  if (auto state = locations.first_state(zip)) location.states.push_back(std::move(*state));
  return export_row(&location, zip, rate, options);
}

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
                                  std::ostream& out, std::uint64_t total, WorkProgress* progress) {
  const StoreLocations locations(store);
  ExportWriter writer(options, out, total, progress);
  each_rate(store, [&](std::string_view zip, std::string_view rate) {
    if (const auto row = stored_row(locations, zip, rate, options)) writer.add(*row);
  });
  return writer.finish();
}

}  // namespace kav::rates
