#include "kavgen/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "common/byte_words.h"
#include "common/failure.h"
#include "common/text_decoding.h"

namespace kav::kavgen {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr char kEndOfFile = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fail_open(int error) {
  if (error == ENOENT || error == ENOTDIR) throw Failure("File not found");
  if (error == EACCES || error == EPERM || error == EISDIR || error == ELOOP)
    throw Failure("Path/File access error");
  throw Failure("Device I/O error");
}

// Reads until size bytes are in or the physical end is reached, retrying after a signal.
std::size_t read_full(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n == 0) break;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      throw Failure("Device I/O error");
    }
  }
  return done;
}

bool ends_line(char c) {
  return c == '\r' || c == '\n' || c == kEndOfFile;
}

// Where the first line end (or the end-of-file mark) in the bytes is; their size when none is.
// The bytes that end a line are all below a blank, so eight bytes with none below it are
// passed over at once.
std::size_t line_length(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i + kWordBytes <= size && !has_byte_below(load_word(data + i), ' ')) i += kWordBytes;
  while (i < size && !ends_line(data[i])) ++i;
  return i;
}

}  // namespace

SourceFile::SourceFile(const std::string& name) : name_(name), buffer_(kChunk) {
  // Only a regular file is read, and it is opened without waiting, so a FIFO or a device of
  // that name cannot hold the run before it is refused.
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) fail_open(errno);
  if (!S_ISREG(info.st_mode)) throw Failure("Path/File access error");
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) fail_open(errno);
  try {
    // The name may have been given to something else between the look and the open.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) throw Failure("Path/File access error");
    if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0)
      throw Failure("Device I/O error");
    // A byte order mark counts only at the very start of the file.
    if (fill() && std::string_view(buffer_.data(), end_).starts_with(kByteOrderMark))
      begin_ = kByteOrderMark.size();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SourceFile::fill() {
  if (begin_ < end_) return true;
  if (physical_end_) return false;
  begin_ = 0;
  end_ = read_full(fd_, buffer_.data(), buffer_.size());
  if (end_ == 0) physical_end_ = true;
  return end_ > 0;
}

void SourceFile::skip_line_feed_after_cr() {
  if (!pending_cr_) return;
  pending_cr_ = false;
  if (fill() && buffer_[begin_] == '\n') ++begin_;
}

bool SourceFile::at_end() {
  skip_line_feed_after_cr();
  return !fill() || buffer_[begin_] == kEndOfFile;
}

void SourceFile::read_line(std::string& line) {
  skip_line_feed_after_cr();
  raw_line_.clear();
  cut_ = false;
  while (fill()) {
    const char* data = buffer_.data() + begin_;
    const std::size_t size = end_ - begin_;
    const std::size_t i = line_length(data, size);
    const std::size_t room = kLongestLine - raw_line_.size();
    raw_line_.append(data, std::min(i, room));
    cut_ = cut_ || i > room;
    begin_ += i;
    if (i == size) continue;
    const char stop = data[i];
    if (stop == kEndOfFile) break;  // left unread: the file ends here
    ++begin_;
    pending_cr_ = stop == '\r';
    break;
  }
  ++line_number_;
  // Nearly every line is plain ASCII, taken as it is: the two buffers trade places, so no
  // line costs an allocation.
  if (is_ascii(raw_line_)) {
    unmapped_ = 0;
    line.swap(raw_line_);
    return;
  }
  DecodedText decoded = decode_line(raw_line_);
  unmapped_ = decoded.unmapped;
  line = std::move(decoded.text);
}

}  // namespace kav::kavgen
