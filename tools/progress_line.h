// The salvage's progress as one line of the repair's report on a terminal: drawn again in place
// as the copy of a table goes on, and blanked when the table is copied, so that the report
// goes on where the line stood, as it would without it. Nothing is drawn without a terminal.
#pragma once

#include <cstddef>
#include <ostream>

#include "tools/salvage.h"

namespace kav::tools {

class ProgressLine : public SalvageProgress {
 public:
  // `terminal`: where the report goes when it is a terminal; none otherwise.
  explicit ProgressLine(std::ostream* terminal) : terminal_(terminal) {}

  // "  TAXinfo: 45% read, 17000 rows kept so far", drawn when the percentage changes.
  void advanced(std::string_view table, std::uint64_t done, std::uint64_t total,
                std::int64_t kept) override;
  void finished() override;

 private:
  std::ostream* terminal_;
  int percent_ = -1;
  std::size_t width_ = 0;  // of the line as it stands
};

}  // namespace kav::tools
