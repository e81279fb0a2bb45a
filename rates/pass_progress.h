// What an update pass reports as it goes, kept apart from how it is shown: the pass calls
// these, a screen or a recorder implements them.
#pragma once

#include <optional>
#include <string>

namespace kav::rates {

// One tax record a pass writes, texts without trailing blanks: code page 850 within the rates,
// UTF-8 as RateFiles hands them to a program's progress (utf8_records.h).
struct RateRow {
  std::string zip;
  std::optional<std::string> old_rate;  // none when the pass adds the tax record
  std::optional<std::string> new_rate;  // none when the pass removes it (an undo)
};

class PassProgress {
 public:
  virtual ~PassProgress() = default;
  // The count of tax records written so far, once for each record as it is taken on.
  virtual void counted(int count) = 0;
  // A point between records where the pass may be broken off: throws to end the pass.
  virtual void safe_point() = 0;
  // Each record as it is written (or, in a preview, would be).
  virtual void row(const RateRow&) {}
};

// What a pass broken off at a safe point (Ctrl+C) or failed half-way leaves in the files:
// nothing, or the records written so far, committed with their batch ended as a break or a
// failure (journaled_unit.h).
enum class Interrupted { Undone, Kept };

}  // namespace kav::rates
