// An import of a state's official rate file or boundary file: the jurisdictions' dated rates or
// the state's boundary replaced in our tables, and each zip code the boundaries reach given the
// combined rate in force today, as one batch of the journal under the review rules of every
// import, in one unit of work. A refusal, a review, a dry run, a failure or a break leaves the
// tables and the journal as they were.
#pragma once

#include <istream>

#include "rates/effective_date.h"
#include "rates/parts_ahead.h"
#include "rates/rate_import.h"
#include "rates/store_types.h"
#include "rates/work_progress.h"
#include "rates/zip_schedule.h"
#include "rates/zip_stacks.h"

namespace kav::rates {

enum class SstFile { Rates, Boundary };

// "sst-rate", "sst-boundary".
std::string_view sst_format_name(SstFile file);

struct SstOptions {
  ImportOptions import;
  Zip5Policy policy = Zip5Policy::Lowest;
  Date today{};  // the day whose rates the tax table gets
};

struct SstCounts {
  std::int64_t rates = 0;           // rate rows kept
  std::int64_t zip_ranges = 0;      // Z records
  std::int64_t plus4_ranges = 0;    // 4 records
  std::int64_t address_ranges = 0;  // A records, kept for the record
};

struct SstResult {
  ImportResult import;
  SstCounts counts;
  // The days ahead on which parts begin or end and zip codes take another rate, which a written
  // import schedules; days after them were not looked at when `more_days`.
  std::vector<PartsAhead> ahead{};
  bool more_days = false;
  // What a written import scheduled; empty otherwise.
  DaySchedule schedule{};
};

// Reads the file and, when the outcome is Written, keeps its rows in the tables of
// jurisdiction_tables.h, writes the zip codes' rates with a batch of kind "import" (target
// the file name, change the format and the policy) and schedules their rates of the days ahead
// under that batch (zip_schedule.h). A boundary naming a jurisdiction the rate
// tables lack, a rate outside 0 to 20 percent and a malformed row are refused with their line.
SstResult import_sst(store::TableStore& store, std::istream& in, SstFile file,
                     const SstOptions& options, WorkProgress* progress = nullptr);

}  // namespace kav::rates
