// kavrate history: the journal's batches, one batch's rows, one zip code's changes.
#include <algorithm>

#include "common/quoted_input.h"
#include "kavrate/command.h"
#include "kavrate/counting_number.h"
#include "kavrate/date_option.h"
#include "rates/journal.h"
#include "rates/rate_as_of.h"
#include "rates/target_words.h"
#include "rates/zip_patterns.h"

namespace kav::kavrate {

namespace {

// Answers from the journal, in one of three ways: run_history takes a batch number first, then a
// zip code, and without either lists the batches. Each way fills a Report, hands it to the
// session's output and returns a status, kNotFound when there was nothing to show. A zip code's
// report puts the pending changes ahead of the journal's rows under the same columns. The options
// live in a shared object that define binds to the command line and that the function it returns
// reads when the command runs.
struct HistoryOptions {
  std::string zip;
  // 0 stands for "not given", here and in limit; run_history and zip_history test for it.
  std::int64_t batch = 0;
  std::string since;
  std::int64_t limit = 0;
};

Report batches_report(const std::vector<rates::Batch>& batches) {
  Report report;
  report.columns = {"batch",  "time",   "login",   "program", "kind",
                    "target", "change", "outcome", "count",   "in_force"};
  // The kinds go with the columns by position, as do the cells pushed below: a new column needs
  // its place in all three lists.
  report.kinds = {CellKind::Id,   CellKind::Text, CellKind::Text, CellKind::Text,  CellKind::Text,
                  CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Count, CellKind::Text};
  for (const auto& b : batches) {
    report.rows.push_back({std::to_string(b.id), b.time, b.login, b.header.program,
                           b.header.target_kind, b.header.target, b.header.change, b.outcome,
                           std::to_string(b.count), rates::date_text(b.in_force)});
  }
  return report;
}

// The batch is read before its rows, so an unknown id ends with a note and no report. What holds
// for the whole batch goes into a note, and the table keeps only what differs from row to row.
int batch_history(Session& session, std::int64_t id) {
  const auto batch = session.files().read_batch(id);
  if (!batch) {
    session.output().note("kavrate history: no batch " + std::to_string(id));
    return kNotFound;
  }
  Report report;
  report.columns = {"zip", "old_rate", "new_rate"};
  for (const auto& row : session.files().batch_rows(id))
    report.rows.push_back({row.zip, row.old_rate, row.new_rate});
  report.notes.push_back("batch " + std::to_string(batch->id) + " " + batch->time + " " +
                         batch->header.program + " " + batch->header.target_kind + " " +
                         batch->header.target + " " + batch->header.change + ": " + batch->outcome +
                         ", " + figure(batch->count, session.format()) + " rows, in force from " +
                         rates::date_text(batch->in_force));
  if (const std::string note = session.files().batch_note(id); !note.empty())
    report.notes.push_back("note: " + note);
  // The fields carry the bare numbers, while the note shows the count as figure writes it for the
  // format.
  report.fields = {{"batch", batch->id}, {"count", batch->count}};
  session.output().add(std::move(report));
  return kOk;
}

// The pending changes that would reach the zip code, latest first, as rows before its
// journal's: no batch, the time entered, "pending" for the program, the change's id.
void pending_rows(rates::RateFiles& files, const std::vector<std::string>& forms, Report& report) {
  // The steps are worked out from this same list, and each names its change by id. The search
  // below is dereferenced unchecked, so every step's change must be in the list.
  const auto pending = files.open_changes();
  const auto steps = files.scheduled_steps(forms, pending);
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const auto change = std::find_if(pending.begin(), pending.end(),
                                     [&](const auto& c) { return c.id == step->change; });
    // Ten cells in the order of zip_history's columns. A pending row has an id and no batch, a
    // journal row a batch and no id.
    report.rows.push_back({std::nullopt, change->entered_at, std::string("pending"),
                           std::string(rates::target_kind_name(change->target.kind)),
                           rates::target_words(change->target), change->change_text, step->old_rate,
                           step->new_rate, rates::date_text(step->effective),
                           std::to_string(change->id)});
  }
}

// Tries the forms of the zip code in order and stops at the first with a journal row to show. The
// pending changes are asked for once, for all forms together.
int zip_history(Session& session, const HistoryOptions& options) {
  const auto forms = rates::zip_forms(options.zip);
  if (forms.empty()) {
    session.output().note("kavrate history: " + quoted_input(options.zip) + " is not a zip code");
    return kUsage;
  }
  Report report;
  report.columns = {"batch",  "time",     "program",  "kind",     "target",
                    "change", "old_rate", "new_rate", "in_force", "id"};
  report.kinds = {CellKind::Id,   CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
                  CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Id};
  pending_rows(session.files(), forms, report);
  // The mark between the pending rows and the journal's: more rows than this means that the
  // journal gave some.
  const std::size_t pending = report.rows.size();
  for (const auto& form : forms) {
    // --since first, then --limit: at most that many of the changes since the day.
    std::int64_t kept = 0;
    for (const auto& c : session.files().zip_changes(form)) {
      // Compared as text: 2026-12-24 sorts before 2026-12-24T10:00:00Z, so a bare date takes in
      // that whole day.
      if (!options.since.empty() && c.batch.time < options.since) continue;
      // With --limit 2 the third change that passes --since ends the loop. Pending rows are not
      // counted.
      if (options.limit != 0 && kept == options.limit) break;
      ++kept;
      report.rows.push_back({std::to_string(c.batch.id), c.batch.time, c.batch.header.program,
                             c.batch.header.target_kind, c.batch.header.target,
                             c.batch.header.change, c.row.old_rate, c.row.new_rate,
                             rates::date_text(c.batch.in_force), std::nullopt});
    }
    // A later form is tried only when this one added nothing, be it for want of changes or because
    // --since left them all out.
    if (report.rows.size() > pending) break;
  }
  // Pending rows count here, so a zip code with only pending changes ends in kOk, though the note
  // below says that none are on record.
  const bool none = report.rows.empty();
  if (report.rows.size() == pending)
    report.notes.push_back(forms.front() + ": no changes on record");
  if (pending > 0)
    report.notes.push_back(forms.front() + ": " + std::to_string(pending) + " pending " +
                           (pending == 1 ? "change" : "changes") + " would reach it");
  session.output().add(std::move(report));
  return none ? kNotFound : kOk;
}

int run_history(Session& session, const HistoryOptions& options) {
  if (options.batch != 0) return batch_history(session, options.batch);
  if (!options.zip.empty()) return zip_history(session, options);
  const rates::BatchFilter filter{
      options.since.empty() ? std::nullopt : std::optional(options.since), options.limit};
  Report report = batches_report(session.files().read_batches(filter));
  const bool none = report.rows.empty();
  // The report is still added, so the output has its columns even without a row.
  if (none) report.notes.emplace_back("no batches on record");
  session.output().add(std::move(report));
  return none ? kNotFound : kOk;
}

CommandRun define(CLI::App& command) {
  // The options are filled when the command line is parsed, after define has returned. The
  // function returned holds a share of them, which keeps them alive until it runs.
  auto options = std::make_shared<HistoryOptions>();
  auto* zip = command.add_option("--zip", options->zip, "one zip code's changes, newest first");
  auto* batch =
      command
          .add_option("--batch", options->batch,
                      "one batch's rows, in the order written, all of them (so neither --zip, "
                      "--since nor --limit goes with it)")
          ->check(kCountingNumber);
  auto* since = command
                    .add_option("--since", options->since,
                                "batches or a zip code's changes at or after this UTC date or time "
                                "(2026-12-24, 2026-12-24T10:00:00Z)")
                    ->check(kDateOrUtcTime);
  auto* limit = command.add_option("--limit", options->limit, "at most this many, newest first")
                    ->check(kCountingNumber);
  // An exclusion works in both directions in CLI11, so naming it on --batch alone is enough.
  batch->excludes(zip)->excludes(since)->excludes(limit);
  return [options](Session& session) { return run_history(session, *options); };
}

}  // namespace

// A const at namespace scope is visible only in its own source file unless declared extern, and
// the command's entry has to be reachable from others.
extern const CommandEntry kHistoryCommand = {
    "history", "the journal's batches, newest first; one batch's rows; one zip code's changes",
    define};

}  // namespace kav::kavrate
