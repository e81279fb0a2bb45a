// Prompted input on arbitrary bytes: the item reading and Ask's normalisation of one line, the
// console's prompted input and Ask over a pipe (redirected input, both encodings) checked
// against the same rules applied line by line, and the terminal key decoder over a pipe.
//
// Input: one byte of mode (bit 0: UTF-8 or plain bytes), then the typed bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/text_decoding.h"
#include "console/console.h"
#include "console/console_input.h"
#include "console/item_reading.h"
#include "fuzz/fuzz_check.h"

namespace {

using kavfuzz::require;

constexpr std::size_t kMaxReply = 255;

// A pipe whose read end holds the bytes and whose write end is closed.
int input_pipe(std::string_view bytes) {
  int fds[2];
  require(pipe2(fds, O_CLOEXEC) == 0, "pipe");
  require(write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the input fits the pipe");
  close(fds[1]);
  return fds[0];
}

int null_output() {
  static const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

void check_item_reading(std::string_view line) {
  const std::optional<std::string> item = kav::console::read_item(line);
  if (item) {
    require(item->size() <= line.size(), "an item is no longer than its line");
    require(line.find(*item) != std::string_view::npos, "an item is a piece of its line");
    const std::size_t first = line.find_first_not_of(" \t");
    const bool quoted = first != std::string_view::npos && line[first] == '"';
    if (quoted) {
      require(item->find('"') == std::string::npos, "a quoted item holds no quote");
    } else {
      require(item->find(',') == std::string::npos, "an unquoted item holds no comma");
      require(item->empty() || item->back() != ' ', "an unquoted item has no trailing blank");
      require(item->empty() || (item->front() != ' ' && item->front() != '\t'),
              "an unquoted item has no leading blank");
    }
  } else {
    require(line.find_first_of(",\"") != std::string_view::npos,
            "only a comma or a quote makes a line be typed again");
  }

  const std::string reply = kav::console::normalise_reply(line);
  require(reply.size() <= line.size(), "normalising never adds");
  require(reply.empty() || (reply.front() != ' ' && reply.back() != ' '), "no outer blanks");
  for (unsigned char c : reply) {
    require(!(c >= 'a' && c <= 'z'), "no small a-z");
    require(kav::cp850_upper(c) == c, "every letter with a capital is upper case");
  }
  require(kav::console::normalise_reply(reply) == reply, "normalising twice changes nothing");
}

// The lines a redirected input holds: ended by LF, CR LF or CR, the last one also without a
// line end, each decided by its bytes (valid UTF-8 or code page 850) and cut to the longest reply.
std::vector<std::string> expected_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  for (std::string& l : lines) {
    l = kav::decode_line(l).text;
    if (l.size() > kMaxReply) l.resize(kMaxReply);
  }
  return lines;
}

// The replies prompted input must give: a line that is not one item is asked again.
std::vector<std::string> expected_replies(const std::vector<std::string>& lines, bool ask) {
  std::vector<std::string> replies;
  for (const std::string& line : lines) {
    if (auto item = kav::console::read_item(line))
      replies.push_back(ask ? kav::console::normalise_reply(*item) : *item);
  }
  return replies;
}

void check_console(std::string_view bytes, bool utf8, bool ask) {
  const int in = input_pipe(bytes);
  std::vector<std::string> replies;
  {
    kav::console::Console console(
        in, null_output(), utf8 ? kav::console::Encoding::utf8 : kav::console::Encoding::bytes);
    try {
      for (;;) replies.push_back(ask ? console.ask("? ") : console.prompted_input("? "));
    } catch (const kav::Failure& failure) {
      require(failure.message() == "Input past end of file", "input ends with its own message");
    }
  }
  close(in);
  require(replies == expected_replies(expected_lines(bytes), ask),
          "the console's replies follow the line and item rules");
}

void check_keys(std::string_view bytes) {
  const int in = input_pipe(bytes);
  kav::console::ConsoleInput input(in);
  std::size_t keys = 0;
  for (;;) {
    const kav::console::Key key = input.read_key();
    if (key.kind == kav::console::Key::Kind::end) break;
    ++keys;
    require(keys <= bytes.size(), "every key takes at least one byte");
    if (key.kind == kav::console::Key::Kind::character) {
      // A character key is never a control character that echo would send to the terminal.
      require(key.character >= 32 && key.character != 127, "a character key is printable");
    }
  }
  close(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // A pipe holds 64 KiB without a reader.
  if (input.empty() || input.size() > 60000) return 0;
  const bool utf8 = (input[0] & 1) != 0;
  const bool ask = (input[0] & 2) != 0;
  input.remove_prefix(1);

  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find_first_of("\r\n", start), input.size());
    check_item_reading(input.substr(start, end - start));
    start = end + 1;
  }
  check_console(input, utf8, ask);
  check_keys(input);
  return 0;
}
