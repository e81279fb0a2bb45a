#include "common/text_order.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/cp850.h"

namespace kav {

namespace {

// What a scan from a position on found.
enum class Scan { less, equal, greater, non_ascii };

// One pass over both texts from `at` on, the shorter counting as blank-filled to the longer
// one's length (so trailing blanks never decide), both cut at the significant length. With
// kStopAtNonAscii the scan stops at the first byte >= 0x80 of either text, `at` standing there.
template <bool kStopAtNonAscii>
Scan scan(std::string_view a, std::string_view b, std::size_t& at) {
  const auto& upper = cp850_upper_table();
  const std::size_t size_a = std::min(a.size(), kSignificantLength);
  const std::size_t size_b = std::min(b.size(), kSignificantLength);
  for (const std::size_t common = std::min(size_a, size_b); at < common; ++at) {
    const auto ra = static_cast<unsigned char>(a[at]);
    const auto rb = static_cast<unsigned char>(b[at]);
    // In UTF-8 a byte >= 0x80 is part of a longer character: positions stop being
    // characters there, even where both texts agree.
    if (kStopAtNonAscii && (ra | rb) >= 0x80) return Scan::non_ascii;
    if (ra == rb) continue;
    const unsigned char ca = upper[ra];
    const unsigned char cb = upper[rb];
    if (ca != cb) return ca < cb ? Scan::less : Scan::greater;
  }
  // The rest of the longer text against the blanks that fill the shorter.
  const bool a_longer = size_a > size_b;
  const std::string_view longer = a_longer ? a : b;
  for (const std::size_t length = std::max(size_a, size_b); at < length; ++at) {
    const auto r = static_cast<unsigned char>(longer[at]);
    if (kStopAtNonAscii && r >= 0x80) return Scan::non_ascii;
    const unsigned char c = upper[r];
    if (c == ' ') continue;
    return (c < ' ') == a_longer ? Scan::less : Scan::greater;
  }
  return Scan::equal;
}

int result_of(Scan found) {
  return found == Scan::less ? -1 : found == Scan::greater ? 1 : 0;
}

}  // namespace

int compare_text(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  return result_of(scan<false>(a, b, at));
}

std::string text_order_form(std::string_view text) {
  const auto& upper = cp850_upper_table();
  std::string form(text.substr(0, kSignificantLength));
  for (char& c : form) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  // What stands after the last character that is not a blank in the order never decides.
  form.erase(form.find_last_not_of(' ') + 1);
  return form;
}

// Bytes below 0x80 are single characters in both UTF-8 and code page 850, so the texts are
// compared as they are up to the first byte >= 0x80 in either, where both stand at the same
// character position. Only the rest from there is converted, and compared within what is
// left of the significant length.
int compare_utf8_text(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  const Scan found = scan<true>(a, b, at);
  if (found != Scan::non_ascii) return result_of(found);
  const std::size_t left = kSignificantLength - at;
  const std::string rest_a = utf8_to_cp850(a.substr(std::min(at, a.size())));
  const std::string rest_b = utf8_to_cp850(b.substr(std::min(at, b.size())));
  return compare_text(std::string_view(rest_a).substr(0, left),
                      std::string_view(rest_b).substr(0, left));
}

}  // namespace kav
