/*
 * Checks that a packed sequence of writes gives back exactly what was put in, whether it is
 * walked, indexed, emptied from the front or rewritten in place. The tests share one list of
 * awkward writes, and expect_same compares each unpacked write with its original.
 */
#include "rates/planned_writes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kav::rates::PlannedWrite;
using kav::rates::PlannedWrites;

// The old rate is optional because having none differs from having an empty text, and packing must
// keep the two apart.
PlannedWrite write_of(std::string zip, std::optional<std::string> old_rate, std::string new_rate,
                      std::string state) {
  PlannedWrite write;
  write.zip = std::move(zip);
  write.old_rate = std::move(old_rate);
  write.new_rate = std::move(new_rate);
  write.state = std::move(state);
  return write;
}

void expect_same(const PlannedWrite& got, const PlannedWrite& want) {
  EXPECT_EQ(got.zip, want.zip);
  EXPECT_EQ(got.old_rate, want.old_rate);
  EXPECT_EQ(got.new_rate, want.new_rate);
  EXPECT_EQ(got.state, want.state);
}

// Texts of every length a length byte tells apart, none and empty ones, bytes of any value,
// and a write longer than a block of its own.
std::vector<PlannedWrite> odd_writes() {
  // The lengths 127, 128 and 300 lie on either side of what seven and eight bits can count. The
  // old rate with a zero byte is built with its length, 3, since the literal alone would end at
  // that byte. A short write follows the 70,000-character one to show that packing carries on
  // after it. The order matters: a test below picks the write at index 4.
  return {write_of("06001", "6.0000", "6.3500", "CT"),
          write_of("06002", std::nullopt, "6.3500", ""),
          write_of("", std::string(), "", ""),
          write_of(std::string(127, 'a'), std::string(128, 'b'), std::string(300, 'c'), "NY"),
          write_of("30\xe9", std::string("\0\x80\xff", 3), "7", "\x82"),
          write_of("99999", "1.0000", std::string(70'000, '9'), "TX"),
          write_of("99998", "1.0000", "2.0000", "TX")};
}

TEST(PlannedWrites, GivesBackEachWriteAsItWasGiven) {
  const auto writes = odd_writes();
  PlannedWrites packed;
  // Enough to fill several blocks.
  for (int round = 0; round < 200; ++round)
    for (const auto& write : writes) packed.push_back(write);
  // 200 rounds of 7 writes make 1400.
  ASSERT_EQ(packed.size(), 200 * writes.size());
  std::size_t at = 0;
  for (const PlannedWrite& write : packed) {
    SCOPED_TRACE(at);
    // Walking and indexing reach the same write by different calls, so both are compared at every
    // place. Place 10, for example, must equal write 10 % 7 = 3.
    expect_same(write, writes[at % writes.size()]);
    expect_same(packed[at], writes[at % writes.size()]);
    ++at;
  }
  // The walk must end after exactly as many writes as size() tells.
  EXPECT_EQ(at, packed.size());
}

TEST(PlannedWrites, DropsFromTheFront) {
  const auto writes = odd_writes();
  PlannedWrites packed;
  for (const auto& write : writes) packed.push_back(write);
  for (std::size_t dropped = 0; dropped < writes.size(); ++dropped) {
    ASSERT_EQ(packed.size(), writes.size() - dropped);
    expect_same(packed.front(), writes[dropped]);
    // Indexes count from the current front, not from the first write ever added: after two drops
    // the size is 5, and index 4 is the last write.
    expect_same(packed[packed.size() - 1], writes.back());
    packed.pop_front();
  }
  EXPECT_TRUE(packed.empty());
  // A sequence emptied by dropping must also walk as empty, wherever its front had moved to.
  EXPECT_TRUE(packed.begin() == packed.end());
}

// A turn that changes some writes, none, or lengthens every text.
TEST(PlannedWrites, TurnsEachWriteInPlace) {
  // Plain function pointers, so the lambdas in the cases can capture nothing.
  struct Case {
    const char* name;
    void (*turn)(PlannedWrite&);
    std::vector<PlannedWrite> (*want)();
  };
  const Case cases[] = {
      {"none changed", [](PlannedWrite&) {}, odd_writes},
      {"one changed",
       [](PlannedWrite& w) {
         // The new text is one byte longer, 4 instead of 3, so a single write in the middle grows
         // while those around it must stay whole.
         if (w.zip == "30\xe9") w.zip = "30\xc3\xa9";
       },
       [] {
         auto writes = odd_writes();
         writes[4].zip = "30\xc3\xa9";
         return writes;
       }},
      {"every text longer",
       [](PlannedWrite& w) {
         w.zip += "+";
         // A missing old rate stays missing; an empty one becomes "+". The text of 127 characters
         // grows to 128 here.
         if (w.old_rate) *w.old_rate += "+";
         w.new_rate += "+";
         w.state += "+";
       },
       [] {
         auto writes = odd_writes();
         for (auto& w : writes) {
           w.zip += "+";
           if (w.old_rate) *w.old_rate += "+";
           w.new_rate += "+";
           w.state += "+";
         }
         return writes;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlannedWrites packed;
    for (const auto& write : odd_writes()) packed.push_back(write);
    packed.turn_each(c.turn);
    const auto want = c.want();
    // Stops the test on a wrong count, because the loop below indexes packed up to the wanted
    // size.
    ASSERT_EQ(packed.size(), want.size());
    for (std::size_t at = 0; at < want.size(); ++at) expect_same(packed[at], want[at]);
  }
}

}  // namespace
