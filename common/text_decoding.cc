#include "common/text_decoding.h"

#include <cstdlib>
#include <memory>

#include "common/ascii.h"
#include "common/cp850.h"
#include "common/failure.h"
#include "common/unicode_library.h"

namespace kav {

namespace {

struct FreeBytes {
  void operator()(utf8proc_uint8_t* bytes) const { std::free(bytes); }
};

// NFC composition of valid UTF-8.
std::string compose_nfc(std::string_view utf8) {
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t length =
      unicode_library().map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                            static_cast<utf8proc_ssize_t>(utf8.size()), &composed,
                            static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  const std::unique_ptr<utf8proc_uint8_t, FreeBytes> owned(composed);
  if (length == UTF8PROC_ERROR_NOMEM) throw Failure("Out of memory");
  // The text was checked to be valid UTF-8; a refusal leaves it as it is.
  if (length < 0) return std::string(utf8);
  return std::string(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length));
}

}  // namespace

DecodedText decode_line(std::string_view bytes) {
  if (is_ascii(bytes)) return {std::string(bytes), 0};
  if (!is_valid_utf8(bytes)) return {std::string(bytes), 0};
  const std::string composed = compose_nfc(bytes);
  DecodedText decoded;
  decoded.text.reserve(composed.size());
  for (std::size_t i = 0; i < composed.size();) {
    char32_t code_point = 0;
    const std::size_t length = decode_utf8(composed, i, code_point);
    if (length == 0) {
      decoded.text += '?';
      ++decoded.unmapped;
      ++i;
      continue;
    }
    const unsigned char c = cp850_from_code_point(code_point);
    if (c == '?' && code_point != '?') ++decoded.unmapped;
    decoded.text += static_cast<char>(c);
    i += length;
  }
  return decoded;
}

bool is_combining_mark(char32_t code_point) {
  if (code_point > 0x10FFFF) return false;
  const auto category = unicode_library().category(static_cast<utf8proc_int32_t>(code_point));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC;
}

std::optional<unsigned char> compose_with(unsigned char letter, char32_t mark) {
  std::string pair;
  append_utf8(pair, cp850_code_point(letter));
  append_utf8(pair, mark);
  const DecodedText composed = decode_line(pair);
  if (composed.unmapped != 0 || composed.text.size() != 1) return std::nullopt;
  return static_cast<unsigned char>(composed.text[0]);
}

}  // namespace kav
