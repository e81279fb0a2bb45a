#include "kavrate/session.h"

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/records.h"

namespace kav::kavrate {

Session::Session(const GlobalOptions& options)
    : options_(options), output_(format_named(options.format)) {}

rates::RateFiles& Session::files() {
  if (opened_) return files_;
  const std::string location = options_.directory + "/" + std::string(kLocationFile);
  const std::string tax = options_.directory + "/" + std::string(kTaxFile);
  if (const auto missing = rates::missing_rate_file(location, tax)) {
    throw Failure(std::string(*missing == rates::RateFile::Location ? kLocationFile : kTaxFile) +
                  " can not be located.");
  }
  // Opened within a unit of work that is undone when a table or an index the passes need is
  // missing: opening would make a missing table, and kavrate leaves such a file as it was.
  // Read-only files are opened in a unit that only reads, and a missing table is a failure.
  rates::RateFiles::Unit unit = options_.read_only ? files_.reading() : files_.work();
  files_.open(
      location, tax,
      options_.read_only ? rates::RateFiles::Access::ReadOnly : rates::RateFiles::Access::Durable);
  files_.require_walked_indexes();
  note_unrun_code();
  if (options_.read_only)
    unit.roll_back();
  else
    unit.commit();
  opened_ = true;
  return files_;
}

rates::Date Session::today() {
  files();
  return rates::today();
}

void Session::note_unrun_code() {
  for (const auto& [table, file] : {std::pair{rates::RateFile::Location, kLocationFile},
                                    std::pair{rates::RateFile::Tax, kTaxFile}}) {
    const auto code = files_.unrun_code(table);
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

}  // namespace kav::kavrate
