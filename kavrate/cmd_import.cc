// kavrate import FILE: a vendor's or a shop's rate table read into the tax table, one batch in
// the journal, after the checks of the plan.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <utility>

#include "common/failure.h"
#include "common/files.h"
#include "kavrate/command.h"
#include "kavrate/pending_rows.h"
#include "kavrate/progress_bar.h"
#include "rates/rate_import.h"
#include "rates/sst_import.h"

namespace kav::kavrate {

namespace {

// Reads a rate table from a file or standard input into the tax table and reports what came of it.
// run_import takes one of two paths: a format named as a state's official file goes to import_sst,
// any other becomes an ImportFile for import_rates. Both yield an ImportResult, which
// import_report turns into streamed rows, findings, notes and figures, and status_of into the exit
// status. Streaming the rows empties the plan's list of writes, so whatever needs that list must
// read it before import_report runs.
struct ImportCommandOptions {
  std::string file;
  std::string format;
  // Looked up only on the path of the states' files; the other formats ignore it.
  std::string policy = "lowest";
  // The flags write straight into this; run_import adds the input's size and name before either
  // import gets it.
  rates::ImportOptions import;
};

// The states' official files, which have no header to tell their format by.
std::optional<rates::SstFile> sst_file_named(const std::string& format) {
  for (const rates::SstFile file : {rates::SstFile::Rates, rates::SstFile::Boundary}) {
    if (format == rates::sst_format_name(file)) return file;
  }
  // Also the answer for an empty format, which sends run_import on to guess from the header line.
  return std::nullopt;
}

// The names --format accepts. run_import resolves each through sst_file_named or
// rates::format_named, so a name added here needs one of them to know it.
std::vector<std::string> import_format_names() {
  std::vector<std::string> names = rates::format_names();
  for (const rates::SstFile file : {rates::SstFile::Rates, rates::SstFile::Boundary})
    names.emplace_back(rates::sst_format_name(file));
  return names;
}

// Only 1 takes the singular: 0 gives "0 rows".
std::string counted(std::size_t n, const std::string& one, const std::string& many, Format format) {
  return figure(static_cast<std::int64_t>(n), format) + " " + (n == 1 ? one : many);
}

// The move of a rate that asks for a review, in whole points.
std::string review_move() {
  // Keeps the division below exact: with a limit of 2.5 points the text would otherwise say 2.
  static_assert(rates::kReviewMove % rates::kUnitsPerPercent == 0);
  return std::to_string(rates::kReviewMove / rates::kUnitsPerPercent) + " points";
}

// Every zip code the import writes, or would: its state, old and new rate, and the other places
// it lies in, in zip code order, streamed: the places of a slice of the writes are read as their
// rows are written, and each write leaves the plan with its row, so the report is never held.
void stream_written_rows(CommandOutput& output, rates::RateFiles& files,
                         rates::PlannedWrites& writes) {
  output.stream_rows({"zip", "state", "old_rate", "new_rate", "shared"}, {});
  // The cells known from the plan alone, made the same way for measuring and for writing. An empty
  // state becomes a cell without a value, not an empty text.
  const auto leading = [](const rates::PlannedWrite& write) {
    return std::vector<Cell>{write.zip, write.state.empty() ? std::nullopt : Cell(write.state),
                             write.old_rate, write.new_rate};
  };
  // A pass over all writes before the first row goes out, since a row already streamed can't be
  // laid out anew. The "shared" column is left out because its places are not read yet.
  for (const rates::PlannedWrite& write : writes) output.widen(leading(write));
  // One unit that only reads for every slice: the location file read as one state, without
  // a lock taken and released for each search.
  rates::RateFiles::Unit reading = files.reading();
  // Bounds how many zip codes' places are in memory at once: 10000 writes are read as slices of
  // 4096, 4096 and 1808.
  constexpr std::size_t kSlice = 4096;
  std::vector<std::string> zips;
  while (!writes.empty()) {
    zips.clear();
    for (std::size_t i = 0; i < std::min(kSlice, writes.size()); ++i) zips.push_back(writes[i].zip);
    // Must give one list per zip code, in the order asked, since the loop below pairs each list
    // with the write then at the front.
    const std::vector<std::vector<std::string>> places = files.shared_places(zips);
    for (const std::vector<std::string>& shared : places) {
      std::vector<Cell> row = leading(writes.front());
      // Stays without a value when the zip code lies in no other place; two places are joined as
      // "A; B".
      Cell joined;
      if (!shared.empty()) {
        joined.emplace();
        for (const auto& place : shared) {
          if (!joined->empty()) *joined += "; ";
          *joined += place;
        }
      }
      row.push_back(std::move(joined));
      output.row(row);
      // Only after the row is out, as its cells come from the front write. This is also what
      // brings the outer loop to its end.
      writes.pop_front();
    }
  }
  // The unit only read, so there is nothing to keep.
  reading.roll_back();
}

// One row per finding: the line, the zip code, what was found, the detail; the JSON document
// holds them as "findings", and each is a note ("line 7: refused: ...").
ReportTable findings(const rates::ImportSummary& summary, Format format,
                     std::vector<std::string>& notes) {
  ReportTable table{"findings", {"line", "zip", "check", "detail"}, {CellKind::Id}, {}};
  const auto add = [&](int line, const std::string& zip, std::string check, std::string detail) {
    std::string note = line ? "line " + std::to_string(line) + ": " : "";
    if (!zip.empty()) note += zip + ": ";
    // Built before the row, which moves the check and the detail away.
    notes.push_back(note + check + ": " + detail);
    table.rows.push_back({line ? Cell(std::to_string(line)) : std::nullopt,
                          zip.empty() ? std::nullopt : Cell(zip), std::move(check),
                          std::move(detail)});
  };
  for (const auto& error : summary.refused) add(error.line, {}, "refused", error.reason);
  for (const auto& t : summary.twice) {
    std::string rates_text;
    for (const auto& [line, rate] : t.rows) {
      rates_text += rates_text.empty() ? "" : ", ";
      rates_text += rates::units_text(rate) + " on line " + std::to_string(line);
    }
    add(t.rows.front().first, t.zip, "two rates", rates_text + "; not imported");
  }
  // No line is given, because the sum comes from several rows.
  for (const auto& zip : summary.above_limit)
    add(0, zip, "above 20 percent",
        "its rates of several priorities add up above 20; not imported");
  for (int line : summary.matched_nothing)
    add(line, {}, "no zip code", "no zip code of the location table fits the row");
  for (const auto& zip : summary.not_in_locations)
    add(0, zip, "not in the location table", "imported");
  // Concerns a whole state, so it has neither line nor zip code; the state is named in the detail.
  for (const auto& s : summary.review_states)
    add(0, {}, "review",
        s.state + ": " + figure(s.changing, format) + " of " + figure(s.zips, format) +
            " zip codes change, more than " + std::to_string(rates::kReviewPercentOfState) +
            " percent");
  for (const auto& m : summary.review_moves)
    add(0, m.zip, "review", m.old_rate + " to " + m.new_rate + " moves more than " + review_move());
  return table;
}

// The totals behind the findings, closed by what became of the import. The first note, the row
// counts, is added in every case, and import_report relies on that.
std::vector<std::string> summary_notes(const rates::ImportResult& result, Format format) {
  const rates::ImportSummary& s = result.plan.summary;
  const auto count = [format](std::size_t n, const std::string& one, const std::string& many) {
    return counted(n, one, many, format);
  };
  std::vector<std::string> notes;
  notes.push_back(
      count(static_cast<std::size_t>(s.rows_read), "row", "rows") + " read (" + result.format +
      "): " + count(static_cast<std::size_t>(s.changed), "zip code", "zip codes") + " changed, " +
      figure(s.unchanged, format) + " unchanged, " + figure(s.added, format) + " added");
  if (!s.not_in_locations.empty())
    notes.push_back(count(s.not_in_locations.size(), "zip code", "zip codes") +
                    " not in the location table (imported)");
  if (!s.twice.empty())
    notes.push_back(count(s.twice.size(), "zip code", "zip codes") +
                    " twice in the file with two rates (not imported)");
  if (!s.above_limit.empty())
    notes.push_back(count(s.above_limit.size(), "zip code", "zip codes") +
                    " whose rates add up above 20 percent (not imported)");
  if (!s.matched_nothing.empty())
    notes.push_back(count(s.matched_nothing.size(), "row", "rows") +
                    " that no zip code of the location table fits");
  // Takes precedence over the ordinary count of refused rows: input that stops being text is
  // refused whole, so the hint at --skip-bad-rows would mislead.
  if (result.not_text_line != 0)
    notes.push_back(count(s.refused.size(), "row", "rows") +
                    " refused: nothing imported, the file is not text from line " +
                    std::to_string(result.not_text_line) + " on");
  else if (!s.refused.empty())
    notes.push_back(count(s.refused.size(), "row", "rows") + " refused" +
                    (result.outcome == rates::ImportOutcome::RefusedRows
                         ? ": nothing imported (--skip-bad-rows imports the other rows)"
                         : ", the other rows imported"));
  switch (result.outcome) {
    // Its note, with the hint at --skip-bad-rows, was already given with the count of refused
    // rows.
    case rates::ImportOutcome::RefusedRows:
      break;
    case rates::ImportOutcome::NeedsReview:
      notes.emplace_back("needs review: nothing imported (--accept-review imports it)");
      break;
    case rates::ImportOutcome::DryRun:
      notes.emplace_back("dry run, nothing written");
      break;
    case rates::ImportOutcome::Written:
      // The batch number is shown only for this outcome, the one that puts a batch into the
      // journal.
      notes.push_back("batch " + std::to_string(result.batch));
      break;
  }
  return notes;
}

std::string sst_counts_note(const rates::SstCounts& counts, rates::SstFile file,
                            const std::string& policy, Format format) {
  const auto count = [format](std::int64_t n, const std::string& one, const std::string& many) {
    // The counts are signed and counted takes a size, so a count must not be negative here.
    return counted(static_cast<std::size_t>(n), one, many, format);
  };
  // A rates file is summed up by one count, a boundary file by its three sorts of ranges.
  if (file == rates::SstFile::Rates)
    return count(counts.rates, "jurisdiction rate", "jurisdiction rates") +
           " kept; zip codes by the " + policy + " rate of their stacks";
  return count(counts.zip_ranges, "zip code range", "zip code ranges") + ", " +
         count(counts.plus4_ranges, "ZIP+4 range", "ZIP+4 ranges") + ", " +
         count(counts.address_ranges, "address range", "address ranges") +
         " kept; zip codes by the " + policy + " rate of their stacks";
}

// The days ahead and what the import scheduled for them.
std::vector<std::string> ahead_notes(const rates::SstResult& result, Format format) {
  std::vector<std::string> notes;
  // Decides the wording, and whether the schedule's days are looked at at all.
  const bool written = result.import.outcome == rates::ImportOutcome::Written;
  for (std::size_t i = 0; i < result.ahead.size(); ++i) {
    const rates::PartsAhead& day = result.ahead[i];
    std::string note = "on " + rates::date_text(day.day) + " " +
                       counted(day.changes.size(), "zip code takes", "zip codes take", format) +
                       " another rate by parts that begin or end then: ";
    // After a written import, days[i] of the schedule belongs to ahead[i]. The lookup is by at(),
    // so a day without its entry throws instead of reading past the end.
    if (!written)
      note += "the import schedules it";
    else
      note += (result.schedule.kept ? "already scheduled as " : "scheduled as ") +
              change_list(result.schedule.days.at(i));
    notes.push_back(std::move(note));
  }
  // Takes the last day listed, so more_days may be set only when at least one day is.
  if (result.more_days)
    notes.push_back("parts also begin or end after " + rates::date_text(result.ahead.back().day) +
                    ", which are not scheduled: import the files again by then");
  if (!result.schedule.cancelled.empty())
    notes.push_back("scheduled " + change_list(result.schedule.cancelled) +
                    " of an earlier import cancelled: the files give other rates ahead");
  return notes;
}

// The report of an import: every zip code it writes (streamed from the plan), its findings, its
// summary, its figures.
Report import_report(CommandOutput& output, rates::RateFiles& files, rates::ImportResult& result,
                     const std::vector<std::string>& more_notes) {
  const Format format = output.format();
  // Comes first and empties the plan's writes; what follows needs only the summary and the
  // outcome.
  stream_written_rows(output, files, result.plan.writes);
  Report report;
  // Puts its notes into the report at once, so the findings stand before the summary.
  report.tables.push_back(findings(result.plan.summary, format, report.notes));
  std::vector<std::string> notes = summary_notes(result, format);
  // The extra notes go right behind the row counts and ahead of the warnings and the outcome. The
  // position exists because summary_notes never returns an empty list.
  notes.insert(notes.begin() + 1, more_notes.begin(), more_notes.end());
  for (auto& note : notes) report.notes.push_back(std::move(note));
  const rates::ImportSummary& s = result.plan.summary;
  // Batch 0 means that none was written, and the field then has no value.
  report.fields = {{"batch", result.batch != 0 ? std::optional(result.batch) : std::nullopt},
                   {"read", s.rows_read},
                   {"changed", s.changed},
                   {"unchanged", s.unchanged},
                   {"added", s.added},
                   {"refused", static_cast<std::int64_t>(s.refused.size())}};
  return report;
}

// Goes by the outcome alone: an import that skipped bad rows and wrote the others ends in kOk, and
// so does a dry run.
int status_of(rates::ImportOutcome outcome) {
  switch (outcome) {
    case rates::ImportOutcome::RefusedRows:
      return kNotFound;
    case rates::ImportOutcome::NeedsReview:
      return kNeedsReview;
    case rates::ImportOutcome::DryRun:
    case rates::ImportOutcome::Written:
      break;
  }
  return kOk;
}

// A folder, or a link that leads to one: a stream opens either and reads nothing from it.
bool leads_to_folder(const std::string& name) {
  switch (file_kind(name)) {
    case FileKind::Folder:
      return true;
    case FileKind::Link:
      // canonical_path follows a chain of links to its end, so a link to a link to a folder is
      // found too.
      try {
        return file_kind(canonical_path(name)) == FileKind::Folder;
      } catch (const Failure&) {
        return false;  // a loop of links, which opening the file reports
      }
    case FileKind::Missing:
    case FileKind::Regular:
    case FileKind::Other:
      break;
  }
  return false;
}

// Opens the input, picks the path by format and reports. Input that cannot be opened or recognized
// ends in a note and kNotFound before anything is imported.
int run_import(Session& session, ImportCommandOptions& options) {
  CommandOutput& output = session.output();
  const bool from_input = options.file == "-";
  std::ifstream opened;
  if (!from_input) {
    // The stream is then never opened, and the check below reports the folder with the system's
    // own message for EISDIR, like any other failure to open.
    if (leads_to_folder(options.file))
      errno = EISDIR;
    else
      opened.open(options.file, std::ios::binary);
    if (!opened.is_open()) {
      output.note("kavrate import: cannot read " + options.file + ": " + std::strerror(errno));
      return kNotFound;
    }
    // A pipe has no size: its progress shows no share.
    options.import.input_size =
        static_cast<std::uint64_t>(std::max<std::int64_t>(file_size(options.file), 0));
  }
  // Refers to the opened stream or to standard input without owning either, so `opened` has to
  // live until the import is done.
  std::istream& in = from_input ? std::cin : opened;
  const std::string shown_name = from_input ? "standard input" : options.file;
  // Set before the paths part, since both hand options.import on.
  options.import.file_name = shown_name;
  if (const auto sst = sst_file_named(options.format)) {
    // The policy is dereferenced unchecked; the membership check on --zip5-policy keeps unknown
    // names from getting this far.
    const rates::SstOptions sst_options{options.import, *rates::policy_named(options.policy),
                                        session.today()};
    // The bar lives only inside this function, called on the spot, so it is gone before the
    // report's first row is streamed.
    rates::SstResult result = [&] {
      ProgressBar bar("Reading " + shown_name);
      return session.files().import_sst(in, *sst, sst_options, &bar);
    }();
    std::vector<std::string> notes = {
        sst_counts_note(result.counts, *sst, options.policy, session.format())};
    // The days ahead follow the file's counts, and import_report places both behind the row
    // counts.
    for (auto& note : ahead_notes(result, session.format())) notes.push_back(std::move(note));
    output.add(import_report(output, session.files(), result.import, notes));
    return status_of(result.import.outcome);
  }
  // Declared outside the try so that it outlives it. Only a failure in making it, such as in
  // telling the format, becomes a note here; one from import_rates below passes on to the caller.
  std::optional<rates::ImportFile> file;
  try {
    file.emplace(in, options.format.empty() ? std::nullopt : rates::format_named(options.format));
  } catch (const Failure& failure) {
    output.note("kavrate import: " + options.file + ": " + failure.message());
    return kNotFound;
  }
  rates::ImportResult result = [&] {
    ProgressBar bar("Reading " + shown_name);
    return session.files().import_rates(*file, options.import, &bar);
  }();
  output.add(import_report(output, session.files(), result, {}));
  return status_of(result.outcome);
}

CommandRun define(CLI::App& command) {
  // Shared with the function returned, because parsing fills the options after define has ended.
  auto options = std::make_shared<ImportCommandOptions>();
  command.add_option("FILE", options->file, "the rate table; - for standard input")->required();
  command
      .add_option("--format", options->format,
                  "the table's format; guessed from its header line when not given (the "
                  "states' sst-rate and sst-boundary files have none, and are named)")
      ->check(CLI::IsMember(import_format_names()));
  command
      .add_option("--zip5-policy", options->policy,
                  "for sst files, the rate of a zip code with several stacks of jurisdictions: "
                  "lowest (the lowest of them) or dominant (the one of most of its ZIP+4 codes)")
      ->check(CLI::IsMember(rates::policy_names()))
      ->capture_default_str();
  command.add_flag("--dry-run", options->import.dry_run,
                   "check and show the summary, writing nothing");
  command.add_flag("--skip-bad-rows", options->import.skip_bad_rows,
                   "import the other rows when some cannot be read");
  // The limits in this text come from the constants that the findings also quote, so the help
  // follows when they change.
  command.add_flag("--accept-review", options->import.accept_review,
                   "import even when more than " + std::to_string(rates::kReviewPercentOfState) +
                       " percent of a state's zip codes change, a rate moves by more than " +
                       review_move() +
                       ", or zip codes are left out for two rates or rates above 20 percent");
  return [options](Session& session) { return run_import(session, *options); };
}

}  // namespace

// Without extern the const would be visible in this source file alone.
extern const CommandEntry kImportCommand = {
    "import",
    "reads a vendor's ZIP5 table, a WooCommerce, Magento or our own CSV file, or a state's "
    "official rate or boundary file into the tax table as one batch (status 1 for refused rows, 3 "
    "when it needs review)",
    define};

}  // namespace kav::kavrate
