#include "rates/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <utility>

#include "common/failure.h"

namespace kav::rates {

namespace {

constexpr std::size_t kBlock = 1 << 14;
constexpr unsigned char kOptions = CSV_STRICT | CSV_STRICT_FINI;

// Where a line's scan stops from the offset on: its line end, or a byte that text never holds;
// npos when the text holds none.
std::size_t find_stop(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == '\0') return i;
  }
  return std::string_view::npos;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string kilobytes(std::size_t bytes) {
  return std::to_string(bytes / 1024) + " KB";
}

}  // namespace

struct CsvReader::Impl {
  enum class LineKind { Text, TooLong, NotText, End };
  struct Line {
    LineKind kind;
    std::string_view text;  // with its line end; only for Text
  };

  std::istream& in;
  csv_parser parser{};
  std::string buffer;
  std::size_t position = 0;  // the first byte not yet taken
  bool at_start = true;
  bool input_done = false;
  bool finished = false;
  bool passing_over = false;  // a line over the limit was refused before its end was read
  std::uint64_t bytes = 0;
  WorkProgress* progress = nullptr;
  std::uint64_t total = 0;

  int line = 0;         // of the last line read
  int record_line = 0;  // where the record being parsed started
  bool in_record = false;
  std::size_t record_bytes = 0;     // of the record's lines handed to the parser
  std::uint64_t records_ended = 0;  // empty ones too
  std::vector<std::string> fields;
  std::string field_error;  // a field of the record over its limit
  std::deque<CsvRecord> ready;
  int not_text = 0;

  explicit Impl(std::istream& stream) : in(stream) { start_parser(); }
  ~Impl() { csv_free(&parser); }

  void start_parser() {
    if (csv_init(&parser, kOptions) != 0) throw Failure("Out of memory");
  }

  static void on_field(void* text, std::size_t size, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    if (size > kFieldLimit) {
      if (impl.field_error.empty())
        impl.field_error = "field " + std::to_string(impl.fields.size() + 1) + " is longer than " +
                           kilobytes(kFieldLimit);
      impl.fields.emplace_back();
      return;
    }
    impl.fields.emplace_back(text ? static_cast<const char*>(text) : "", size);
  }

  static void on_record_end(int, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    impl.end_record(std::exchange(impl.field_error, {}));
  }

  void end_record(std::string malformed) {
    const bool all_empty = std::all_of(fields.begin(), fields.end(),
                                       [](const std::string& field) { return field.empty(); });
    if (!all_empty || !malformed.empty())
      ready.push_back({record_line, std::move(fields), std::move(malformed)});
    fields.clear();
    in_record = false;
    record_bytes = 0;
    ++records_ended;
  }

  // The record being parsed cannot go on: it is reported, and the parser starts afresh.
  void refuse_record(std::string why) {
    csv_free(&parser);
    start_parser();
    fields.clear();
    field_error.clear();
    end_record(std::move(why));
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
    if (progress && got > 0) progress->advanced(bytes, total);
    return got > 0;
  }

  // The next physical line with its line end (LF, CR LF or CR). Each byte is looked at once,
  // and no more than kLineLimit and a block of a line is ever held.
  Line next_line() {
    std::size_t scanned = 0;  // bytes from position on that hold no stop
    for (;;) {
      const std::size_t stop = find_stop(buffer, position + scanned);
      if (stop != std::string::npos) {
        if (buffer[stop] == '\0') return {LineKind::NotText, {}};
        // A CR at the end of the block may be followed by the LF of the next one.
        if (buffer[stop] == '\n' || stop + 1 < buffer.size() || input_done) {
          std::size_t after = stop + 1;
          if (buffer[stop] == '\r' && after < buffer.size() && buffer[after] == '\n') ++after;
          const bool too_long = stop - position > kLineLimit;
          const std::string_view text(buffer.data() + position, after - position);
          position = after;
          if (too_long) return {LineKind::TooLong, {}};
          return {LineKind::Text, text};
        }
        scanned = stop - position;
      } else {
        scanned = buffer.size() - position;
      }
      if (scanned > kLineLimit) {
        // Refused at once, so a reader that stops there never waits for the line's end.
        passing_over = true;
        return {LineKind::TooLong, {}};
      }
      if (!fill()) {
        const std::string_view rest(buffer.data() + position, buffer.size() - position);
        position = buffer.size();
        return {rest.empty() ? LineKind::End : LineKind::Text, rest};
      }
    }
  }

  // The rest of a line over the limit, read and dropped block by block up to its line end;
  // false when a NUL byte comes first.
  bool pass_over_line() {
    passing_over = false;
    for (;;) {
      position = buffer.size();
      if (!fill()) return true;
      const std::size_t stop = find_stop(buffer, position);
      if (stop == std::string::npos) continue;
      if (buffer[stop] == '\0') return false;
      position = stop + 1;
      if (buffer[stop] == '\r' && (position < buffer.size() || fill()) && buffer[position] == '\n')
        ++position;
      return true;
    }
  }

  void refuse_as_not_text() {
    not_text = line;
    finished = true;
    record_line = line;
    refuse_record("the line holds a NUL byte, which text never does: the file is read no further");
  }

  // Reads the next line into the parser, or its refusal into the records; false when there is
  // none.
  bool parse_line() {
    if (passing_over && !pass_over_line()) {
      // The long line refused last holds a NUL byte as well.
      refuse_as_not_text();
      return true;
    }
    const Line next = next_line();
    if (next.kind == LineKind::End) return false;
    ++line;
    if (!in_record) record_line = line;
    switch (next.kind) {
      case LineKind::NotText:
        refuse_as_not_text();
        return true;
      case LineKind::TooLong:
        record_line = line;
        refuse_record("the line is longer than " + kilobytes(kLineLimit));
        return true;
      case LineKind::Text:
      case LineKind::End:
        break;
    }
    const std::string_view text = next.text;
    if (in_record && record_bytes + text.size() > kLineLimit) {
      // Quoted line ends made one record of lines that are each short enough.
      refuse_record("the row's lines are longer than " + kilobytes(kLineLimit) + " together");
      return true;
    }
    record_bytes += text.size();
    const std::uint64_t before = records_ended;
    const std::size_t used =
        csv_parse(&parser, text.data(), text.size(), on_field, on_record_end, this);
    if (used != text.size()) {
      // The parser cannot go on with this record: report it and start afresh on the next line.
      refuse_record("a double quote stands where a field cannot hold one");
      return true;
    }
    if (records_ended == before) {
      // No record ended at this line's end: the line lies inside a quoted field, unless it is
      // blank and no record was open.
      const bool has_text = std::any_of(text.begin(), text.end(),
                                        [](char c) { return !blank(c) && c != '\r' && c != '\n'; });
      in_record = in_record || has_text;
      if (!in_record) record_bytes = 0;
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

int CsvReader::not_text_line() const {
  return impl_->not_text;
}

void CsvReader::report_to(WorkProgress* progress, std::uint64_t total) {
  impl_->progress = progress;
  impl_->total = total;
}

}  // namespace kav::rates
