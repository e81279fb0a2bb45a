// What every kavrate command works with: the two database files of the directory, opened as
// kavutil opens them, the output format, and the terminal.
#pragma once

#include <string>
#include <vector>

#include "kavrate/command_output.h"
#include "kavrate/report.h"
#include "rates/effective_date.h"
#include "rates/rate_files.h"

namespace kav::kavrate {

struct GlobalOptions {
  std::string directory = ".";
  std::string format = "text";
  // The files opened read-only: nothing of them is ever written (the web view).
  bool read_only = false;
};

class Session {
 public:
  explicit Session(const GlobalOptions& options);

  // Opens KAVinfo and TAXinfo; fails with "<file> can not be located." when a file is missing,
  // and with the store's messages otherwise. A file holding triggers or views (which no
  // connection runs) gets a note.
  rates::RateFiles& files();
  // Today by the tax file's calendar (rates/file_calendar.h), which opening the files sets.
  rates::Date today();
  Format format() const { return output_.format(); }
  // What the run reports, written when it ends.
  CommandOutput& output() { return output_; }
  // A new report for a run of its own, in the format given, on the same files: the web view's
  // requests each have one.
  void start_output(Format format) { output_ = CommandOutput(format); }
  // Before the files are first opened: open them read-only (GlobalOptions::read_only).
  void open_read_only() { options_.read_only = true; }
  // Standard input a terminal: a person is there to confirm, whatever standard output is.
  bool interactive() const;
  // Shows the notes and the question on standard error, so that they reach the person when the
  // output goes to a file, and reads the reply from standard input: yes for "y", "Y" or "yes".
  // A reply of no is noted as `declined` ("Nothing changed.").
  bool confirm(const std::vector<std::string>& notes, const std::string& question,
               const std::string& declined);

 private:
  void note_unrun_code();

  GlobalOptions options_;
  CommandOutput output_;
  rates::RateFiles files_;
  bool opened_ = false;
};

}  // namespace kav::kavrate
