// The progress bar's line: within 79 columns whatever the path, never a control character that
// would move the cursor, scroll or recolour the terminal.
#include "kavrate/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kav::kavrate::kProgressColumns;
using kav::kavrate::progress_line;

// The most columns the text can take: a character beyond ASCII at two, as a wide one does.
std::size_t widest(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80)
      columns += 1;
    else if ((byte & 0xC0) == 0xC0)
      columns += 2;
  }
  return columns;
}

bool has_control(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // C1 controls, U+0080 to U+009F.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

TEST(ProgressLine, FitsAndShowsNoControlCharacter) {
  const std::string deep = "/srv/shops/" + std::string(120, 'd') + "/rates-2027.csv";
  struct Case {
    const char* name;
    std::string what;
    std::string starts;  // what the line begins with
    std::string holds;   // a part it keeps
  };
  const Case cases[] = {
      {"short", "Reading rates.csv", "Reading rates.csv [", "] "},
      {"a long path", "Reading " + deep, "Reading /srv", "rates-2027.csv ["},
      {"control characters", "Reading a\nb\r\033[2Jc\x9b.csv", "Reading a?b??[2Jc?.csv [", ""},
      {"C1 control in UTF-8",
       "Reading a\xc2\x9b"
       "b.csv",
       "Reading a?b.csv [", ""},
      {"wide characters", "Reading /" + std::string(60, 'x') + "\xe6\x97\xa5\xe6\x9c\xac.csv",
       "Reading /xxx", "\xe6\x97\xa5\xe6\x9c\xac.csv ["},
      {"not UTF-8", "Reading \xff\xfe" + std::string(100, '\xe6'), "Reading ??", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int percent : {0, 7, 100}) {
      const std::string line = progress_line(c.what, percent);
      EXPECT_LE(widest(line), kProgressColumns) << line;
      EXPECT_FALSE(has_control(line)) << line;
      EXPECT_EQ(line.rfind(c.starts, 0), 0u) << line;
      EXPECT_NE(line.find(c.holds), std::string::npos) << line;
      const std::string figure = std::to_string(percent) + "%";
      EXPECT_EQ(line.substr(line.size() - figure.size()), figure) << line;
    }
  }
  EXPECT_NE(progress_line("Reading " + deep, 50).find("..."), std::string::npos);
  EXPECT_EQ(progress_line("Reading rates.csv", 50),
            "Reading rates.csv [###############               ]  50%");
}

}  // namespace
