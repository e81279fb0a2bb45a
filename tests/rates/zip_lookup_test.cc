/*
 * Checks how a list of location records becomes places to show, together with the counts of
 * different counties and cities among them. A table of cases runs first, comparing the counts and
 * then each place with its record; one accented name is then checked for its exact UTF-8 bytes.
 */
#include "rates/zip_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fixed_text.h"

namespace kav::test {
namespace {

// The zip code is the same in every record, so the cases differ only by state, city and county.
LocationRecord location(const char* state, const char* city, const char* county) {
  LocationRecord record;
  put_text(record.zip_code, "00601");
  put_text(record.state, state);
  put_text(record.area, "");
  put_text(record.city, city);
  put_text(record.county, county);
  return record;
}

TEST(ZipPlaces, EachPlaceTrimmedInUtf8AndTheDifferentOnesCounted) {
  struct Case {
    const char* name;
    std::vector<LocationRecord> locations;
    std::size_t counties, cities;
  } cases[] = {
      {"none", {}, 0, 0},
      {"one", {location("PR", "ADJUNTAS", "ADJUNTAS")}, 1, 1},
      {"one city in two counties, met again",
       {location("PR", "ADJUNTAS", "ADJUNTAS"), location("PR", "ADJUNTAS", "PONCE"),
        location("PR", "ADJUNTAS", "ADJUNTAS")},
       2,
       1},
      // Names differ by their case and their accents; trailing blanks are no difference.
      {"names as written",
       {location("TX", "Dallas", "Collin"), location("TX", "DALLAS", "Collin  "),
        location("TX", "Dallas ", "Coll\x8en")},
       2,
       2},
      {"cities, each other's order",
       {location("TX", "B", "C"), location("TX", "A", "C"), location("TX", "C", "C"),
        location("TX", "A", "C")},
       1,
       3},
  };
  // In the last case A comes back after C, so comparing neighbours alone would count 4 cities, not
  // 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const rates::ZipPlaces found = rates::zip_places(c.locations);
    EXPECT_EQ(found.counties, c.counties);
    EXPECT_EQ(found.cities, c.cities);
    // Repeated locations keep their own places, in the order given; only the counts leave repeats
    // out.
    ASSERT_EQ(found.places.size(), c.locations.size());
    for (std::size_t i = 0; i < c.locations.size(); ++i) {
      EXPECT_EQ(found.places[i].state, trim_right(text_of(c.locations[i].state)));
      EXPECT_EQ(found.places[i].city, trim_right(text_of(c.locations[i].city)));
    }
  }
  // Code page 850's 0x8E is an A with diaeresis, shown in UTF-8.
  const auto accented = rates::zip_places(std::vector{location("TX", "X", "Coll\x8en  ")});
  // Both steps show here: the two trailing blanks go, and 8E becomes C3 84.
  EXPECT_EQ(accented.places.front().county, "Coll\xc3\x84n");
}

}  // namespace
}  // namespace kav::test
