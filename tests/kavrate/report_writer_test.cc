#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "kavrate/report.h"

namespace kav::kavrate {
namespace {

using Json = nlohmann::ordered_json;

Report sample(std::size_t rows) {
  Report report;
  report.columns = {"zip", "city", "batch", "count", "parts"};
  report.kinds = {CellKind::Text, CellKind::Text, CellKind::Id, CellKind::Count, CellKind::Json};
  const std::vector<std::vector<Cell>> some = {
      {"75001", "Addison", "12", "2425", R"([{"kind":"state","rate":"6.2500"},{"kind":"city"}])"},
      {"00601", "Pe\xc3\xb1uelas", std::nullopt, "7", "[]"},
      {"99999", "\xff not UTF-8 \"quoted\"", "3", "x", R"({"a":{"b":[1,2]},"c":{}})"},
      {"12345-6789", "", "0", "-12", std::nullopt},
  };
  for (std::size_t i = 0; i < rows; ++i) report.rows.push_back(some[i % some.size()]);
  return report;
}

std::string written(const Report& report, Format format, int status = 0) {
  std::ostringstream out, err;
  write_report(report, format, status, out, err);
  return out.str();
}

// The document written row by row is laid out exactly as the JSON library lays out the whole
// document at once.
TEST(ReportWriter, JsonDocumentAsTheLibraryWritesIt) {
  for (std::size_t rows : {0u, 1u, 2u, 4u, 9u}) {
    SCOPED_TRACE(rows);
    Report report = sample(rows);
    if (rows % 2 == 1) {
      report.notes = {"a note", "\"another\"\tnote"};
      report.fields = {{"batch", 12}, {"changed", std::nullopt}};
      report.tables = {{"findings",
                        {"state", "zips"},
                        {CellKind::Text, CellKind::Count},
                        {{"TX", "2"}, {"PR", std::nullopt}}}};
    }
    const std::string out = written(report, Format::Json, 3);
    const Json document = Json::parse(out, nullptr, true, false);
    EXPECT_EQ(out, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    EXPECT_EQ(document["rows"].size(), rows);
    EXPECT_EQ(document["status"], 3);
    if (rows > 0) {
      EXPECT_EQ(document["rows"][0]["batch"], 12);
      EXPECT_EQ(document["rows"][0]["parts"][0]["rate"], "6.2500");
    }
  }
}

TEST(ReportWriter, TextAlignedAndCsvQuoted) {
  const Report report = sample(2);
  EXPECT_EQ(written(report, Format::Text),
            "zip    city      batch  count  parts\n"
            "75001  Addison   12     2,425  "
            R"([{"kind":"state","rate":"6.2500"},{"kind":"city"}])"
            "\n"
            "00601  Pe\xc3\xb1uelas  -      7      []\n");
  EXPECT_EQ(written(report, Format::Csv),
            "\"zip\",\"city\",\"batch\",\"count\",\"parts\"\r\n"
            "\"75001\",\"Addison\",\"12\",\"2425\","
            R"("[{""kind"":""state"",""rate"":""6.2500""},{""kind"":""city""}]")"
            "\r\n"
            "\"00601\",\"Pe\xc3\xb1uelas\",,\"7\",\"[]\"\r\n");
  // Without rows text writes nothing, CSV its heading; without columns, nothing at all.
  EXPECT_EQ(written(sample(0), Format::Text), "");
  EXPECT_EQ(written(sample(0), Format::Csv), "\"zip\",\"city\",\"batch\",\"count\",\"parts\"\r\n");
  EXPECT_EQ(written(Report{}, Format::Csv), "");
}

// CSV and JSON rows are on the stream before the report ends; text waits for its widths.
TEST(ReportWriter, RowsLeaveAsTheyCome) {
  const Report report = sample(1);
  for (const Format format : {Format::Text, Format::Csv, Format::Json}) {
    SCOPED_TRACE(static_cast<int>(format));
    std::ostringstream out;
    ReportWriter writer(format, report.columns, report.kinds);
    writer.row(report.rows[0], out);
    const std::string before_end = out.str();
    if (format == Format::Text)
      EXPECT_EQ(before_end, "");
    else
      EXPECT_NE(before_end.find("Addison"), std::string::npos) << before_end;
    writer.finish(report, 0, out);
    EXPECT_EQ(out.str(), written(report, format));
    EXPECT_EQ(out.str().substr(0, before_end.size()), before_end);
  }
}

// Text widened before its rows writes each row at once, and in all the same bytes as text held
// to the end: every format alike, and with no rows at all.
TEST(ReportWriter, TextWidenedBeforeItsRowsLeavesAsItComes) {
  for (std::size_t rows : {0u, 1u, 2u, 4u, 9u}) {
    SCOPED_TRACE(rows);
    const Report report = sample(rows);
    for (const Format format : {Format::Text, Format::Csv, Format::Json}) {
      SCOPED_TRACE(static_cast<int>(format));
      std::ostringstream out;
      ReportWriter writer(format, report.columns, report.kinds);
      for (const auto& row : report.rows)
        writer.widen(std::vector<Cell>(row.begin(), row.end() - 1));
      std::size_t written_before = 0;
      for (const auto& row : report.rows) {
        writer.row(row, out);
        EXPECT_GT(out.str().size(), written_before);
        written_before = out.str().size();
      }
      writer.finish(report, 0, out);
      EXPECT_EQ(out.str(), written(report, format));
    }
  }
}

}  // namespace
}  // namespace kav::kavrate
