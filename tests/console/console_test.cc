#include "console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/harness/temp_dir.h"

namespace kav::test {

using namespace kav::console;
namespace {

// A console reading its input from a pipe and writing to a file, as in a script.
class RedirectedConsole : public ::testing::Test {
 protected:
  Console& start(std::string_view input, Encoding encoding = Encoding::bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(ends[1]);
    in_fd_ = ends[0];
    out_fd_ = open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(out_fd_, 0);
    console_ = std::make_unique<Console>(in_fd_, out_fd_, encoding);
    return *console_;
  }
  std::string transcript() {
    console_->flush();
    return kav::test::read_file(dir_.file("out"));
  }
  // Ends the console, so that a table of cases can start the next one.
  void finish() {
    console_.reset();
    if (in_fd_ >= 0) close(in_fd_);
    if (out_fd_ >= 0) close(out_fd_);
    in_fd_ = out_fd_ = -1;
  }
  void TearDown() override { finish(); }

 private:
  kav::test::TempDir dir_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::unique_ptr<Console> console_;
};

std::string failure_message(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "no failure";
}

TEST_F(RedirectedConsole, RepliesEndAtLfCrLfOrCr) {
  struct Case {
    std::string input;
    std::vector<std::string> replies;
  } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},  // a last line without a line end counts
      {"one\r\rtwo\n", {"one", "", "two"}},
      {"one\n\r\ntwo", {"one", "", "two"}},
      {"\n", {""}},
  };
  for (const auto& c : cases) {
    Console& console = start(c.input);
    std::string expected;
    for (const auto& reply : c.replies) {
      EXPECT_EQ(console.prompted_input("A? "), reply) << c.input;
      expected += "A? " + reply + "\n";
    }
    EXPECT_EQ(failure_message([&] { console.prompted_input("A? "); }), "Input past end of file")
        << c.input;
    EXPECT_EQ(transcript(), expected + "A? ") << c.input;
    finish();
  }
}

TEST_F(RedirectedConsole, RedoFromStartUntilOneItem) {
  Console& console = start("a,b\n\"ab\"c\n\"a,b\"\n");
  EXPECT_EQ(console.prompted_input("Name: "), "a,b");
  EXPECT_EQ(transcript(),
            "Name: a,b\n\nRedo from start\n"
            "Name: \"ab\"c\n\nRedo from start\n"
            "Name: \"a,b\"\n");
}

TEST_F(RedirectedConsole, AskNormalises) {
  Console& console = start(
      " yes \n   \n\"  q \"\nDo\xA4"
      "a\n");
  EXPECT_EQ(console.ask("? "), "YES");
  EXPECT_EQ(console.ask("? "), "");
  EXPECT_EQ(console.ask("? "), "Q");
  EXPECT_EQ(console.ask("? "),
            "DO\xA5"
            "A");
}

TEST_F(RedirectedConsole, RepliesKeep255Characters) {
  Console& console = start(std::string(300, 'x') + "\nnext\n");
  EXPECT_EQ(console.prompted_input(""), std::string(255, 'x'));
  EXPECT_EQ(console.prompted_input(""), "next");
  EXPECT_EQ(transcript(), std::string(255, 'x') + "\nnext\n");
}

// A line far longer than a reply is cut before it is decoded; a cut inside a multi-byte
// character must not turn the whole line into code page 850.
TEST_F(RedirectedConsole, ALongLineCutInsideACharacterStaysUtf8) {
  struct Case {
    std::string lead, character;
    char cp850;
  } cases[] = {{"x", "ñ", '\xA4'}, {"xx", "─", '\xC4'}};
  for (const auto& c : cases) {
    std::string input = c.lead;
    // Past the bytes kept for a reply of 255 characters (eight a character), ending inside one.
    while (input.size() <= 8 * 255) input += c.character;
    Console& console = start(input + "\nnext\n", Encoding::utf8);
    EXPECT_EQ(console.prompted_input(""), c.lead + std::string(255 - c.lead.size(), c.cp850))
        << c.character;
    EXPECT_EQ(console.prompted_input(""), "next");
    finish();
  }
}

TEST_F(RedirectedConsole, ControlCharactersAreNotEchoed) {
  Console& console = start("a\x01\x1b[Ab\n");
  EXPECT_EQ(console.prompted_input("P "), "a\x01\x1b[Ab");
  EXPECT_EQ(transcript(), "P a[Ab\n");
}

TEST_F(RedirectedConsole, KeyWaitTakesOneCharacter) {
  // The CR LF is one key: otherwise the LF would end the reply at once.
  Console& console = start("k\r\nyes\n");
  console.wait_key();
  console.wait_key();
  EXPECT_EQ(console.prompted_input(">"), "yes");
  EXPECT_THROW(console.wait_key(), InputExhausted);
  EXPECT_EQ(transcript(), ">yes\n");
}

TEST_F(RedirectedConsole, KeyWaitAtTheEndOfInput) {
  Console& console = start("ab");
  console.wait_key();
  console.wait_key();
  EXPECT_THROW(console.wait_key(), InputExhausted);
  EXPECT_THROW(console.wait_key(), InputExhausted);
}

TEST_F(RedirectedConsole, Utf8InputAndOutput) {
  struct Case {
    std::string input, reply, echo;
  } cases[] = {
      {"Doña Ana\n",
       "Do\xA4"
       "a Ana",
       "Doña Ana"},
      {"ÇÑ\n", "\x80\xA5", "ÇÑ"},
      {"中x\n", "?x", "?x"},  // no code page 850 form
      // Bytes that are not UTF-8 are code page 850.
      {"\xC3x\n", "\xC3x", "\xE2\x94\x9Cx"},
      {"\xFF\n", "\xFF", "\xC2\xA0"},
      {"e\xCC\x81\n", "\x82", "\xC3\xA9"},  // the accent after its letter: composed
  };
  for (const auto& c : cases) {
    Console& console = start(c.input, Encoding::utf8);
    EXPECT_EQ(console.prompted_input(""), c.reply) << c.input;
    EXPECT_EQ(transcript(), c.echo + "\n") << c.input;
    finish();
  }
}

// Output follows the locale's codeset, which is read at the first character above ASCII: a run
// that prints ASCII alone never loads the locale's data.
TEST_F(RedirectedConsole, TheLocaleIsReadAtTheFirstCharacterAboveAscii) {
  const struct {
    const char* locale;
    std::string printed;
  } cases[] = {
      {"C.UTF-8", "Rate 7.25 \xC3\xA9"},
      {"C", "Rate 7.25 \x82"},
  };
  for (const auto& c : cases) {
    std::setlocale(LC_CTYPE, "C");
    setenv("LC_ALL", c.locale, 1);
    Console& console = start("", Encoding::from_locale);
    console.print("Rate 7.25 ");
    EXPECT_EQ(transcript(), "Rate 7.25 ") << c.locale;
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << c.locale;
    console.print("\x82");
    EXPECT_EQ(transcript(), c.printed) << c.locale;
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), c.locale);
    finish();
  }
  unsetenv("LC_ALL");
  std::setlocale(LC_CTYPE, "C");
}

TEST_F(RedirectedConsole, Utf8CharacterIsOneKey) {
  Console& console = start("ñx\n", Encoding::utf8);
  console.wait_key();
  EXPECT_EQ(console.prompted_input(""), "x");
}

// Input is decided by its bytes whatever the output's encoding: valid UTF-8 as UTF-8, others
// as code page 850. Output in bytes passes as it is.
TEST_F(RedirectedConsole, InputDecidedByItsBytes) {
  Console& console = start(
      "ñx\nA\xA5"
      "ASCO\nA\xC3\x91"
      "ASCO\n",
      Encoding::bytes);
  console.wait_key();
  EXPECT_EQ(console.prompted_input(""), "x");
  EXPECT_EQ(console.prompted_input(""),
            "A\xA5"
            "ASCO");
  EXPECT_EQ(console.prompted_input(""),
            "A\xA5"
            "ASCO");
  console.print(
      "Do\xA4"
      "a");
  EXPECT_EQ(transcript(),
            "x\nA\xA5"
            "ASCO\nA\xA5"
            "ASCO\nDo\xA4"
            "a");
}

TEST_F(RedirectedConsole, PrintedTextWithoutScreenControl) {
  Console& console = start("", Encoding::utf8);
  console.clear();
  console.move_to(10, 20);
  console.print(
      "Do\xA4"
      "a ");
  console.print_line("Ana");
  console.move_to(24, 80);
  console.print("a\nb\x07");
  console.bell();
  console.print_line();
  EXPECT_EQ(transcript(), "Doña Ana\na\nb\n");
  EXPECT_FALSE(console.interactive());
  EXPECT_FALSE(console.output_is_terminal());
}

TEST_F(RedirectedConsole, CursorOutsideTheScreen) {
  Console& console = start("");
  struct Case {
    int row, column;
  } cases[] = {{0, 1}, {25, 1}, {1, 0}, {1, 81}, {-1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(failure_message([&] { console.move_to(c.row, c.column); }), "Illegal function call")
        << c.row << ',' << c.column;
  }
  EXPECT_NO_THROW(console.move_to(1, 1));
  EXPECT_NO_THROW(console.move_to(24, 80));
}

TEST_F(RedirectedConsole, RequireScreenAcceptsRedirectedOutput) {
  Console& console = start("");
  EXPECT_NO_THROW(console.require_screen());
}

void (*interrupt_handler())(int) {
  struct sigaction current;
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

TEST_F(RedirectedConsole, InterruptBecomesBreakAtTheNextSafePoint) {
  Console& console = start("yes\n");
  EXPECT_NO_THROW(console.check_break());
  console.enable_break();
  EXPECT_NO_THROW(console.check_break());
  raise(SIGINT);
  EXPECT_THROW(console.check_break(), BreakRequest);
  EXPECT_NO_THROW(console.check_break());  // taken once
  raise(SIGINT);
  EXPECT_THROW(console.prompted_input("? "), BreakRequest);
  raise(SIGINT);
  EXPECT_THROW(console.wait_key(), BreakRequest);
  EXPECT_EQ(console.prompted_input("? "), "yes");
  console.restore();
  // Once the console has let go, the run is over: a Ctrl+C is only noted and no longer ends the
  // program by the signal (a default action here would end this test program).
  EXPECT_NE(interrupt_handler(), SIG_DFL);
  raise(SIGINT);
  // A console started afterwards does not take that Ctrl+C as a break of its own.
  Console& next = start("");
  next.enable_break();
  EXPECT_NO_THROW(next.check_break());
}

}  // namespace
}  // namespace kav::test
