// The single-pass comparisons against the plain definition of the text order, over many random
// texts: code page 850 texts, their UTF-8 forms, arbitrary bytes, and the SQLite collation.
#include "store/collation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "common/cp850.h"
#include "common/text_order.h"
#include "tests/store/collation_query.h"

namespace kav::test {

using namespace kav::store;
namespace {

// The order as first written: cut at 255, trailing blanks dropped, the shorter blank-filled
// to the longer, letters compared as capitals.
int reference_order(std::string_view a, std::string_view b) {
  const auto trimmed = [](std::string_view text) {
    text = text.substr(0, 255);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  };
  a = trimmed(a);
  b = trimmed(b);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned char ca = i < a.size() ? cp850_upper(static_cast<unsigned char>(a[i])) : ' ';
    const unsigned char cb = i < b.size() ? cp850_upper(static_cast<unsigned char>(b[i])) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Random text pairs that often agree for a long way, so that every part of a comparison is
// reached: case, blanks and controls, accented letters, the 255-character cut.
class TextPairs {
 public:
  // Characters drawn from `alphabet`; raw bytes when it is empty.
  explicit TextPairs(std::string alphabet) : alphabet_(std::move(alphabet)) {}

  std::pair<std::string, std::string> next() {
    std::string a = text(pick(4) == 0 ? 240 + pick(40) : pick(12));
    std::string b = a;
    switch (pick(6)) {
      case 0:  // the same letters in other cases
        for (char& c : b)
          if (pick(2) == 0)
            c = pick(2) == 0 ? static_cast<char>(cp850_upper(static_cast<unsigned char>(c)))
                             : lower(c);
        break;
      case 1:  // trailing blanks, or more text after
        b += pick(2) == 0 ? std::string(pick(4), ' ') : text(1 + pick(3));
        break;
      case 2:  // cut short
        b.resize(pick(static_cast<unsigned>(b.size()) + 1));
        break;
      case 3:  // one character changed
        if (!b.empty()) b[pick(static_cast<unsigned>(b.size()))] = character();
        break;
      case 4:  // a fresh text
        b = text(pick(12));
        break;
      default:  // equal
        break;
    }
    if (pick(2) == 0) std::swap(a, b);
    return {a, b};
  }

 private:
  unsigned pick(unsigned bound) {
    return std::uniform_int_distribution<unsigned>(0, bound - 1)(random_);
  }

  char character() {
    if (alphabet_.empty()) return static_cast<char>(pick(256));
    return alphabet_[pick(static_cast<unsigned>(alphabet_.size()))];
  }

  std::string text(std::size_t length) {
    std::string made;
    for (std::size_t i = 0; i < length; ++i) made += character();
    return made;
  }

  // A small letter of each capital that has one, so both cases of the accented letters appear.
  static std::array<char, 256> small_letters() {
    std::array<char, 256> small{};
    for (int c = 0; c < 256; ++c) small[c] = static_cast<char>(c);
    for (int c = 255; c >= 0; --c) {
      const unsigned char capital = cp850_upper(static_cast<unsigned char>(c));
      if (capital != c) small[capital] = static_cast<char>(c);
    }
    return small;
  }

  char lower(char c) const { return small_[static_cast<unsigned char>(c)]; }

  std::string alphabet_;
  std::array<char, 256> small_ = small_letters();
  std::mt19937 random_{20240611};
};

// Letters of both cases, blanks, a TAB and a control below the blank, digits, and the code
// page's upper half (accented letters, box characters, the non-breaking space).
std::string code_page_alphabet() {
  std::string alphabet = "aAbBzZ   09\t\x01~";
  for (int c = 0x80; c <= 0xFF; c += 3) alphabet += static_cast<char>(c);
  alphabet += "\xA4\xA5\x82\x90\x98\xFF";
  return alphabet;
}

constexpr int kPairs = 20000;

TEST(TextOrderEquivalence, SinglePassOrderIsTheReferenceOrder) {
  TextPairs pairs(code_page_alphabet());
  for (int i = 0; i < kPairs; ++i) {
    const auto [a, b] = pairs.next();
    ASSERT_EQ(compare_text(a, b), reference_order(a, b)) << '"' << a << "\" vs \"" << b << '"';
  }
}

TEST(TextOrderEquivalence, Utf8OrderIsTheOrderOfTheCodePageTexts) {
  TextPairs pairs(code_page_alphabet());
  for (int i = 0; i < kPairs; ++i) {
    const auto [a, b] = pairs.next();
    ASSERT_EQ(compare_utf8_text(cp850_to_utf8(a), cp850_to_utf8(b)), compare_text(a, b))
        << '"' << a << "\" vs \"" << b << '"';
  }
}

// Bytes that are not valid UTF-8 (another program's writes) read as "?", as utf8_to_cp850
// reads them.
TEST(TextOrderEquivalence, Utf8OrderOnArbitraryBytesIsTheOrderOfTheirConversion) {
  TextPairs pairs("");
  for (int i = 0; i < kPairs; ++i) {
    const auto [a, b] = pairs.next();
    ASSERT_EQ(compare_utf8_text(a, b), compare_text(utf8_to_cp850(a), utf8_to_cp850(b)))
        << '"' << a << "\" vs \"" << b << '"';
  }
}

// Many characters of two bytes before the cut: the 255 characters are counted as characters,
// not as bytes.
TEST(TextOrderEquivalence, Utf8CutCountsCharacters) {
  struct Case {
    std::string a;
    std::string b;
  };
  const std::string accents(250, '\xA4');
  const std::vector<Case> cases = {
      {accents + "abcdeX", accents + "ABCDEY"},  // differ after the cut
      {accents + "abcdX", accents + "ABCDY"},    // differ at the 255th character
      {"x" + accents + "abcX", "X" + accents + "ABCD"},
      {accents + "\x82", accents + "\x90 "},  // accented letters at the end
      {std::string(300, '\x82'), std::string(255, '\x90') + "Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_utf8_text(cp850_to_utf8(c.a), cp850_to_utf8(c.b)), reference_order(c.a, c.b))
        << c.a.size() << " vs " << c.b.size();
    EXPECT_EQ(compare_utf8_text(cp850_to_utf8(c.b), cp850_to_utf8(c.a)), reference_order(c.b, c.a));
  }
}

// The registered collation gives SQLite the same answers.
TEST(TextOrderEquivalence, CollationAnswersAsTheOrder) {
  CollationQuery collation;
  TextPairs pairs(code_page_alphabet());
  for (int i = 0; i < 2000; ++i) {
    const auto [a, b] = pairs.next();
    ASSERT_EQ(collation.order(cp850_to_utf8(a), cp850_to_utf8(b)), reference_order(a, b))
        << '"' << a << "\" vs \"" << b << '"';
  }
}

}  // namespace
}  // namespace kav::test
