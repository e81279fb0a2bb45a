#include "rates/zip_patterns.h"

#include "common/digits.h"
#include "common/fixed_text.h"

namespace kav::rates {

namespace {

// A ZIP+4 code's five digits and its four, written 123456789, 12345-6789 or "12345 6789".
struct Plus4Code {
  std::string_view five;
  std::string_view four;
};

std::optional<Plus4Code> plus4_code(std::string_view text) {
  if (text.size() == 9 && all_digits(text)) return Plus4Code{text.substr(0, 5), text.substr(5)};
  if (text.size() == 10 && (text[5] == '-' || text[5] == ' ') && all_digits(text.substr(0, 5)) &&
      all_digits(text.substr(6)))
    return Plus4Code{text.substr(0, 5), text.substr(6)};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> five_digit_zip(std::string_view text) {
  text = trim_blanks(text);
  if (all_digits(text) && text.size() <= 5) return std::string(5 - text.size(), '0') += text;
  if (const auto code = plus4_code(text)) return std::string(code->five);
  return std::nullopt;
}

std::vector<std::string> zip_forms(std::string_view typed) {
  const std::string_view text = trim_blanks(typed);
  if (text.size() == 5 && all_digits(text)) return {std::string(text)};
  const auto code = plus4_code(text);
  if (!code) return {};
  const std::string five(code->five);
  const std::string four(code->four);
  return {five + "-" + four, five + four, five};
}

std::optional<ZipPattern> single_zip_pattern(std::string_view text) {
  const auto zip = five_digit_zip(text);
  if (!zip) return std::nullopt;
  text = trim_blanks(text);
  return ZipPattern{*zip, *zip, false, all_digits(text) && text.size() < 5};
}

std::optional<ZipPattern> zip_pattern(std::string_view text, bool dash_ranges) {
  text = trim_blanks(text);
  if (!text.empty() && text.back() == '*') {
    const std::string_view prefix = trim_blanks(text.substr(0, text.size() - 1));
    if (prefix.size() > 5 || (!prefix.empty() && !all_digits(prefix))) return std::nullopt;
    return ZipPattern{std::string(prefix), {}, true};
  }
  std::size_t dots = text.find("...");
  std::size_t gap = 3;
  // "12345-6789" is a ZIP+4, not a range: a dash range has a whole zip code after the dash.
  if (dots == std::string_view::npos && dash_ranges) {
    dots = text.find('-');
    gap = 1;
    if (dots != std::string_view::npos && trim_blanks(text.substr(dots + 1)).size() == 4)
      dots = std::string_view::npos;
  }
  if (dots != std::string_view::npos) {
    const auto low = five_digit_zip(text.substr(0, dots));
    const auto high = five_digit_zip(text.substr(dots + gap));
    if (!low || !high || *low > *high) return std::nullopt;
    return ZipPattern{*low, *high, false};
  }
  return single_zip_pattern(text);
}

std::vector<std::string_view> list_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view piece = trim_blanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!piece.empty()) pieces.push_back(piece);
  }
  return pieces;
}

std::vector<ZipPattern> zip_pattern_list(std::string_view text, std::string& bad) {
  std::vector<ZipPattern> patterns;
  bad.clear();
  for (const std::string_view piece : list_pieces(text)) {
    const auto pattern = zip_pattern(piece);
    if (!pattern) {
      bad = piece;
      return {};
    }
    patterns.push_back(*pattern);
  }
  return patterns;
}

}  // namespace kav::rates
