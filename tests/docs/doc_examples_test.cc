// What the docs' examples test takes for an example: the commands of code blocks, the output a
// transcript shows, and nothing of prose, fenced screens or a man page's text outside .EX.
#include "tests/docs/doc_examples.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kav::test::docs::Example;
using Lines = std::vector<std::string>;

struct Expected {
  int line;
  std::string command;
  std::optional<Lines> shown;
};

void expect_examples(const std::vector<Example>& found, const std::vector<Expected>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].line, expected[i].line) << i;
    EXPECT_EQ(found[i].command, expected[i].command) << i;
    EXPECT_EQ(found[i].shown, expected[i].shown) << i;
  }
}

TEST(DocExamples, AMarkdownPagesCommandsAndTranscripts) {
  const std::string page =
      "Prose that names kavrate lookup 1 is not run.\n"  // 1
      "\n"
      "    cd demo\n"                                     // 3
      "    kavrate lookup 90210   # a comment\n"          // 4
      "    kavrate: a message, not a command\n"           // 5
      "    5 0 * * * cd /srv/kav && kavrate apply-due\n"  // 6
      "    kavutil < ../docs/examples/changes.txt\n"      // 7
      "\n"
      "```text\n"             // 9
      "    kavrate undo 1\n"  // 10: a screen's line
      "```\n"
      "\n"
      "    $ kavrate change city TX DALLAS +0.5\n"  // 13
      "    78 tax records changed, 0 added, batch 47\n"
      "    $ sqlite3 TAX.DBZ \"select 1\"\n"  // 15
      "    ...\n"
      "    $ kavrate history\n";  // 17
  expect_examples(kav::test::docs::markdown_examples(page),
                  {{4, "kavrate lookup 90210   # a comment", std::nullopt},
                   {7, "kavutil < ../docs/examples/changes.txt", std::nullopt},
                   {13, "kavrate change city TX DALLAS +0.5",
                    Lines{"78 tax records changed, 0 added, batch 47"}},
                   {15, "sqlite3 TAX.DBZ \"select 1\"", Lines{"..."}},
                   {17, "kavrate history", Lines{}}});
}

TEST(DocExamples, AManPagesExamplesWithTheirEscapes) {
  const std::string page =
      ".SH DESCRIPTION\n"                         // 1
      ".B kavrate lookup 90210\n"                 // 2
      ".EX\n"                                     // 3
      "kavrate lookup 90210 \\-\\-format json\n"  // 4
      ".EE\n"
      ".EX\n"                                   // 6
      "$ sqlite3 TAX.DBZ \\(dqselect 1\\(dq\n"  // 7
      "\\&...\n"
      "1\n"
      ".EE\n";
  expect_examples(kav::test::docs::man_examples(page),
                  {{4, "kavrate lookup 90210 --format json", std::nullopt},
                   {7, "sqlite3 TAX.DBZ \"select 1\"", Lines{"...", "1"}}});
}

}  // namespace
