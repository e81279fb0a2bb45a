#include "kavgen/source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "tests/harness/case_names.h"
#include "tests/harness/temp_dir.h"

namespace kav::kavgen {
namespace {

using namespace std::string_literals;

// Asking at_end() before the first read is what makes an empty file, or one that starts with
// Ctrl-Z, give no lines instead of one empty line.
std::vector<std::string> read_all(const std::string& path) {
  SourceFile source(path);
  std::vector<std::string> lines;
  std::string line;
  while (!source.at_end()) {
    source.read_line(line);
    lines.push_back(line);
  }
  return lines;
}

using Lines = std::vector<std::string>;

// The bytes are a std::string, not a C string, so that a case can hold a NUL.
struct ReadCase {
  std::string_view name;
  std::string bytes;
  Lines lines;  // code page 850
};

// Literals are split after an escape such as \xB1 because a hex escape would take a following "a"
// as another digit. The s suffix keeps the text after a NUL. In the cases n with tilde is C3 B1 in
// UTF-8 and A4 in code page 850, e with acute is C3 A9 and 82; a character with no form there
// becomes "?".
const ReadCase kReadCases[] = {
    {"CR LF line ends", "a|b\r\nc|d\r\n", {"a|b", "c|d"}},
    {"LF line ends", "a\nb\n", {"a", "b"}},
    {"CR line ends", "a\rb\r", {"a", "b"}},
    {"mixed line ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
    {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
    {"empty lines count", "\r\n\r\na\r\n", {"", "", "a"}},
    {"last line without a line end", "a\r\nb", {"a", "b"}},
    {"empty file", "", {}},
    {"Ctrl-Z ends the file",
     "a\r\n\x1a"
     "b\r\n",
     {"a"}},
    {"Ctrl-Z inside a line",
     "ab\x1a"
     "cd\r\n",
     {"ab"}},
    {"Ctrl-Z first",
     "\x1a"
     "a\r\n",
     {}},
    {"NUL and TAB are text", "a\0b\t\r\n"s, {"a\0b\t"s}},
    {"UTF-8 becomes code page 850",
     "87001|NM|35013|Do\xC3\xB1"
     "a Ana|Do\xC3\xB1"
     "a Ana\r\n",
     {"87001|NM|35013|Do\xA4"
      "a Ana|Do\xA4"
      "a Ana"}},
    {"code page 850 stays",
     "Do\xA4"
     "a\r\n",
     {"Do\xA4"
      "a"}},
    {"each line decided by itself",
     "Do\xC3\xB1"
     "a\r\nS\x82te\r\nMontr\xC3\xA9"
     "al\r\n",
     {"Do\xA4"
      "a",
      "S\x82te",
      "Montr\x82"
      "al"}},
    {"decomposed accents composed",
     "Montre\xCC\x81"
     "al|Pen\xCC\x83"
     "a\r\n",
     {"Montr\x82"
      "al|Pe\xA4"
      "a"}},
    {"UTF-8 up to Ctrl-Z, anything after it",
     "Do\xC3\xB1"
     "a\r\n\x1a\xFF\xFE",
     {"Do\xA4"
      "a"}},
    {"byte order mark dropped",
     "\xEF\xBB\xBF"
     "00600|PR\r\n",
     {"00600|PR"}},
    {"byte order mark before a code page 850 line",
     "\xEF\xBB\xBF"
     "S\x82te\r\n",
     {"S\x82te"}},
    {"byte order mark later is a character",
     "a\r\n\xEF\xBB\xBF"
     "00600\r\n",
     {"a", "?00600"}},
    {"UTF-8 without a code page 850 form", "\xE2\x82\xAC|x\n", {"?|x"}},
};

class SourceFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SourceFileReadTest, Lines) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  kav::test::write_file(path, GetParam().bytes);
  EXPECT_EQ(read_all(path), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Forms, SourceFileReadTest, ::testing::ValuesIn(kReadCases),
                         kav::test::ByCaseName{});

// Lines are searched for their end eight bytes at a time: each line end, and the end-of-file
// mark, is found at every place of a word and of the word after it, and the other bytes below
// a blank (TAB, NUL) stay in the line wherever they stand.
TEST(SourceFileTest, LineEndsAtEveryPlaceOfAWord) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  for (const std::string& end : {"\r\n"s, "\r"s, "\n"s, "\x1a"s}) {
    for (std::size_t length = 0; length <= 17; ++length) {
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(end[0]));
      std::string line(length, 'a');
      if (length > 2) line[length / 2] = '\t';
      if (length > 4) line[1] = '\0';
      kav::test::write_file(path, line + end + "next");
      // The mark ends the file: the line before it is the last, and there is none before a
      // mark at the very start.
      const Lines expected = end != "\x1a" ? Lines{line, "next"}
                             : length > 0  ? Lines{line}
                                           : Lines{};
      EXPECT_EQ(read_all(path), expected);
    }
  }
}

// Line ends and UTF-8 sequences that straddle the reader's chunks come out the same.
TEST(SourceFileTest, ChunkBoundaries) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  // Each length moves a different byte pair across offset 65536. After 65535 x's the CR is at
  // 65535 and the LF at 65536; 65533 splits C3 B1; 65531 and 65530 split the three-byte E2 82 AC
  // after its first and second byte. 131071 splits CR LF at the next multiple.
  for (std::size_t fill : {65530u, 65531u, 65533u, 65534u, 65535u, 65536u, 131071u}) {
    SCOPED_TRACE(fill);
    const std::string first(fill, 'x');
    kav::test::write_file(path, first +
                                    "\r\n\xC3\xB1\xE2\x82\xAC"
                                    "b\r\nc" +
                                    "\xC3\xB1");
    EXPECT_EQ(read_all(path), (Lines{first, "\xA4?b", "c\xA4"}));
  }
}

TEST(SourceFileTest, LongLinesAndBinaryBytes) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  const std::string long_line(100000, 'L');
  std::string binary;
  // CR and LF would end the line and 26, Ctrl-Z, the file, so these three are left out and 253
  // byte values remain.
  for (int i = 0; i < 256; ++i)
    if (i != '\r' && i != '\n' && i != 26) binary += static_cast<char>(i);
  kav::test::write_file(path, long_line + "\n" + binary + "\n" + long_line);
  // Bytes that are not UTF-8 make the line code page 850, each byte one character.
  EXPECT_EQ(read_all(path), (Lines{long_line, binary, long_line}));
}

// A line is kept up to kLongestLine bytes; a longer one is its start, the rest passed over
// without being held: half a gigabyte of NUL bytes (a sparse file) costs no more memory than a
// short line.
TEST(SourceFileTest, LongestLineKeptAndLongerOnesCut) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  const std::string longest(kLongestLine, 'L');
  kav::test::write_file(path, longest + "\r\n" + longest + "M\r\nnext");
  SourceFile source(path);
  std::string line;
  for (const bool cut : {false, true}) {
    source.read_line(line);
    EXPECT_EQ(line, longest);
    EXPECT_EQ(source.cut(), cut);
  }
  source.read_line(line);
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(source.cut());
}

TEST(SourceFileTest, AHugeLineIsReadInBoundedMemory) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  constexpr off_t kHuge = off_t{1} << 29;
  kav::test::write_file(path, "1|NY\n");
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\n2|NJ\n", 6, kHuge), 6);
    ::close(fd);
  }
  struct rusage before;
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(read_all(path), (Lines{"1|NY", std::string(kLongestLine, '\0'), "2|NJ"}));
  struct rusage after;
  ::getrusage(RUSAGE_SELF, &after);
  // Peak memory (kilobytes) grew by a few lines' worth, far below the line's size.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

// Each line tells how many of its characters had no code page 850 form, with its number.
TEST(SourceFileTest, UnmappedCharactersCounted) {
  kav::test::TempDir dir;
  const std::string path = dir.file("ZCT1.DAT");
  kav::test::write_file(path,
                        "a\r\n\xE2\x82\xAC|\xE4\xB8\xAD\r\nS\x82te\r\n?\r\n"
                        "Montre\xCC\x81"
                        "al\r\nx\xCC\x81\r\n");
  // The euro sign and the Chinese character make 2. The accent on "Montre" composes with its e and
  // costs nothing, but x with an acute has no composed form, so its accent is lost.
  const std::vector<std::size_t> expected = {0, 2, 0, 0, 0, 1};  // "?" itself is no loss
  SourceFile source(path);
  std::string line;
  std::vector<std::size_t> counts;
  while (!source.at_end()) {
    source.read_line(line);
    counts.push_back(source.unmapped());
    // The count already includes the line just read, so line numbers start at 1.
    EXPECT_EQ(source.line_number(), counts.size());
  }
  EXPECT_EQ(counts, expected);
}

TEST(SourceFileTest, FilesThatCannotBeRead) {
  kav::test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("ZCT2.DAT").c_str(), 0755), 0);
  kav::test::write_file(dir.file("ZCT3.DAT"), "a\r\n");
  ASSERT_EQ(::chmod(dir.file("ZCT3.DAT").c_str(), 0), 0);
  ASSERT_EQ(::symlink("ZCT2.DAT", dir.file("ZCT4.DAT").c_str()), 0);
  // A FIFO with no writer would hold a plain open for ever.
  ASSERT_EQ(::mkfifo(dir.file("ZCT5.DAT").c_str(), 0644), 0);
  const bool root = ::geteuid() == 0;  // root reads a file without read permission

  // An empty message means that the file must open.
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"ZCT1.DAT", "File not found"},
      {"ZCT2.DAT", "Path/File access error"},
      {"ZCT3.DAT", root ? "" : "Path/File access error"},
      {"ZCT4.DAT", "Path/File access error"},
      {"ZCT5.DAT", "Path/File access error"},
      {"missing/ZCT1.DAT", "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    try {
      // Constructing the reader is enough to bring up the failure; no line is read.
      SourceFile source(dir.file(c.name));
    } catch (const Failure& failure) {
      message = failure.message();
    }
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace kav::kavgen
