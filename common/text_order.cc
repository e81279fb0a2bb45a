#include "common/text_order.h"

#include <algorithm>

#include "common/cp850.h"
#include "common/fixed_text.h"

namespace kav {

namespace {

constexpr std::size_t kSignificantLength = 255;

}  // namespace

// The shorter text counts as blank-filled to the longer one's length, the way two fixed-width
// fields compare; so trailing blanks never decide, and "A" sorts after "A" plus a control
// character below the blank.
int compare_text(std::string_view a, std::string_view b) {
  a = trim_right(a.substr(0, kSignificantLength));
  b = trim_right(b.substr(0, kSignificantLength));
  const std::size_t length = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char ca = i < a.size() ? cp850_upper(static_cast<unsigned char>(a[i])) : ' ';
    const unsigned char cb = i < b.size() ? cp850_upper(static_cast<unsigned char>(b[i])) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

}  // namespace kav
