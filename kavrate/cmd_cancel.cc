// kavrate cancel ID: a scheduled change that is still pending is not applied.
#include "kavrate/command.h"
#include "kavrate/counting_number.h"
#include "rates/journal.h"
#include "rates/pending_changes.h"

namespace kav::kavrate {

namespace {

int run_cancel(Session& session, std::int64_t id) {
  CommandOutput& output = session.output();
  // Set before the outcome is known, so the report carries the id whether or not the change could
  // be cancelled.
  output.report().fields = {{"id", id}};
  rates::RateFiles& files = session.files();
  const std::string name = "change " + std::to_string(id);
  const auto outcome = files.cancel_pending_change(id, rates::login_name(), rates::now_stamp());
  // Only a change cancelled by this call returns kOk from inside the switch; the other outcomes
  // note their reason and break to the shared kNotFound at the end.
  switch (outcome) {
    case rates::CancelOutcome::Cancelled:
      output.note(name + " cancelled");
      return kOk;
    case rates::CancelOutcome::NotFound:
      output.note("kavrate cancel: no scheduled " + name);
      break;
    case rates::CancelOutcome::AlreadyCancelled:
      output.note("kavrate cancel: " + name + " is already cancelled");
      break;
    case rates::CancelOutcome::AlreadyApplied: {
      // The outcome says only that the change was applied, so its record is looked up for the
      // batch number, which goes into both the undo hint and the report's fields.
      const auto change = files.find_pending_change(id);
      const std::int64_t batch = change ? change->batch : 0;
      output.note("kavrate cancel: " + name + " was applied by batch " + std::to_string(batch) +
                  "; take it back with: kavrate undo " + std::to_string(batch));
      output.report().fields.push_back({"batch", batch});
      break;
    }
  }
  return kNotFound;
}

CommandRun define(CLI::App& command) {
  // Shared because the parser fills the number in after define() has returned, and the returned
  // function reads it later still; a local variable would be gone by then.
  auto id = std::make_shared<std::int64_t>(0);
  command.add_option("ID", *id, "the scheduled change, as kavrate pending lists it")
      ->required()
      ->check(kCountingNumber);
  return [id](Session& session) { return run_cancel(session, *id); };
}

}  // namespace

extern const CommandEntry kCancelCommand = {
    "cancel",
    "cancels a scheduled change that is still pending (status 1 when there is none, or it is "
    "already applied or cancelled)",
    define};

}  // namespace kav::kavrate
