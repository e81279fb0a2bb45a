// The two files every rate program works on, KAV.DBZ and TAX.DBZ, found and opened the same way
// by kavutil and kavrate, and the one handle the programs hold on them: RateFiles owns the
// store and both tables, and gives the programs the rate domain's operations and its records.
// The store stays behind it: nothing here needs a header of store/, so a program that includes
// this sees none of the store.
// Its records' texts are UTF-8 and so is what a program gives it; code page 850 stays behind it
// too (utf8_records.h).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rates/effective_date.h"
#include "rates/store_types.h"

namespace kav::rates {

struct Batch;
struct BatchFilter;
struct DueOutcome;
struct ExportCheck;
struct ExportOptions;
struct ExportParts;
struct ImportOptions;
struct ImportResult;
struct JournalRow;
struct LastChange;
struct PassResult;
struct PassScope;
struct PendingChange;
struct PendingReview;
struct RateChange;
struct RateSurvey;
struct RateTarget;
struct ScheduledStep;
struct SharedZip;
struct SstOptions;
struct SstResult;
struct UndoPlan;
struct UndoResult;
struct RatePart;
struct ZipChange;
struct ZipAnswer;
struct ZipParts;
class ImportFile;
class JurisdictionRates;
class PassProgress;
class WorkProgress;
enum class CancelOutcome;
enum class SstFile;

enum class RateFile { Location, Tax };

// The first of the two files that is not there, the location file looked for first; none when
// both are. Opening a table creates a missing file, so this check is the only guard against one.
std::optional<RateFile> missing_rate_file(const std::string& location, const std::string& tax);

class RateFiles {
 public:
  // Read-only files must exist with their tables, and nothing of them is ever written.
  enum class Access { Durable, ReadOnly };

  // A unit of work over both files, held by its scope (store/work_unit.h): undone at the end
  // of the scope unless committed.
  class Unit {
   public:
    Unit(Unit&&) noexcept;
    ~Unit();
    void commit();
    void roll_back();

   private:
    friend class RateFiles;
    explicit Unit(std::unique_ptr<store::WorkUnit> unit);
    std::unique_ptr<store::WorkUnit> unit_;
  };

  RateFiles();
  // Closes the files; a unit of work still open is undone.
  ~RateFiles();
  RateFiles(const RateFiles&) = delete;
  RateFiles& operator=(const RateFiles&) = delete;

  // Refuses one file under both names ("<tax> is the same file as <location>": the program
  // would wait for its own lock), then opens KAVinfo and TAXinfo, brings the tax file's tables to
  // this program's version (file_versions.h), and counts days by the tax file's calendar from then
  // on (file_calendar.h). Joins a unit already open.
  void open(const std::string& location, const std::string& tax, Access access = Access::Durable);
  // Closes both files; a unit of work still open is undone, never committed.
  void close();
  // Fails with "<file> lacks the index <name> (...)" unless both tables have the indexes that
  // lookups and passes walk.
  void require_walked_indexes();
  // The triggers and views of another program that the file holds (file_code.h).
  std::vector<std::string> unrun_code(RateFile file);

  Unit work();
  // A unit that only reads: both files as they stand now, other programs reading meanwhile.
  Unit reading();

  // For rates/ alone: the store under the domain's functions. A program never needs it.
  store::TableStore& store() { return *store_; }

  // Records (zip_records.h, rate_as_of.h), read by the zip codes' forms.
  // The state of each zip code's first location record, in UTF-8; none for a zip code the
  // location table does not hold.
  std::vector<std::optional<std::string>> location_states(const std::vector<std::string>& zips);
  // The steps by which the pending changes, given in the order they apply, would take the zip
  // code's rate from today's.
  std::vector<ScheduledStep> scheduled_steps(const std::vector<std::string>& forms,
                                             const std::vector<PendingChange>& pending);
  RateSurvey survey_rates(const std::optional<Date>& day, Date today);
  bool has_jurisdiction_tables();
  JurisdictionRates jurisdiction_rates();
  std::optional<ZipParts> zip_parts(const JurisdictionRates& rates, const std::string& zip5,
                                    const std::string& plus4, Date day,
                                    std::string_view county_name);
  // A lookup of zip codes, a run at a time (zip_lookup.h).
  std::vector<PendingChange> look_up_zips(
      const std::vector<std::vector<std::string>>& forms_of, Date today,
      const std::optional<Date>& day,
      const std::function<void(std::size_t, const ZipAnswer&)>& answer);
  bool has_zip_part_table();
  // The parts an import kept of the zip code's rate (zip_part_table.h).
  std::optional<std::vector<RatePart>> kept_parts(const std::string& zip,
                                                  std::string_view county_name);

  // Changes and their journal (update_pass.h, shared_zips.h, due_overlap.h, journal.h,
  // last_change.h, undo_pass.h).
  PassResult update_pass(const RateTarget& target, const RateChange& change,
                         std::string_view program, PassProgress& progress, const PassScope& scope);
  PassResult preview_pass(const RateTarget& target, const RateChange& change,
                          PassProgress& progress, const std::vector<std::string>& left_out);
  std::vector<SharedZip> shared_zips(const RateTarget& target,
                                     const std::vector<std::string>& zips);
  std::vector<std::string> due_warnings(Date today, std::vector<std::string> zips);
  std::vector<Batch> read_batches(const BatchFilter& filter);
  std::optional<Batch> read_batch(std::int64_t id);
  std::string batch_note(std::int64_t id);
  std::vector<JournalRow> batch_rows(std::int64_t id);
  std::vector<ZipChange> zip_changes(std::string_view zip);
  std::vector<std::optional<LastChange>> last_changes(const std::vector<std::string>& zips);
  std::optional<UndoPlan> plan_undo(std::int64_t id);
  UndoResult preview_undo(const UndoPlan& plan, PassProgress& progress);
  UndoResult undo_pass(const UndoPlan& plan, std::string_view program, PassProgress& progress,
                       const std::string& note);

  // Scheduled changes (pending_changes.h, pending_review.h, apply_due.h).
  std::vector<PendingChange> all_pending_changes();
  std::vector<PendingChange> open_changes();
  std::vector<PendingChange> due_changes(Date day);
  std::optional<PendingChange> find_pending_change(std::int64_t id);
  // Enters the change with what it was reviewed with, in one unit of work; the change's id.
  std::int64_t schedule_change(const PendingChange& change, const PendingReview& review);
  CancelOutcome cancel_pending_change(std::int64_t id, std::string_view who, std::string_view when);
  PendingReview pending_review(std::int64_t id);
  std::optional<PendingChange> apply_due(
      Date today, std::string_view program, std::string_view who, PassProgress& progress,
      const std::function<void(const DueOutcome&)>& done,
      const std::function<std::optional<PassScope>(const PendingChange&)>& review);

  // Rate tables in and out (rate_import.h, sst_import.h, stored_export.h).
  ImportResult import_rates(ImportFile& file, const ImportOptions& options, WorkProgress* progress);
  SstResult import_sst(std::istream& in, SstFile file, const SstOptions& options,
                       WorkProgress* progress);
  // The places each zip code of a list lies in more than one of, for an import's report
  // (StoreLocations::shared_places), zip codes and places in UTF-8.
  std::vector<std::vector<std::string>> shared_places(const std::vector<std::string>& zips);
  ExportCheck write_stored_export(const ExportOptions& options, std::ostream& out,
                                  WorkProgress* progress, ExportParts* parts);

 private:
  std::unique_ptr<store::TableStore> store_;
};

}  // namespace kav::rates
