// Generated source sets for the generator and generated databases for the utility: many
// location records where one state holds most of them, for tests that need a long run.
#pragma once

#include <string>

namespace kav::test {

// The state that holds most of a generated set's records, and one that holds a few.
inline constexpr const char kBigState[] = "TX";
inline constexpr const char kSmallState[] = "WY";

// Writes ZCT1.DAT to ZCT8.DAT with `lines` lines in all into the directory, CR LF line ends:
// unique ten-character zip codes, nine in ten lines in kBigState, the rest spread over a few
// other states (kSmallState among them), cities of about 100 zip codes and counties of 10
// cities.
void write_zct_set(const std::string& directory, int lines);

// The zip code of line `line` (from 0) of a generated set.
std::string zip_code_of(int line);

// Writes KAV.DBZ into the directory through the table store, with the lines of write_zct_set
// and the utility's five location indexes.
void write_location_database(const std::string& directory, int lines);

// Writes TAX.DBZ into the directory through the table store: a tax record for every zip code
// of the set but every 20th, rates of a few values with Notes filled, and the tax indexes.
void write_tax_database(const std::string& directory, int lines);

// Copies ZCT1.DAT to ZCT8.DAT from one directory into another (the sample's set into a
// test's own directory).
void copy_zct_set(const std::string& from, const std::string& to);

}  // namespace kav::test
