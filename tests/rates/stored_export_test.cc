#include "rates/stored_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/current_rates.h"
#include "rates/location_table.h"
#include "rates/rate_export.h"
#include "rates/rate_tables.h"
#include "rates/work_progress.h"
#include "rates/zip_states.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::rates::ExportFormat;
using kav::rates::ExportOptions;
using kav::test::sample::location_from_line;

const std::vector<kav::LocationRecord>& locations() {
  static const std::vector<kav::LocationRecord> table = {
      location_from_line("06390|NY||Fishers Island|Suffolk"),
      location_from_line("06390|CT||Fishers Island|New London"),
      location_from_line("10001|NY||New York|New York"),
      location_from_line("90210|CA||=1+1|Los Angeles"),
      location_from_line("10001|NJ||Hoboken|Hudson"),
      location_from_line("K1A0B|ON||Ottawa|Carleton"),
      location_from_line("k1a0b|QC||Gatineau|Outaouais"),
      location_from_line("07001|||Avenel|Middlesex"),
      location_from_line("00001|||Nowhere|"),
  };
  return table;
}

// Tax records in the order another program may have written them: a zip code twice (its first
// record counts), one without a rate, one without locations, a rate above 20, a zip code of no
// known state, and two that differ only in their letters' case.
const std::vector<std::pair<std::string, std::string>> kTaxes = {
    {"90210", "9.5"}, {"10001", "8.875"}, {"06390", "6.35"},   {"10001", "1"},  {"07001", ""},
    {"34001", "5"},   {"K1A0B", "13"},    {"k1a0b", "14.975"}, {"00001", "25"}, {"07002", "6.625"},
};

class StoredExportTest : public ::testing::Test {
 protected:
  StoredExportTest() {
    store_.open_table(dir_.file("KAV.DBZ"), "KAVinfo", kav::rates::kLocationTable,
                      kav::kLocationLayout);
    store_.open_table(dir_.file("TAX.DBZ"), "TAXinfo", kav::rates::kTaxTable, kav::kTaxLayout);
    kav::test::sample::insert_all(store_, kav::rates::kLocationTable, locations());
    std::vector<kav::TaxRecord> taxes;
    for (const auto& [zip, rate] : kTaxes) {
      auto tax = kav::blank_record<kav::TaxRecord>();
      kav::put_text(tax.zip_code, zip);
      kav::put_text(tax.tax_num, rate);
      taxes.push_back(tax);
    }
    kav::test::sample::insert_all(store_, kav::rates::kTaxTable, taxes);
    kav::test::sample::create_indexes(store_, kav::rates::kLocationTable, kav::TableKind::Location);
    kav::test::sample::create_indexes(store_, kav::rates::kTaxTable, kav::TableKind::Tax);
  }

  kav::test::TempDir dir_;
  kav::store::TableStore store_;
};

// Read from the files as written, every format gives what the rows held whole give, and the
// writing counts and doubts them alike.
TEST_F(StoredExportTest, GivesWhatTheRowsHeldWholeGive) {
  const kav::rates::LocationTable whole(locations());
  for (const ExportFormat format :
       {ExportFormat::Csv, ExportFormat::WooCommerce, ExportFormat::Magento, ExportFormat::Json}) {
    for (const bool with_city : {false, true}) {
      for (const std::vector<std::string>& states :
           {std::vector<std::string>{}, std::vector<std::string>{"nj", "QC"}}) {
        ExportOptions options;
        options.format = format;
        options.with_city = with_city;
        options.states = states;
        SCOPED_TRACE(std::string(kav::rates::export_format_name(format)) +
                     (with_city ? " with cities, " : ", ") + std::to_string(states.size()) +
                     " states");
        store_.begin_reading();
        const auto rows =
            kav::rates::export_rows(whole, kav::rates::read_current_rates(store_), options);
        std::ostringstream held, stored;
        kav::rates::write_export(rows, options, held);
        const auto check = kav::rates::write_stored_export(store_, options, stored);
        store_.rollback_work();
        EXPECT_EQ(stored.str(), held.str());
        EXPECT_EQ(check.rows, rows.size());
        const auto doubts = kav::rates::export_doubts(rows);
        ASSERT_EQ(check.doubts.size(), doubts.size());
        for (std::size_t i = 0; i < doubts.size(); ++i) {
          EXPECT_EQ(check.doubts[i].zip, doubts[i].zip);
          EXPECT_EQ(check.doubts[i].reason, doubts[i].reason);
        }
      }
    }
  }
}

TEST_F(StoredExportTest, DoubtsTheRowsAnImportWouldRefuse) {
  store_.begin_reading();
  std::ostringstream written;
  const auto check = kav::rates::write_stored_export(store_, {}, written);
  store_.rollback_work();
  EXPECT_EQ(check.rows, 8u);  // every zip code with a rate once
  ASSERT_EQ(check.doubts.size(), 2u);
  EXPECT_EQ(check.doubts[0].zip, "00001");
  EXPECT_EQ(check.doubts[0].reason, "rate 25.0000 lies outside 0 to 20 percent");
  EXPECT_EQ(check.doubts[1].reason, "zip code 00001" + std::string(kav::rates::kNoKnownState));
}

// What a progress was told, in order.
class Recorded : public kav::rates::WorkProgress {
 public:
  void advanced(std::uint64_t done, std::uint64_t total) override {
    calls.emplace_back(done, total);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

// The rows are counted as they are written, against the tax table's records, which are at
// least as many: the count of rows is known only when the one reading ends.
TEST_F(StoredExportTest, CountsTheRowsAgainstTheTaxRecords) {
  Recorded progress;
  std::ostringstream written;
  store_.begin_reading();
  const auto check = kav::rates::write_stored_export(store_, {}, written, &progress);
  store_.rollback_work();
  ASSERT_EQ(progress.calls.size(), check.rows);
  for (std::size_t i = 0; i < progress.calls.size(); ++i) {
    EXPECT_EQ(progress.calls[i].first, i + 1);
    EXPECT_EQ(progress.calls[i].second, kTaxes.size());
  }
}

}  // namespace
