#include "rates/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <deque>
#include <string_view>

#include "common/failure.h"

namespace kav::rates {

namespace {

constexpr std::size_t kBlock = 1 << 16;
constexpr unsigned char kOptions = CSV_STRICT | CSV_STRICT_FINI;

bool blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

struct CsvReader::Impl {
  std::istream& in;
  csv_parser parser{};
  std::string buffer;
  std::size_t position = 0;
  bool at_start = true;
  bool input_done = false;
  bool finished = false;
  std::uint64_t bytes = 0;

  int line = 0;         // of the last line handed to the parser
  int record_line = 0;  // where the record being parsed started
  bool in_record = false;
  std::uint64_t records_ended = 0;  // empty ones too
  std::vector<std::string> fields;
  std::deque<CsvRecord> ready;

  explicit Impl(std::istream& stream) : in(stream) { start_parser(); }
  ~Impl() { csv_free(&parser); }

  void start_parser() {
    if (csv_init(&parser, kOptions) != 0) throw Failure("Out of memory");
  }

  static void on_field(void* text, std::size_t size, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    impl.fields.emplace_back(text ? static_cast<const char*>(text) : "", size);
  }

  static void on_record_end(int, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    impl.end_record({});
  }

  void end_record(std::string malformed) {
    const bool all_empty = std::all_of(fields.begin(), fields.end(),
                                       [](const std::string& field) { return field.empty(); });
    if (!all_empty || !malformed.empty())
      ready.push_back({record_line, std::move(fields), std::move(malformed)});
    fields.clear();
    in_record = false;
    ++records_ended;
  }

  // Reads another block; false when the stream has nothing more.
  bool fill() {
    if (input_done) return false;
    buffer.erase(0, position);
    position = 0;
    const std::size_t kept = buffer.size();
    buffer.resize(kept + kBlock);
    in.read(buffer.data() + kept, static_cast<std::streamsize>(kBlock));
    const auto got = static_cast<std::size_t>(in.gcount());
    buffer.resize(kept + got);
    bytes += got;
    if (in.bad()) throw Failure("Device I/O error");
    if (got == 0) input_done = true;
    if (at_start && (buffer.size() >= 3 || input_done)) {
      if (buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) buffer.erase(0, 3);
      at_start = false;
    }
    return got > 0;
  }

  // The next physical line with its line end (LF, CR LF or CR); empty at the end of input.
  std::string_view next_line() {
    for (;;) {
      const std::size_t end = buffer.find_first_of("\r\n", position);
      // A CR at the end of the block may be followed by the LF of the next one.
      if (end != std::string::npos &&
          (buffer[end] == '\n' || end + 1 < buffer.size() || input_done)) {
        std::size_t after = end + 1;
        if (buffer[end] == '\r' && after < buffer.size() && buffer[after] == '\n') ++after;
        std::string_view line(buffer.data() + position, after - position);
        position = after;
        return line;
      }
      if (!fill()) {
        std::string_view rest(buffer.data() + position, buffer.size() - position);
        position = buffer.size();
        return rest;
      }
    }
  }

  // Hands the parser the next line; false when there is none.
  bool parse_line() {
    const std::string_view text = next_line();
    if (text.empty()) return false;
    ++line;
    if (!in_record) record_line = line;
    const std::uint64_t before = records_ended;
    const std::size_t used =
        csv_parse(&parser, text.data(), text.size(), on_field, on_record_end, this);
    if (used != text.size()) {
      // The parser cannot go on with this record: report it and start afresh on the next line.
      csv_free(&parser);
      start_parser();
      end_record("a double quote stands where a field cannot hold one");
      return true;
    }
    if (records_ended == before) {
      // No record ended at this line's end: the line lies inside a quoted field, unless it is
      // blank and no record was open.
      const bool has_text = std::any_of(text.begin(), text.end(),
                                        [](char c) { return !blank(c) && c != '\r' && c != '\n'; });
      in_record = in_record || has_text;
    }
    return true;
  }

  void finish() {
    finished = true;
    if (csv_fini(&parser, on_field, on_record_end, this) != 0)
      end_record("a quoted field is not closed before the end of the file");
  }
};

CsvReader::CsvReader(std::istream& in) : impl_(std::make_unique<Impl>(in)) {}
CsvReader::~CsvReader() = default;

bool CsvReader::next(CsvRecord& record) {
  while (impl_->ready.empty()) {
    if (impl_->finished) return false;
    if (!impl_->parse_line()) impl_->finish();
  }
  record = std::move(impl_->ready.front());
  impl_->ready.pop_front();
  return true;
}

std::uint64_t CsvReader::bytes_read() const {
  return impl_->bytes;
}

}  // namespace kav::rates
