// kavrate change TARGET CHANGE: the pass of the rate-change dialogs, with its batch.
#include <iostream>

#include "kavrate/command.h"
#include "kavrate/preview_rows.h"
#include "kavrate/quiet_progress.h"
#include "rates/change_review.h"
#include "rates/target_words.h"

namespace kav::rate {

namespace {

// Nothing is written before update_pass: bad words, a change without a number and a declined
// question all return ahead of it.
int run_change(Session& session, const CLI::App& command, bool yes) {
  const std::optional<ChangeRequest> request = read_change_request(command);
  // No message here, because read_change_request has already printed the problem.
  if (!request) return kUsage;
  // The dialog reads an empty or wordy reply as 0; here that is refused.
  if (!rates::has_digits(request->change)) {
    std::cerr << "kavrate change: the change '" << shown(rates::change_words(request->change))
              << "' holds no number (write it as +0.5, -.25 or 7.25)\n";
    return kUsage;
  }
  // The tests run left to right, so with --yes, or without a terminal, neither the preview nor the
  // question takes place and the change goes ahead.
  if (!yes && session.interactive() &&
      !session.confirm(preview_notes(preview_change(session, *request)),
                       "Change these tax records? [y/N] ")) {
    std::cout << "Nothing changed.\n";
    return kOk;
  }
  QuietProgress quiet;
  // Works from the request, not from the preview, which served only the question.
  const rates::PassResult result =
      rates::update_pass(session.store(), request->target, request->change, "kavrate", quiet);
  Report report;
  // The count includes the added records: 40 with 3 added reads "37 tax records changed, 3 added".
  std::string summary = grouped(result.count - result.added) + " tax records changed, " +
                        grouped(result.added) + " added";
  // Batch number 0 means that the pass left no batch.
  summary += result.batch != 0 ? ", batch " + std::to_string(result.batch) : ", no batch";
  report.notes.push_back(summary);
  if (result.locations == 0) report.notes.emplace_back("no locations match");
  write_report(report, session.format(), std::cout, std::cerr);
  return result.locations == 0 ? kNotFound : kOk;
}

CommandRun define(CLI::App& command) {
  auto yes = std::make_shared<bool>(false);
  add_change_words(command);
  command.add_flag("-y,--yes", *yes, "change without asking on a terminal");
  // Holds the command by reference, since its left-over words exist only after parsing; the
  // command must outlive this callable.
  return [yes, &command](Session& session) { return run_change(session, command, *yes); };
}

}  // namespace

extern const CommandEntry kChangeCommand = {
    "change",
    "the change as the rate-change dialogs make it, one batch in the journal; asks on a "
    "terminal unless --yes",
    define};

}  // namespace kav::rate
