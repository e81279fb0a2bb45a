// kavrate pending: the scheduled changes not yet applied, or all of them.
#include "kavrate/command.h"
#include "kavrate/pending_rows.h"
#include "rates/overdue_changes.h"

namespace kav::kavrate {

namespace {

CommandRun define(CLI::App& command) {
  auto all = std::make_shared<bool>(false);
  command.add_flag("--all", *all, "the applied and cancelled changes too");
  return [all](Session& session) {
    rates::RateFiles& files = session.files();
    const auto changes = *all ? files.all_pending_changes() : files.open_changes();
    const rates::Date today = session.today();
    Report report = pending_report(changes, today);
    if (changes.empty()) report.notes.emplace_back(*all ? "no scheduled changes" : "none pending");
    for (const auto& change : changes) {
      if (rates::is_overdue(change, today)) report.notes.push_back(rates::overdue_note(change));
    }
    session.output().add(std::move(report));
    return changes.empty() ? kNotFound : kOk;
  };
}

}  // namespace

extern const CommandEntry kPendingCommand = {
    "pending",
    "the scheduled changes still pending, in the order they apply (--all: every one; status 1 "
    "when there is none)",
    define};

}  // namespace kav::kavrate
