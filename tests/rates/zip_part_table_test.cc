// The vendors' parts kept per zip code: each zip code's list in place of the one it had, in its
// order, for lists of every length around the parts inserted together, a zip code given none
// keeping none, and only the lists kept, in the order kept; the lists give back each part as
// added, whatever its code and rate.
#include "rates/zip_part_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/records.h"
#include "rates/rate_tables.h"
#include "store/table_store.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/zct_set.h"

namespace {

using kav::rates::JurisdictionKind;
using kav::rates::kTaxTable;
using kav::rates::RatePart;
using kav::rates::ZipPartLists;

// Zip code `n`'s list: `n % 4` parts (none for every fourth), each named and rated after `n`
// and `round`, so a second round's lists differ from the first's.
std::vector<RatePart> parts_of(int n, int round) {
  constexpr JurisdictionKind kKinds[] = {JurisdictionKind::State, JurisdictionKind::County,
                                         JurisdictionKind::City};
  std::vector<RatePart> parts;
  for (int i = 0; i < n % 4; ++i)
    parts.push_back({kKinds[i], 0, "place " + std::to_string(n) + "/" + std::to_string(round),
                     static_cast<std::int64_t>(1000 * n + 10 * round + i)});
  return parts;
}

std::string zip_of(int n) {
  const std::string digits = std::to_string(n);
  return std::string(5 - digits.size(), '0') + digits;
}

ZipPartLists lists_of(int first, int count, int round) {
  ZipPartLists lists;
  for (int n = first; n < first + count; ++n) {
    lists.start(zip_of(n));
    for (const RatePart& part : parts_of(n, round)) lists.add(part);
  }
  return lists;
}

void expect_parts(kav::store::TableStore& store, int n, const std::vector<RatePart>& want) {
  const auto kept = kav::rates::kept_parts(store, kTaxTable, zip_of(n), "county of " + zip_of(n));
  if (want.empty()) {
    EXPECT_FALSE(kept.has_value()) << zip_of(n);
    return;
  }
  ASSERT_TRUE(kept.has_value()) << zip_of(n);
  ASSERT_EQ(kept->size(), want.size()) << zip_of(n);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*kept)[i].kind, want[i].kind) << zip_of(n) << " part " << i;
    EXPECT_EQ((*kept)[i].name, want[i].name) << zip_of(n) << " part " << i;
    EXPECT_EQ((*kept)[i].rate, want[i].rate) << zip_of(n) << " part " << i;
  }
}

TEST(ZipPartTable, EachZipCodesListInPlaceOfItsOwn) {
  // Lists of 1 to 300 zip codes: parts fewer than one insert takes (63 in 43 zip codes), a
  // few more (66 in 44), several inserts and a rest.
  for (const int count : {1, 5, 43, 44, 300}) {
    SCOPED_TRACE(count);
    kav::test::TempDir dir;
    kav::test::write_tax_database(dir.path(), 20);
    kav::store::TableStore store;
    store.open_table(dir.file("TAX.DBZ"), "TAXinfo", kTaxTable, kav::kTaxLayout);
    store.begin_work();
    kav::rates::replace_zip_parts(store, kTaxTable, lists_of(0, count, 1));
    store.commit_work();
    // The second round gives the second half of them other lists, the first half unchanged.
    store.begin_work();
    kav::rates::replace_zip_parts(store, kTaxTable, lists_of(count / 2, count - count / 2, 2));
    store.commit_work();
    for (int n = 0; n < count; ++n) expect_parts(store, n, parts_of(n, n < count / 2 ? 1 : 2));
  }
}

// Lists started in any order are written in the order kept, and a list left out of it is not
// written: its zip code keeps the parts it had.
TEST(ZipPartTable, OnlyTheListsKeptInTheirOrder) {
  kav::test::TempDir dir;
  kav::test::write_tax_database(dir.path(), 20);
  kav::store::TableStore store;
  store.open_table(dir.file("TAX.DBZ"), "TAXinfo", kTaxTable, kav::kTaxLayout);
  store.begin_work();
  kav::rates::replace_zip_parts(store, kTaxTable, lists_of(0, 8, 1));
  store.commit_work();
  ZipPartLists lists;
  for (int n = 7; n >= 0; --n) {
    lists.start(zip_of(n));
    for (const RatePart& part : parts_of(n, 2)) lists.add(part);
  }
  // Zip codes 0 to 6 in their order, 7 (started first) left out.
  lists.keep_in_order({7, 6, 5, 4, 3, 2, 1});
  ASSERT_EQ(lists.size(), 7u);
  EXPECT_EQ(lists.zip(0), zip_of(0));
  store.begin_work();
  kav::rates::replace_zip_parts(store, kTaxTable, lists);
  store.commit_work();
  for (int n = 0; n < 8; ++n) expect_parts(store, n, parts_of(n, n == 7 ? 1 : 2));
}

TEST(ZipPartLists, GivesBackEachPartAsAdded) {
  // Codes and rates at the edges of 32 bits and beyond, held in place or apart, among others.
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  const std::vector<RatePart> parts = {
      {JurisdictionKind::State, 0, "state", 60000},
      {JurisdictionKind::County, kHigh, "county", kLow},
      {JurisdictionKind::City, kHigh + 1, "city", 1},
      {JurisdictionKind::Special, 7, "special", kLow - 1},
      {JurisdictionKind::Special, std::numeric_limits<std::int64_t>::max(), "special",
       std::numeric_limits<std::int64_t>::min()},
      {JurisdictionKind::County, -5, "county", kHigh},
  };
  ZipPartLists lists;
  lists.start("00001");
  for (const RatePart& part : parts) lists.add(part);
  lists.start("00002");
  lists.add(parts[2]);
  lists.add(parts[0]);
  const std::vector<std::vector<RatePart>> want = {parts, {parts[2], parts[0]}};
  ASSERT_EQ(lists.size(), want.size());
  for (std::size_t list = 0; list < want.size(); ++list) {
    ASSERT_EQ(lists.part_count(list), want[list].size());
    for (std::size_t i = 0; i < want[list].size(); ++i) {
      SCOPED_TRACE(std::to_string(list) + " part " + std::to_string(i));
      const RatePart got = lists.part(list, i);
      EXPECT_EQ(got.kind, want[list][i].kind);
      EXPECT_EQ(got.code, want[list][i].code);
      EXPECT_EQ(got.name, want[list][i].name);
      EXPECT_EQ(got.rate, want[list][i].rate);
    }
  }
}

}  // namespace
