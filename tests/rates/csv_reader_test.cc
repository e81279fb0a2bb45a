#include "rates/csv_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

using kav::rates::CsvReader;
using kav::rates::CsvRecord;

// Each record as "line:field|field" or "line!why".
std::vector<std::string> records_of(CsvReader& reader) {
  std::vector<std::string> result;
  CsvRecord record;
  while (reader.next(record)) {
    std::string shown = std::to_string(record.line);
    if (!record.malformed.empty()) {
      shown += "!" + record.malformed;
    } else {
      shown += ":";
      for (std::size_t i = 0; i < record.fields.size(); ++i)
        shown += (i ? "|" : "") + record.fields[i];
    }
    result.push_back(shown);
  }
  return result;
}

std::vector<std::string> records_of(const std::string& text) {
  std::istringstream in(text);
  CsvReader reader(in);
  return records_of(reader);
}

using Lines = std::vector<std::string>;

struct ReadCase {
  std::string name;
  std::string text;
  Lines records;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class CsvReading : public testing::TestWithParam<ReadCase> {};

TEST_P(CsvReading, GivesEachRecordWithItsLine) {
  EXPECT_EQ(records_of(GetParam().text), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvReading,
    testing::Values(ReadCase{"lf", "a,b\n1,2\n", {"1:a|b", "2:1|2"}},
                    ReadCase{"crlf", "a,b\r\n1,2\r\n", {"1:a|b", "2:1|2"}},
                    ReadCase{"cr", "a,b\r1,2\r", {"1:a|b", "2:1|2"}},
                    ReadCase{"no last line end", "a,b\n1,2", {"1:a|b", "2:1|2"}},
                    ReadCase{"byte order mark", "\xEF\xBB\xBFState,ZipCode\n", {"1:State|ZipCode"}},
                    ReadCase{"mark only at the start",
                             "a\n\xEF\xBB\xBF"
                             "b\n",
                             {"1:a",
                              "2:\xEF\xBB\xBF"
                              "b"}},
                    ReadCase{"quoted comma", "\"Avon, Town\",1\n", {"1:Avon, Town|1"}},
                    ReadCase{"doubled quote", "\"say \"\"hi\"\"\",2\n", {"1:say \"hi\"|2"}},
                    ReadCase{"line end in quotes",
                             "\"two\r\nlines\",1\r\nnext,2\r\n",
                             {"1:two\r\nlines|1", "3:next|2"}},
                    ReadCase{"blank lines skipped", "a\n\n  \r\n,,,\nb\n", {"1:a", "5:b"}},
                    ReadCase{"empty fields kept", "a,,c\n", {"1:a||c"}},
                    ReadCase{"blanks around fields", " a , b \n", {"1:a|b"}},
                    ReadCase{"quote inside a field",
                             "a,b\n1,x\"y\n3,4\n",
                             {"1:a|b", "2!a double quote stands where a field cannot hold one",
                              "3:3|4"}},
                    ReadCase{"quote never closed",
                             "a\n\"open,1\n2\n",
                             {"1:a", "2!a quoted field is not closed before the end of the file"}},
                    ReadCase{"empty", "", {}}));

// A CR LF split between two blocks of the reading is still one line end.
TEST(CsvReading, LineEndAcrossABlockBoundary) {
  for (std::size_t length : {16382u, 16383u, 16384u, 16385u, 65534u, 65535u, 65536u, 65537u}) {
    std::string first = "x";
    while (first.size() < length - 2) first += first.size() % 2 ? "," : "x";
    std::string fields = first;
    std::replace(fields.begin(), fields.end(), ',', '|');
    const std::string text = first + "\r\nsecond\r\nthird";
    EXPECT_EQ(records_of(text), (Lines{"1:" + fields, "2:second", "3:third"})) << length;
  }
}

// Blocks are reported as they are read, also while a long line is passed over: a progress
// shown on a terminal moves during the reading, not only after it.
TEST(CsvReading, ReportsEachBlockAsItIsRead) {
  struct Recorded : kav::rates::WorkProgress {
    void advanced(std::uint64_t done, std::uint64_t total) override {
      calls.emplace_back(done, total);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  };
  const std::string long_line(1 << 20, 'x');
  const std::string text = "a,b\n" + long_line + "\n1,2\n";
  std::istringstream in(text);
  CsvReader reader(in);
  Recorded progress;
  reader.report_to(&progress, text.size());
  EXPECT_EQ(records_of(reader), (Lines{"1:a|b", "2!the line is longer than 64 KB", "3:1|2"}));
  // Reported from the start of the long line to the end of the file, a block at a time.
  const auto within_line =
      std::count_if(progress.calls.begin(), progress.calls.end(),
                    [&](const auto& call) { return call.first < text.size(); });
  EXPECT_GT(within_line, 30);
  for (std::size_t i = 1; i < progress.calls.size(); ++i)
    EXPECT_GT(progress.calls[i].first, progress.calls[i - 1].first);
  EXPECT_EQ(progress.calls.back(),
            std::make_pair(std::uint64_t{text.size()}, std::uint64_t{text.size()}));
}

// The limits: a field or a line at its limit is read, one byte more is refused with its line;
// the lines after it are read as usual.
TEST(CsvReading, FieldsAndLinesAtAndOverTheirLimits) {
  const std::size_t field_limit = kav::rates::kFieldLimit;
  const std::size_t line_limit = kav::rates::kLineLimit;
  const std::string field(field_limit, 'f');
  EXPECT_EQ(records_of("a,b\n1," + field + "\n3,4\n"), (Lines{"1:a|b", "2:1|" + field, "3:3|4"}));
  EXPECT_EQ(records_of("a,b\n1," + field + "g\n3,4\n"),
            (Lines{"1:a|b", "2!field 2 is longer than 4 KB", "3:3|4"}));
  EXPECT_EQ(records_of("a\n\"" + field + "\r\nh\"\n3\n"),
            (Lines{"1:a", "2!field 1 is longer than 4 KB", "4:3"}));
  // Fields short enough that only the line is long.
  std::string line;
  while (line.size() + field_limit < line_limit) line += std::string(field_limit - 1, 'x') + ",";
  line += std::string(line_limit - line.size(), 'y');
  ASSERT_EQ(line.size(), line_limit);
  const Lines at_limit = records_of("a\n" + line + "\r\nb\n");
  ASSERT_EQ(at_limit.size(), 3u);
  EXPECT_EQ(at_limit[1].substr(0, 4), "2:xx");
  EXPECT_EQ(at_limit[2], "3:b");
  for (const std::string end : {"\n", "\r\n", "\r"})
    EXPECT_EQ(records_of("a\n" + line + "y" + end + "b\n"),
              (Lines{"1:a", "2!the line is longer than 64 KB", "3:b"}));
  EXPECT_EQ(records_of("a\n" + line + "y"), (Lines{"1:a", "2!the line is longer than 64 KB"}));
}

// Quoted line ends cannot make a record longer than a line may be, however short each line.
TEST(CsvReading, ARowOfManyShortLinesIsBounded) {
  std::string text = "a\n";
  while (text.size() <= kav::rates::kLineLimit) text += "\"x\n\",";
  const Lines records = records_of(text + "\"x\"\n");
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[1], "2!the row's lines are longer than 64 KB together");
}

// A NUL byte is where the reading stops: the rest of the file is never read.
TEST(CsvReading, StopsAtTheFirstNulByte) {
  using namespace std::string_literals;
  const std::string not_text =
      "2!the line holds a NUL byte, which text never does: the file is read no further";
  struct Case {
    std::string text;
    Lines records;
  };
  const Case cases[] = {{"a,b\n1,\0002\n3,4\n"s, {"1:a|b", not_text}},
                        {"a,b\n1,2"s + std::string(100'000, '\0') + "\n3,4\n", {"1:a|b", not_text}},
                        {"a,b\n"s + std::string(100'000, 'x') + "\0\n3,4\n"s,
                         {"1:a|b", "2!the line is longer than 64 KB", not_text}}};
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    CsvReader reader(in);
    EXPECT_EQ(records_of(reader), c.records);
    EXPECT_EQ(reader.not_text_line(), 2);
  }
}

// A line over the limit is refused as soon as the limit is passed: a reader that stops at the
// refusal never waits for the rest of it.
TEST(CsvReading, RefusesALongLineBeforeItsEnd) {
  struct Endless : std::streambuf {
    int_type underflow() override {
      setg(block, block, block + sizeof block);
      return 'x';
    }
    char block[4096] = {};
    Endless() { std::fill(std::begin(block), std::end(block), 'x'); }
  } endless;
  std::istream in(&endless);
  CsvReader reader(in);
  CsvRecord record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record.line, 1);
  EXPECT_EQ(record.malformed, "the line is longer than 64 KB");
}

}  // namespace
