// Faults of the disk under the rate passes, in-process: the tests' SQLite file system
// (tests/harness/fault_vfs.h) fails one write, sync, truncation or deletion of the files, or
// cuts the power there and drops every write not synced, at points spread over the whole run of
// a whole-state change with its journal, of the undo of that change, and of an import. After
// each fault both files are sound and the tax table and the journal hold the whole batch or
// none of it; a run reported done is the whole batch, on the disk even when the power goes right
// after it. A single failed write that the pass
// outlives may instead leave a batch marked as a failure, holding exactly the records written.
// The kills of the programs themselves (tests/reliability/crash_test.cc and others) are the
// outer check of the same promise.
//
// KAV_FAULT_POINTS=N asks for N points of each fault in each run (24 by default), spread evenly
// over the run's changes; every change is a point when N is at least their count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/records.h"
#include "rates/rate_change.h"
#include "rates/rate_import.h"
#include "rates/rate_tables.h"
#include "rates/undo_pass.h"
#include "rates/update_pass.h"
#include "tests/harness/case_names.h"
#include "tests/harness/fault_vfs.h"
#include "tests/harness/run_checks.h"
#include "tests/harness/sample_locations.h"
#include "tests/harness/sql_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using kav::rates::kLocationTable;
using kav::rates::kTaxTable;
using kav::test::Fault;
using kav::test::SqlFile;
using kav::test::TempDir;
namespace fs = std::filesystem;

constexpr const char kState[] = "CA";

// Every tax record by zip code: its rate and the other fields, all as stored.
using TaxState = std::map<std::string, std::string>;

struct Batch {
  std::string outcome;
  std::int64_t count = 0;
  // zip -> new rate, "<none>" for a record the batch removed
  std::map<std::string, std::string> rows;
  bool operator==(const Batch&) const = default;
};

// What the files hold: the tax table and every batch of the journal by id.
struct Holding {
  TaxState tax;
  std::map<std::int64_t, Batch> batches;
};

bool has_journal(SqlFile& tax) {
  return tax.value("SELECT count(*) FROM sqlite_schema WHERE name IN ('TAXbatch','TAXchange')") ==
         "2";
}

// The first connection after a power cut rolls back what it left half-written, as the next
// program to open the file would: so the files are read through one that may write.
Holding holding(const std::string& directory) {
  SqlFile tax(directory + "/TAX.DBZ", kav::test::SqlMode::ReadWrite);
  Holding held;
  for (const auto& row : tax.rows("SELECT ZipCode, TaxNum, Notes, Hold1, Hold2 FROM TAXinfo"))
    held.tax[row[0]] = row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4];
  if (!has_journal(tax)) return held;
  for (const auto& row : tax.rows("SELECT id, outcome, count FROM TAXbatch"))
    held.batches[std::stoll(row[0])] = {row[1], std::stoll(row[2]), {}};
  for (const auto& row : tax.rows("SELECT batch, zip, coalesce(new_rate, '<none>') FROM TAXchange"))
    held.batches[std::stoll(row[0])].rows[row[1]] = row[2];
  return held;
}

// The tax table before with the batch's rows applied: what the records must hold when the
// batch is there. Fields other than the rate are blank in a record the batch added.
TaxState with_rows(TaxState state, const Batch& batch) {
  for (const auto& [zip, rate] : batch.rows) {
    if (rate == "<none>") {
      state.erase(zip);
      continue;
    }
    auto& fields = state[zip];
    const auto bar = fields.find('|');
    fields = rate + (bar == std::string::npos ? "|||" : fields.substr(bar));
  }
  return state;
}

// The batches of `after` that `before` does not hold.
std::vector<Batch> new_batches(const Holding& before, const Holding& after) {
  std::vector<Batch> batches;
  for (const auto& [id, batch] : after.batches)
    if (!before.batches.contains(id)) batches.push_back(batch);
  return batches;
}

class Progress : public kav::rates::PassProgress {
 public:
  void counted(int) override {}
  void safe_point() override {}
};

// Both files open as the programs open them.
void open_files(kav::store::TableStore& store, const std::string& directory) {
  store.open_table(directory + "/KAV.DBZ", "KAVinfo", kLocationTable, kav::kLocationLayout);
  store.open_table(directory + "/TAX.DBZ", "TAXinfo", kTaxTable, kav::kTaxLayout);
}

kav::rates::RateTarget whole_state() {
  return {kav::rates::TargetKind::WholeState, kState, {}, 0};
}

std::int64_t change_the_state(kav::store::TableStore& store) {
  Progress progress;
  return kav::rates::update_pass(store, whole_state(), kav::rates::split_change("+.5"), "test",
                                 progress)
      .batch;
}

// The sample's files: every location, a tax record for most zip codes, both index sets; and the
// same after an uncut change of the state, whose batch the undo takes back; and the import.
struct Base {
  TempDir dir;
  std::string start = dir.file("start");
  std::string changed = dir.file("changed");
  std::int64_t change_batch = 0;
  std::string import_table;
  std::string location_bytes;

  Base() {
    fs::create_directory(start);
    const auto locations = kav::test::sample::read_sample_locations(SAMPLE_DATA_DIR);
    {
      kav::store::TableStore store;
      open_files(store, start);
      kav::test::sample::insert_all(store, kLocationTable, locations);
      kav::test::sample::insert_all(store, kTaxTable,
                                    kav::test::sample::sample_tax_records(locations));
      kav::test::sample::create_indexes(store, kLocationTable, kav::TableKind::Location);
      kav::test::sample::create_indexes(store, kTaxTable, kav::TableKind::Tax);
    }
    location_bytes = kav::test::read_file(start + "/KAV.DBZ");
    fs::create_directory(changed);
    kav::test::copy_databases(start, changed);
    {
      kav::store::TableStore store;
      open_files(store, changed);
      change_batch = change_the_state(store);
    }
    // Every zip code of the state at a new rate, one of three by its last digit.
    std::ostringstream table;
    table << "zip,state,city,county,rate\n";
    for (const auto& location : locations) {
      if (kav::trim_right(kav::text_of(location.state)) != kState) continue;
      const std::string zip(kav::trim_right(kav::text_of(location.zip_code)));
      table << zip << "," << kState << ",,," << 8 + (zip.back() - '0') % 3 << ".125\n";
    }
    import_table = table.str();
  }
};

const Base& base() {
  static const Base made;
  return made;
}

// One kind of run: the files it starts from and the work, done on the store.
struct Work {
  const char* name;
  std::string Base::*from;
  std::function<void(kav::store::TableStore&)> work;
};

const Work kWorks[] = {
    {"whole state change", &Base::start, [](auto& store) { change_the_state(store); }},
    {"undo of the change", &Base::changed,
     [](auto& store) {
       const auto plan = kav::rates::plan_undo(store, base().change_batch);
       if (!plan) throw kav::Failure("the change's batch is not in the journal");
       Progress progress;
       kav::rates::undo_pass(store, *plan, "test", progress);
     }},
    {"import", &Base::start,
     [](auto& store) {
       std::istringstream in(base().import_table);
       kav::rates::ImportFile file(in, std::nullopt);
       const auto result = kav::rates::import_rates(store, file, {.accept_review = true});
       if (result.outcome != kav::rates::ImportOutcome::Written)
         throw kav::Failure("the import was not written");
     }},
};

// The run on a fresh copy of its files with the fault armed: whether the work ended normally.
// The store closes as a program's does on the way out; after a power cut the files are then
// left as the disk would hold them.
bool run_once(kav::test::FaultVfs& vfs, const Work& run, const std::string& directory, Fault fault,
              std::int64_t point) {
  kav::test::copy_databases(base().*run.from, directory);
  vfs.arm(fault, point);
  bool done = true;
  try {
    kav::store::TableStore store;
    open_files(store, directory);
    run.work(store);
  } catch (const kav::Failure&) {
    done = false;
  }
  if (fault == Fault::PowerCut)
    vfs.drop_unsynced();
  else
    vfs.disarm();
  return done;
}

// The points of a run of `total` changes: `wanted` of them spread evenly from the first to the
// last, or every one.
std::vector<std::int64_t> spread_points(std::int64_t total, int wanted) {
  std::vector<std::int64_t> points;
  if (wanted <= 0 || total <= 0) return points;
  if (wanted >= total) {
    for (std::int64_t p = 1; p <= total; ++p) points.push_back(p);
    return points;
  }
  for (int i = 0; i < wanted; ++i)
    points.push_back(1 + (wanted == 1 ? 0 : i * (total - 1) / (wanted - 1)));
  return points;
}

void PrintTo(const Work& work, std::ostream* out) {
  *out << work.name;
}

class WriteFault : public testing::TestWithParam<Work> {};

TEST_P(WriteFault, EveryPointLeavesTheBatchWholeOrNone) {
  const Work& run = GetParam();
  // The files are made, and read, before the fault file system stands under SQLite.
  const Holding before = holding(base().*run.from);
  kav::test::FaultVfs vfs;

  // The uncut run: what it leaves, and how many changes it makes.
  TempDir uncut;
  ASSERT_TRUE(run_once(vfs, run, uncut.path(), Fault::None, 0));
  const std::int64_t total = vfs.points();
  ASSERT_GT(total, 0) << "no change went through the fault VFS";
  const Holding after = holding(uncut.path());
  const auto added = new_batches(before, after);
  ASSERT_EQ(added.size(), 1u);
  const Batch& whole = added.front();
  ASSERT_EQ(whole.outcome, "complete");
  ASSERT_EQ(static_cast<std::size_t>(whole.count), whole.rows.size());
  ASSERT_NE(after.tax, before.tax);
  ASSERT_EQ(after.tax, with_rows(before.tax, whole));

  const int wanted = kav::test::env_number("KAV_FAULT_POINTS", 24);
  for (const Fault fault : {Fault::FailOnce, Fault::PowerCut}) {
    const char* fault_name = fault == Fault::FailOnce ? "failed change" : "power cut";
    std::map<std::string, int> outcomes;
    auto points = spread_points(total, wanted);
    // And the power gone right after the run's last change: a run reported done is on the disk.
    if (fault == Fault::PowerCut && !points.empty()) points.push_back(total + 1);
    for (const std::int64_t point : points) {
      if (testing::Test::HasFailure()) break;
      const std::string when =
          std::string(fault_name) +
          (point > total ? " after the last" : " at change " + std::to_string(point)) + " of " +
          std::to_string(total) + " changes";
      TempDir dir;
      const bool done = run_once(vfs, run, dir.path(), fault, point);
      // The location file is only read: byte for byte as it was, or it gets the check.
      if (kav::test::read_file(dir.file("KAV.DBZ")) != base().location_bytes)
        ADD_FAILURE() << "KAV.DBZ written, " << when;
      EXPECT_EQ(SqlFile(dir.file("TAX.DBZ"), kav::test::SqlMode::ReadWrite).integrity(), "ok")
          << when;
      const Holding now = holding(dir.path());
      const auto batches = new_batches(before, now);
      ASSERT_LE(batches.size(), 1u) << when;
      std::string outcome;
      if (batches.empty()) {
        EXPECT_EQ(now.tax, before.tax) << "records without their batch, " << when;
        outcome = "none";
      } else if (batches.front() == whole) {
        EXPECT_EQ(now.tax, after.tax) << when;
        outcome = "whole";
      } else {
        // Only a pass that outlived its failed write ends its batch itself.
        const Batch& part = batches.front();
        EXPECT_EQ(fault, Fault::FailOnce) << "part of a batch after a power cut, " << when;
        EXPECT_EQ(part.outcome, "failure") << when;
        EXPECT_EQ(static_cast<std::size_t>(part.count), part.rows.size()) << when;
        EXPECT_EQ(now.tax, with_rows(before.tax, part)) << when;
        outcome = "failure batch";
      }
      if (done) {
        EXPECT_EQ(outcome, "whole") << "a run reported done, " << when;
      }
      ++outcomes[outcome];
    }
    std::cout << "[ faults   ] " << run.name << ", " << fault_name << ": " << points.size()
              << " points of " << total << " changes; outcomes:";
    for (const auto& [outcome, count] : outcomes) std::cout << " " << outcome << " " << count;
    std::cout << std::endl;
    RecordProperty(std::string(fault_name) == "power cut" ? "power_cuts" : "failed_changes",
                   static_cast<int>(points.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WriteFault, testing::ValuesIn(kWorks),
                         [](const testing::TestParamInfo<Work>& info) {
                           return kav::test::case_name(info.param.name);
                         });

}  // namespace
