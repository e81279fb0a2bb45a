#include "kavrate/session.h"

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/records.h"
#include "rates/file_code.h"
#include "rates/rate_files.h"
#include "rates/rate_tables.h"

namespace kav::rate {

Session::Session(const GlobalOptions& options)
    : options_(options), output_(format_named(options.format)) {}

store::TableStore& Session::store() {
  if (opened_) return store_;
  const std::string location = options_.directory + "/" + std::string(kLocationFile);
  const std::string tax = options_.directory + "/" + std::string(kTaxFile);
  if (const auto missing = rates::missing_rate_file(location, tax)) {
    throw Failure(std::string(*missing == rates::RateFile::Location ? kLocationFile : kTaxFile) +
                  " can not be located.");
  }
  // Opened within a unit of work that is undone when a table or an index the passes need is
  // missing: opening would make a missing table, and kavrate leaves such a file as it was.
  // Read-only files are opened in a unit that only reads, and a missing table is a failure.
  if (options_.read_only) {
    store_.begin_reading();
  } else {
    store_.begin_work();
  }
  try {
    rates::open_rate_files(
        store_, location, tax,
        options_.read_only ? store::FileMode::ReadOnly : store::FileMode::Durable);
    // The indexes that lookups and passes walk.
    const std::pair<int, std::string_view> needed[] = {{rates::kLocationTable, "Zip"},
                                                       {rates::kLocationTable, "State"},
                                                       {rates::kLocationTable, "County"},
                                                       {rates::kTaxTable, "ZipCode"}};
    for (const auto& [table, index] : needed) {
      if (!store_.has_index(table, index))
        throw Failure(std::string(table == rates::kLocationTable ? kLocationFile : kTaxFile) +
                      " lacks the index " + std::string(index) +
                      " (kavutil's index rebuild makes it)");
    }
    note_unrun_code();
  } catch (const Failure&) {
    store_.rollback_work();
    throw;
  }
  if (options_.read_only) {
    store_.rollback_work();
  } else {
    store_.commit_work();
  }
  opened_ = true;
  return store_;
}

rates::Date Session::today() {
  store();
  return rates::today();
}

void Session::note_unrun_code() {
  for (const auto& [table, file] :
       {std::pair{rates::kLocationTable, kLocationFile}, std::pair{rates::kTaxTable, kTaxFile}}) {
    const auto code = rates::unrun_code(store_, table);
    if (code.empty()) continue;
    // A file of any number of them gives one line a person can read.
    constexpr std::size_t kNamed = 10;
    std::string note = "kavrate: " + std::string(file) +
                       " holds triggers or views of another program, which kavrate never runs:";
    for (std::size_t i = 0; i < code.size() && i < kNamed; ++i)
      note += (i == 0 ? " " : ", ") + code[i];
    if (code.size() > kNamed) note += " and " + std::to_string(code.size() - kNamed) + " more";
    output_.note(std::move(note));
  }
}

void Session::abandon_work() {
  if (opened_) store_.rollback_work();
}

bool Session::interactive() const {
  return isatty(STDIN_FILENO) == 1;
}

bool Session::confirm(const std::vector<std::string>& notes, const std::string& question,
                      const std::string& declined) {
  for (const auto& note : notes) std::cerr << note << "\n";
  std::cerr << question << std::flush;
  std::string reply;
  std::getline(std::cin, reply);
  const bool yes = reply == "y" || reply == "Y" || reply == "yes";
  if (!yes) output_.note(declined);
  return yes;
}

}  // namespace kav::rate
