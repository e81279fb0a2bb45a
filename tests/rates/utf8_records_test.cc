// What RateFiles hands the programs is UTF-8 and what they give back is code page 850 again,
// byte for byte: a text read from the journal and written back keeps its every byte.
#include "rates/utf8_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kav::rates::RateRow;

// Every code page 850 byte but NUL, which no record holds.
std::string every_byte() {
  std::string text;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  // The result is 255 bytes: 127 ASCII ones, then the 128 from 0x80 up, whose UTF-8 forms take
  // more than one byte.
  for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
  return text;
}

// Keeps a copy of whatever the wrapper passes on, so that the test can compare it after the calls
// are over.
struct Recorder : kav::rates::PassProgress {
  void counted(int count) override { counts.push_back(count); }
  void safe_point() override { ++safe_points; }
  void row(const RateRow& row) override { rows.push_back(row); }
  std::vector<int> counts;
  int safe_points = 0;
  std::vector<RateRow> rows;
};

TEST(Utf8Records, APassRowReachesTheProgramInUtf8WithTheCountsAndSafePoints) {
  Recorder shown;
  kav::rates::Utf8Rows rows(shown);
  rows.counted(1);
  rows.safe_point();
  // The literal is cut after \xa5 because a hex escape takes in every hex digit that follows:
  // "\xa51" would be read as one escape too large for a char. The same cut comes before a letter
  // such as the "a" in "asco", but "\xa5M" needs none, M being no hex digit.
  rows.row(
      {"\xa5"
       "1",
       "7.5\x82", std::nullopt});
  rows.row({"88001", std::nullopt, "6.0000"});
  EXPECT_EQ(shown.counts, std::vector<int>{1});
  EXPECT_EQ(shown.safe_points, 1);
  // An ASSERT, since the lines below index both rows.
  ASSERT_EQ(shown.rows.size(), 2u);
  EXPECT_EQ(shown.rows[0].zip,
            "\xc3\x91"
            "1");
  EXPECT_EQ(shown.rows[0].old_rate, "7.5\xc3\xa9");
  // A missing rate has to stay missing and not turn into an empty text.
  EXPECT_FALSE(shown.rows[0].new_rate);
  EXPECT_EQ(shown.rows[1].zip, "88001");
  EXPECT_FALSE(shown.rows[1].old_rate);
  EXPECT_EQ(shown.rows[1].new_rate, "6.0000");
}

TEST(Utf8Records, AnUndoPlanGoesBackAsItCameWhateverItsBytes) {
  const std::string bytes = every_byte();
  kav::rates::UndoPlan plan;
  plan.batch.id = 7;
  // With every byte in one field, two bytes that shared a UTF-8 form could not both come back, and
  // the round trip below would fail.
  plan.batch.login = bytes;
  plan.batch.header = {"kavrate", "county",
                       "NM Do\xa4"
                       "a Ana",
                       bytes};
  plan.rows = {{7, bytes, std::nullopt, "7.5"}, {7, "88002", bytes, std::nullopt}};
  plan.held = {bytes, "88003"};

  const kav::rates::UndoPlan shown = kav::rates::utf8_plan(plan);
  EXPECT_EQ(shown.batch.header.target,
            "NM Do\xc3\xb1"
            "a Ana");
  // Both fields started from the same bytes, so they must convert alike.
  EXPECT_EQ(shown.rows[0].zip, shown.batch.login);
  // Without this, a pair of functions that changed nothing would still pass the checks of the way
  // back.
  EXPECT_NE(shown.rows[0].zip, bytes);
  EXPECT_EQ(shown.held[1], "88003");

  const kav::rates::UndoPlan back = kav::rates::cp850_plan(shown);
  EXPECT_EQ(back.batch.id, 7);
  EXPECT_EQ(back.batch.login, bytes);
  EXPECT_EQ(back.batch.header.target, plan.batch.header.target);
  EXPECT_EQ(back.batch.header.change, bytes);
  ASSERT_EQ(back.rows.size(), 2u);
  EXPECT_EQ(back.rows[0].zip, bytes);
  EXPECT_EQ(back.rows[0].new_rate, "7.5");
  EXPECT_EQ(back.rows[1].old_rate, bytes);
  EXPECT_FALSE(back.rows[1].new_rate);
  EXPECT_EQ(back.held, plan.held);
}

TEST(Utf8Records, WhatAProgramGivesBackIsCodePage850) {
  // Here the input is UTF-8, the opposite direction from the rows above: C3 91 becomes the single
  // byte A5, and C3 B1 becomes A4.
  kav::rates::PassScope scope{{"88001",
                               "\xc3\x91"
                               "1"},
                              "left out 1 zip code: Pe\xc3\xb1"
                              "asco"};
  // Not a text: the conversion must carry it over unchanged along with the converted fields.
  scope.interrupted = kav::rates::Interrupted::Kept;
  const kav::rates::PassScope held = kav::rates::cp850_scope(scope);
  EXPECT_EQ(held.left_out, (std::vector<std::string>{"88001",
                                                     "\xa5"
                                                     "1"}));
  EXPECT_EQ(held.note,
            "left out 1 zip code: Pe\xa4"
            "asco");
  EXPECT_EQ(held.interrupted, kav::rates::Interrupted::Kept);

  kav::rates::ImportOptions import;
  import.file_name =
      "tasas-Espa\xc3\xb1"
      "a.csv";
  EXPECT_EQ(kav::rates::cp850_import(import).file_name,
            "tasas-Espa\xa4"
            "a.csv");

  kav::rates::ExportOptions exporting;
  exporting.states = {"NM", "\xc3\x91M"};
  EXPECT_EQ(kav::rates::cp850_export(exporting).states, (std::vector<std::string>{"NM", "\xa5M"}));
}

TEST(Utf8Records, AnImportsFindingsAndWritesComeInUtf8) {
  kav::rates::ImportResult result;
  // A reference into result, so what is filled in below is part of what utf8_import receives.
  kav::rates::ImportSummary& summary = result.plan.summary;
  summary.not_in_locations = {
      "\xa5"
      "1"};
  summary.above_limit = {
      "\xa5"
      "2"};
  summary.twice = {
      {"\xa5"
       "3",
       {}}};
  summary.review_states = {{"\xa5M", 3, 5}};
  summary.review_moves = {
      {"\xa5"
       "4",
       "7\x82", "19"}};
  kav::rates::PlannedWrite write;
  write.zip = "88005";
  write.old_rate = "30\x82";
  write.new_rate = "8";
  write.state = "NM";
  result.plan.writes.push_back(write);

  const kav::rates::ImportResult shown = kav::rates::utf8_import(result);
  const kav::rates::ImportSummary& s = shown.plan.summary;
  EXPECT_EQ(s.not_in_locations, std::vector<std::string>{"\xc3\x91"
                                                         "1"});
  EXPECT_EQ(s.above_limit, std::vector<std::string>{"\xc3\x91"
                                                    "2"});
  EXPECT_EQ(s.twice[0].zip,
            "\xc3\x91"
            "3");
  EXPECT_EQ(s.review_states[0].state, "\xc3\x91M");
  // The numbers beside a converted state name must come through as they were.
  EXPECT_EQ(s.review_states[0].changing, 3);
  EXPECT_EQ(s.review_moves[0].zip,
            "\xc3\x91"
            "4");
  EXPECT_EQ(s.review_moves[0].old_rate, "7\xc3\xa9");
  EXPECT_EQ(s.review_moves[0].new_rate, "19");
  ASSERT_EQ(shown.plan.writes.size(), 1u);
  // Only the last byte changes: "30" is ASCII, the same in both encodings, and 82 becomes C3 A9.
  EXPECT_EQ(shown.plan.writes[0].old_rate, "30\xc3\xa9");
}

}  // namespace
