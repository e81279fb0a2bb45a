#include "kavrate/session.h"

#include <unistd.h>

#include <iostream>

#include "common/failure.h"
#include "common/files.h"
#include "common/records.h"
#include "rates/rate_tables.h"

namespace kav::rate {

Session::Session(const GlobalOptions& options)
    : options_(options), format_(format_named(options.format)) {}

store::TableStore& Session::store() {
  if (opened_) return store_;
  const std::string location = options_.directory + "/" + std::string(kLocationFile);
  const std::string tax = options_.directory + "/" + std::string(kTaxFile);
  // Opening a table creates a missing file, so this check is the only guard against one.
  for (const std::string_view file : {kLocationFile, kTaxFile}) {
    if (!file_exists(options_.directory + "/" + std::string(file)))
      throw Failure(std::string(file) + " can not be located.");
  }
  store_.open_table(location, "KAVinfo", rates::kLocationTable, kLocationLayout);
  store_.open_table(tax, "TAXinfo", rates::kTaxTable, kTaxLayout);
  opened_ = true;
  return store_;
}

bool Session::interactive() const {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

std::string Session::ask(const std::string& question) {
  std::cout << question << std::flush;
  std::string reply;
  std::getline(std::cin, reply);
  return reply;
}

}  // namespace kav::rate
