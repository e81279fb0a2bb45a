// kavrate cancel ID: a scheduled change that is still pending is not applied.
#include <iostream>

#include "kavrate/command.h"
#include "kavrate/counting_number.h"
#include "rates/journal.h"
#include "rates/pending_changes.h"
#include "rates/rate_tables.h"

namespace kav::rate {

namespace {

int run_cancel(Session& session, std::int64_t id) {
  store::TableStore& store = session.store();
  const std::string name = "change " + std::to_string(id);
  const auto outcome = rates::cancel_pending_change(store, rates::kTaxTable, id,
                                                    rates::login_name(), rates::now_stamp());
  switch (outcome) {
    case rates::CancelOutcome::Cancelled: {
      Report report;
      report.notes.push_back(name + " cancelled");
      write_report(report, session.format(), std::cout, std::cerr);
      return kOk;
    }
    case rates::CancelOutcome::NotFound:
      std::cerr << "kavrate cancel: no scheduled " << name << "\n";
      break;
    case rates::CancelOutcome::AlreadyCancelled:
      std::cerr << "kavrate cancel: " << name << " is already cancelled\n";
      break;
    case rates::CancelOutcome::AlreadyApplied: {
      const auto change = rates::find_pending_change(store, rates::kTaxTable, id);
      const std::string batch = std::to_string(change ? change->batch : 0);
      std::cerr << "kavrate cancel: " << name << " was applied by batch " << batch
                << "; take it back with: kavrate undo " << batch << "\n";
      break;
    }
  }
  return kNotFound;
}

CommandRun define(CLI::App& command) {
  auto id = std::make_shared<std::int64_t>(0);
  command.add_option("ID", *id, "the scheduled change, as kavrate pending lists it")
      ->required()
      ->check(kCountingNumber);
  return [id](Session& session) { return run_cancel(session, *id); };
}

}  // namespace

extern const CommandEntry kCancelCommand = {
    "cancel", "cancels a scheduled change that is still pending (status 1 when there is none)",
    define};

}  // namespace kav::rate
