// Zip codes as the rate tables write them: a single zip code (its lost leading zeros put back,
// a ZIP+4 cut to its five digits), a range "12345...12350", a wildcard "902*", and lists of
// them separated by ";"; and as a rate keeper types one: 12345, 12345-6789, 123456789 and
// "12345 6789".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kav::rates {

// The five-digit zip code of a text: one to five digits get their leading zeros back (a
// spreadsheet turns 06001 into 6001); 12345-6789, 12345 6789 and 123456789 give 12345.
// Nothing for any other text.
std::optional<std::string> five_digit_zip(std::string_view text);

// The forms of a zip code as typed to look for, most exact first and the 5-digit zip code
// always last ("12345-6789", "123456789", "12345"); empty when the text is no zip code.
std::vector<std::string> zip_forms(std::string_view typed);

// The zip codes from low to high inclusive; a wildcard is a prefix (low) with an empty high.
struct ZipPattern {
  std::string low;
  std::string high;
  bool prefix = false;
  // A single zip code written with fewer than five digits, its leading zeros put back: whether
  // they belong is for the row's state to tell.
  bool padded = false;

  bool single() const { return !prefix && low == high; }
};

// The single zip code of a text (five_digit_zip), marked when its zeros were put back.
std::optional<ZipPattern> single_zip_pattern(std::string_view text);

// One pattern: a zip code, "low...high" (also "low-high" when dash_ranges, as Magento writes
// them), or digits followed by "*". Nothing when the text is none of these.
std::optional<ZipPattern> zip_pattern(std::string_view text, bool dash_ranges = false);

// The pieces of a ";"-separated list (postcodes, cities), outer blanks cut off; empty pieces are
// skipped.
std::vector<std::string_view> list_pieces(std::string_view text);

// The patterns of a ";"-separated list; empty pieces are skipped. The first piece that is not a
// pattern is returned in bad.
std::vector<ZipPattern> zip_pattern_list(std::string_view text, std::string& bad);

}  // namespace kav::rates
