#include "tools/progress_line.h"

#include <string>

namespace kav::tools {

namespace {

// Short of the terminal's 80 columns, so the line never wraps onto the next row.
constexpr std::size_t kWidth = 79;

// A name from the damaged file, never a control sequence on the terminal.
std::string shown(std::string_view name) {
  std::string text;
  for (const char c : name) text += c >= ' ' && c <= '~' ? c : '?';
  return text;
}

}  // namespace

void ProgressLine::advanced(std::string_view table, std::uint64_t done, std::uint64_t total,
                            std::int64_t kept) {
  if (terminal_ == nullptr || total == 0) return;
  const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  if (percent == percent_) return;
  percent_ = percent;
  std::string line = "  " + shown(table) + ": " + std::to_string(percent) + "% read, " +
                     std::to_string(kept) + " rows kept so far";
  if (line.size() > kWidth) line.resize(kWidth);
  const std::size_t drawn = line.size();
  // What a longer line drew before is blanked.
  if (drawn < width_) line.append(width_ - drawn, ' ');
  width_ = drawn;
  *terminal_ << '\r' << line << std::flush;
}

void ProgressLine::finished() {
  if (terminal_ != nullptr && percent_ >= 0)
    *terminal_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  percent_ = -1;
  width_ = 0;
}

}  // namespace kav::tools
