// The generator's source-file reader on arbitrary file contents: the character-set decision of
// each line, the line ends, the Ctrl-Z end and the byte order mark at the start, checked against
// the same rules applied to the whole file at once; and the code page 850 / UTF-8 conversions.
//
// Input: one byte of mode, one byte of offset, then the file's bytes. Mode bit 0 puts a
// generated piece of about 64 KiB in front, so that the reader's chunk boundary falls within
// the fuzzed bytes; bit 1 makes that piece UTF-8 text instead of plain ASCII.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp850.h"
#include "common/failure.h"
#include "common/text_decoding.h"
#include "fuzz/fuzz_check.h"
#include "kavgen/source_file.h"

namespace {

using kavfuzz::require;

constexpr std::size_t kChunk = 1 << 16;  // the reader's chunk size
constexpr char kEndOfFile = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

const std::string& file_path() {
  static const std::string path = [] {
    // In memory where the system offers it: the file is written for every input.
    static char directory[] = "/dev/shm/kav-source-fuzz-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
      std::strcpy(directory, "/tmp/kav-source-fuzz-XXXXXX");
      require(mkdtemp(directory) != nullptr, "a temporary directory");
    }
    std::atexit([] {
      unlink((std::string(directory) + "/ZCT1.DAT").c_str());
      rmdir(directory);
    });
    return std::string(directory) + "/ZCT1.DAT";
  }();
  return path;
}

std::vector<std::string> expected_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFile));
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(kav::decode_line(bytes.substr(start, end - start)).text);
    start = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n')
      ++start;
  }
  return lines;
}

std::size_t code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

void check_conversions(std::string_view bytes) {
  const std::string as_utf8 = kav::cp850_to_utf8(bytes);
  require(kav::is_valid_utf8(as_utf8), "code page 850 text gives valid UTF-8");
  require(kav::utf8_to_cp850(as_utf8) == bytes, "code page 850 -> UTF-8 -> code page 850");
  const std::string as_cp850 = kav::utf8_to_cp850(bytes);
  require(as_cp850.size() <= bytes.size(), "a character takes at least one byte");
  if (kav::is_valid_utf8(bytes)) require(as_cp850.size() == code_points(bytes), "one a character");
  require(kav::utf8_to_cp850(kav::cp850_to_utf8(as_cp850)) == as_cp850,
          "converted text converts back");
  for (std::size_t i = 0; i < as_cp850.size(); ++i) {
    const auto c = static_cast<unsigned char>(as_cp850[i]);
    require(kav::cp850_from_code_point(kav::cp850_code_point(c)) == c, "a byte's code point");
  }
}

// Long lines, so that the piece costs few lines to read and check.
std::string front_piece(bool utf8_text, std::size_t length) {
  const std::string_view field = utf8_text ? "Doña Ana|" : "Albany|";
  std::string piece;
  while (piece.size() < length) {
    for (int i = 0; i < 400; ++i) piece += field;
    piece += "\r\n";
  }
  piece.resize(length);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned mode = data[0];
  const std::size_t offset = data[1];
  const std::string_view fuzzed(reinterpret_cast<const char*>(data + 2), size - 2);
  check_conversions(fuzzed);

  std::string contents;
  if (mode & 1) contents = front_piece((mode & 2) != 0, kChunk - 128 + offset);
  contents += fuzzed;
  {
    std::ofstream out(file_path(), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    require(static_cast<bool>(out), "the file is written");
  }

  const std::vector<std::string> expected = expected_lines(contents);
  std::vector<std::string> lines;
  kav::kavgen::SourceFile file(file_path());
  std::string line;
  while (!file.at_end()) {
    file.read_line(line);
    lines.push_back(line);
    require(lines.size() <= expected.size(), "no more lines than the file holds");
  }
  require(lines == expected, "the lines are the file's lines");
  return 0;
}
