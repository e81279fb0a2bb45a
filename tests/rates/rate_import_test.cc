#include "rates/rate_import.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/journal.h"
#include "rates/pass_progress.h"
#include "rates/rate_export.h"
#include "rates/rate_tables.h"
#include "rates/undo_pass.h"
#include "rates/update_pass.h"
#include "tests/harness/demo_files.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::rates::ImportOptions;
using kav::rates::ImportOutcome;
using kav::rates::kLocationTable;
using kav::rates::kTaxTable;

const std::vector<kav::LocationRecord>& sample_locations() {
  static const auto records = kav::test::sample::read_sample_locations(SAMPLE_DATA_DIR);
  return records;
}

kav::test::demofiles::StateRates state_rates() {
  return kav::test::demofiles::read_state_rates(STATE_RATES_CSV);
}

// Both database files of the sample in a directory of their own, the tax table empty.
class SampleFiles {
 public:
  SampleFiles() {
    store.open_table(dir.file("KAV.DBZ"), "KAVinfo", kLocationTable, kav::kLocationLayout);
    store.open_table(dir.file("TAX.DBZ"), "TAXinfo", kTaxTable, kav::kTaxLayout);
    kav::test::sample::insert_all(store, kLocationTable, sample_locations());
    kav::test::sample::create_indexes(store, kLocationTable, kav::TableKind::Location);
    kav::test::sample::create_indexes(store, kTaxTable, kav::TableKind::Tax);
  }

  // Every tax record as "zip|TaxNum|Notes|Hold1|Hold2", sorted.
  std::vector<std::string> tax_rows() {
    store.close();
    auto rows = kav::test::SqlFile(dir.file("TAX.DBZ"))
                    .lines(
                        "SELECT rtrim(ZipCode), rtrim(TaxNum), rtrim(Notes), rtrim(Hold1), "
                        "rtrim(Hold2) FROM TAXinfo ORDER BY 1, 2, 3");
    store.open_table(dir.file("KAV.DBZ"), "KAVinfo", kLocationTable, kav::kLocationLayout);
    store.open_table(dir.file("TAX.DBZ"), "TAXinfo", kTaxTable, kav::kTaxLayout);
    return rows;
  }

  // Adds a tax record as another program would have written it.
  void add_tax(const std::string& zip, const std::string& rate, const std::string& notes = {},
               const std::string& hold1 = {}, const std::string& hold2 = {}) {
    auto tax = kav::blank_record<kav::TaxRecord>();
    kav::put_text(tax.zip_code, zip);
    kav::put_text(tax.tax_num, rate);
    kav::put_text(tax.notes, notes);
    kav::put_text(tax.hold1, hold1);
    kav::put_text(tax.hold2, hold2);
    store.insert(kTaxTable, kav::record_bytes(tax));
  }

  kav::rates::ImportResult import(const std::string& text, ImportOptions options = {}) {
    std::istringstream in(text);
    kav::rates::ImportFile file(in, std::nullopt);
    return kav::rates::import_rates(store, file, options);
  }

  std::string export_text(kav::rates::ExportFormat format) {
    store.begin_work();
    const auto locations = kav::rates::LocationTable::read(store);
    const auto rates = kav::rates::read_current_rates(store);
    store.commit_work();
    std::ostringstream out;
    const kav::rates::ExportOptions options{format, {}};
    kav::rates::write_export(kav::rates::export_rows(locations, rates, options), options, out);
    return out.str();
  }

  kav::test::TempDir dir;
  kav::store::TableStore store;
};

class NoProgress : public kav::rates::PassProgress {
 public:
  void counted(int) override {}
  void safe_point() override {}
};

// The vendor table of the state rates for every sample zip code.
std::string vendor_table_of_state_rates() {
  std::vector<std::pair<std::string, std::string>> zip_states;
  for (const auto& location : sample_locations()) {
    zip_states.emplace_back(kav::trim_right(kav::text_of(location.zip_code)),
                            kav::trim_right(kav::text_of(location.state)));
  }
  return kav::test::demofiles::vendor_table(zip_states, state_rates());
}

TEST(RateImport, StateRatesGiveTheTaxTableOfWholeStateChanges) {
  SampleFiles by_passes;
  NoProgress progress;
  for (const auto& [state, percent] : state_rates()) {
    kav::rates::update_pass(by_passes.store, {kav::rates::TargetKind::WholeState, state, {}, 0},
                            kav::rates::split_change(percent), "kavutil", progress);
  }

  SampleFiles by_import;
  const std::string table = vendor_table_of_state_rates();
  const auto held = by_import.import(table);
  EXPECT_EQ(held.outcome, ImportOutcome::NeedsReview);
  EXPECT_TRUE(by_import.tax_rows().empty());

  const auto result = by_import.import(table, {.accept_review = true});
  ASSERT_EQ(result.outcome, ImportOutcome::Written);
  EXPECT_EQ(result.format, "vendor-zip5");
  EXPECT_TRUE(result.plan.summary.refused.empty());
  EXPECT_TRUE(result.plan.summary.not_in_locations.empty());
  EXPECT_EQ(result.plan.summary.changed, 0);
  EXPECT_EQ(result.plan.summary.added, static_cast<int>(result.plan.writes.size()));
  const auto rows = by_import.tax_rows();
  EXPECT_EQ(rows.size(), result.plan.writes.size());
  EXPECT_EQ(rows, by_passes.tax_rows());
}

TEST(RateImport, ExportsReadBackWithoutAChange) {
  SampleFiles files;
  ASSERT_EQ(files.import(vendor_table_of_state_rates(), {.accept_review = true}).outcome,
            ImportOutcome::Written);
  const auto before = files.tax_rows();
  for (auto format : {kav::rates::ExportFormat::Csv, kav::rates::ExportFormat::WooCommerce,
                      kav::rates::ExportFormat::Magento}) {
    SCOPED_TRACE(static_cast<int>(format));
    const auto result = files.import(files.export_text(format));
    EXPECT_EQ(result.outcome, ImportOutcome::Written);
    EXPECT_EQ(result.plan.summary.unchanged, static_cast<int>(before.size()));
    EXPECT_EQ(result.plan.summary.changed + result.plan.summary.added, 0);
    EXPECT_TRUE(result.plan.writes.empty());
  }
  EXPECT_EQ(files.tax_rows(), before);
}

// An existing tax record changes only its TaxNum (the first of a zip code's records, as the
// update pass takes it); a new one has ZipCode and TaxNum only.
TEST(RateImport, WritesOnlyTaxNum) {
  SampleFiles files;
  files.add_tax("06001", "6.0000", "first", "H1", "H2");
  files.add_tax("06001", "1.0000", "second", "H1", "H2");

  const auto result = files.import("zip,state,city,county,rate\n06001,CT,,,6.35\n06002,CT,,,6.35\n",
                                   {.accept_review = true});
  ASSERT_EQ(result.outcome, ImportOutcome::Written);
  EXPECT_EQ(result.plan.summary.changed, 1);
  EXPECT_EQ(result.plan.summary.added, 1);
  EXPECT_EQ(files.tax_rows(),
            (std::vector<std::string>{"06001|1.0000|second|H1|H2", "06001|6.3500|first|H1|H2",
                                      "06002|6.3500|||"}));
}

struct HeldCase {
  std::string name;
  std::string text;
  ImportOptions options;
  ImportOutcome outcome;
  bool written;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << c.name;
}

class ImportOutcomes : public testing::TestWithParam<HeldCase> {};

const std::string kBadRow = "zip,state,city,county,rate\n06001,CT,,,6.35\n06002,CT,,,x\n";
const std::string kBigMove = "zip,state,city,county,rate\n06001,CT,,,6.35\n";

TEST_P(ImportOutcomes, WriteOnlyWhenNothingStandsInTheWay) {
  const HeldCase& c = GetParam();
  SampleFiles files;
  // 06001 stands at 2.0000, so 6.35 is a move of more than 3 points.
  files.add_tax("06001", "2.0000");
  const auto before = files.tax_rows();
  EXPECT_EQ(files.import(c.text, c.options).outcome, c.outcome);
  EXPECT_EQ(files.tax_rows() != before, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ImportOutcomes,
    testing::Values(
        HeldCase{"bad row", kBadRow, {.accept_review = true}, ImportOutcome::RefusedRows, false},
        HeldCase{"bad row skipped",
                 kBadRow,
                 {.skip_bad_rows = true, .accept_review = true},
                 ImportOutcome::Written,
                 true},
        HeldCase{"bad row before review", kBadRow, {}, ImportOutcome::RefusedRows, false},
        HeldCase{"review", kBigMove, {}, ImportOutcome::NeedsReview, false},
        HeldCase{
            "review accepted", kBigMove, {.accept_review = true}, ImportOutcome::Written, true},
        HeldCase{"dry run",
                 kBigMove,
                 {.dry_run = true, .accept_review = true},
                 ImportOutcome::DryRun,
                 false}));

// A failing write leaves the tax table as it was, even the rates written before it.
TEST(RateImport, AFailedWriteChangesNothing) {
  SampleFiles files;
  const auto before = files.tax_rows();
  std::istringstream in("zip,state,city,county,rate\n06001,CT,,,6.35\n06002,CT,,,6.35\n");
  int writes = 0;
  const auto failing = [&](kav::store::TableStore& store, const kav::rates::RateWrite& write) {
    if (++writes == 2) throw kav::Failure("Disk full");
    kav::rates::write_rate(store, write);
  };
  kav::rates::ImportFile file(in, std::nullopt);
  EXPECT_THROW(
      kav::rates::import_rates(files.store, file, {.accept_review = true}, nullptr, failing),
      kav::Failure);
  EXPECT_EQ(files.tax_rows(), before);
  EXPECT_TRUE(kav::rates::read_batches(files.store, kTaxTable, {}).empty());
}

// The import is one batch holding exactly the rates written; its undo takes the import back,
// added tax records too.
TEST(RateImport, OneBatchThatAnUndoTakesBack) {
  SampleFiles files;
  files.add_tax("06001", "6.0000", "kept");
  const auto before = files.tax_rows();

  const auto result = files.import(
      "zip,state,city,county,rate\n06001,CT,,,6.35\n06002,CT,,,6.35\n06010,CT,,,6.0000\n",
      {.accept_review = true, .file_name = "ct.csv"});
  ASSERT_EQ(result.outcome, ImportOutcome::Written);
  ASSERT_NE(result.batch, 0);
  const auto batch = kav::rates::read_batch(files.store, kTaxTable, result.batch);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->header.program, "kavrate");
  EXPECT_EQ(batch->header.target_kind, "import");
  EXPECT_EQ(batch->header.target, "ct.csv");
  EXPECT_EQ(batch->header.change, "csv");
  EXPECT_EQ(batch->outcome, "complete");
  EXPECT_EQ(batch->count, 3);
  std::vector<std::string> rows;
  for (const auto& row : kav::rates::batch_rows(files.store, kTaxTable, result.batch))
    rows.push_back(row.zip + " " + row.old_rate.value_or("none") + ">" +
                   row.new_rate.value_or("none"));
  EXPECT_EQ(rows, (std::vector<std::string>{"06001 6.0000>6.3500", "06002 none>6.3500",
                                            "06010 none>6.0000"}));

  NoProgress progress;
  const auto plan = kav::rates::plan_undo(files.store, result.batch);
  ASSERT_TRUE(plan);
  kav::rates::undo_pass(files.store, *plan, "kavrate", progress);
  EXPECT_EQ(files.tax_rows(), before);
}

// Many rates of records there, with records added among them: written in runs, the records
// and the journal are those written a record at a time.
TEST(RateImport, ManyRatesWrittenInRunsAsARecordAtATime) {
  constexpr int kZips = 2500;
  std::ostringstream table;
  table << "zip,state,city,county,rate\n";
  for (int i = 0; i < kZips; ++i) table << 10000 + i << ",NY,,,6." << i % 100 << "\n";
  const auto files_and_journal = [&](const kav::rates::RateWriter& writer) {
    SampleFiles files;
    // Every seventh zip code has no record yet, one has two.
    for (int i = 0; i < kZips; ++i)
      if (i % 7 != 3) files.add_tax(std::to_string(10000 + i), "5.0000", "kept");
    files.add_tax("10001", "1.0000", "second");
    std::istringstream in(table.str());
    kav::rates::ImportFile file(in, std::nullopt);
    const auto result =
        kav::rates::import_rates(files.store, file, {.accept_review = true}, nullptr, writer);
    EXPECT_EQ(result.outcome, ImportOutcome::Written);
    EXPECT_EQ(result.plan.summary.added, (kZips + 3) / 7);
    std::vector<std::string> rows = files.tax_rows();
    for (const auto& row : kav::rates::batch_rows(files.store, kTaxTable, result.batch))
      rows.push_back(row.zip + " " + row.old_rate.value_or("none") + ">" +
                     row.new_rate.value_or("none"));
    rows.push_back(std::to_string(kav::rates::read_batch(files.store, kTaxTable, result.batch)
                                      .value_or(kav::rates::Batch{})
                                      .count));
    return rows;
  };
  const auto in_runs = files_and_journal(nullptr);
  ASSERT_EQ(in_runs.size(), 2 * kZips + 2u);
  EXPECT_EQ(in_runs.front(), "10000|6.0000|kept||");
  EXPECT_EQ(in_runs[1], "10001|1.0000|second||");
  EXPECT_EQ(in_runs[2], "10001|6.1000|kept||");
  EXPECT_EQ(in_runs[kZips + 1], "10000 5.0000>6.0000");
  EXPECT_EQ(in_runs[kZips + 4], "10003 none>6.3000");
  EXPECT_EQ(in_runs.back(), std::to_string(kZips));
  EXPECT_EQ(in_runs, files_and_journal(kav::rates::write_rate));
}

// A dry run, a refused row and a review write neither rates nor a batch.
TEST(RateImport, NothingWrittenLeavesNoBatch) {
  SampleFiles files;
  EXPECT_EQ(files.import(kBadRow, {.accept_review = true}).batch, 0);
  EXPECT_EQ(files
                .import("zip,state,city,county,rate\n06001,CT,,,6.35\n",
                        {.dry_run = true, .accept_review = true})
                .outcome,
            ImportOutcome::DryRun);
  EXPECT_FALSE(kav::rates::has_journal(files.store, kTaxTable));
  EXPECT_TRUE(files.tax_rows().empty());
}

}  // namespace
