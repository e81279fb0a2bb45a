#include "rates/csv_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kav::rates::CsvReader;
using kav::rates::CsvRecord;

// Each record as "line:field|field" or "line!why".
std::vector<std::string> records_of(const std::string& text) {
  std::istringstream in(text);
  CsvReader reader(in);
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
  for (std::size_t length : {65534u, 65535u, 65536u, 65537u}) {
    const std::string first(length - 2, 'x');
    const std::string text = first + "\r\nsecond\r\nthird";
    EXPECT_EQ(records_of(text), (Lines{"1:" + first, "2:second", "3:third"})) << length;
  }
}

TEST(CsvReading, CountsTheBytesRead) {
  std::istringstream in("a,b\n1,2\n");
  CsvReader reader(in);
  CsvRecord record;
  while (reader.next(record)) {
  }
  EXPECT_EQ(reader.bytes_read(), 8u);
}

}  // namespace
