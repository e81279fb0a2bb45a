// What every kavrate command works with: the two database files of the directory, opened as
// kavutil opens them, the output format, and the terminal.
#pragma once

#include <string>

#include "kavrate/report.h"
#include "store/table_store.h"

namespace kav::rate {

struct GlobalOptions {
  std::string directory = ".";
  std::string format = "text";
};

class Session {
 public:
  explicit Session(const GlobalOptions& options);

  // Opens KAVinfo and TAXinfo under the rates' table numbers; fails with "<file> can not be
  // located." when a file is missing, and with the store's messages otherwise.
  store::TableStore& store();
  Format format() const { return format_; }
  // Standard input and output both a terminal: a person is there to confirm.
  bool interactive() const;
  // Reads a reply line from standard input; empty at its end.
  std::string ask(const std::string& question);

 private:
  GlobalOptions options_;
  Format format_;
  store::TableStore store_;
  bool opened_ = false;
};

}  // namespace kav::rate
