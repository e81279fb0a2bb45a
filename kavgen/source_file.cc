#include "kavgen/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/ascii.h"
#include "common/cp850.h"
#include "common/failure.h"

namespace kav::gen {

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

// The length of the UTF-8 sequence a lead byte starts; 1 for anything else, which the
// validator then judges.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Where a chunk may be cut so that no UTF-8 sequence is split: before a lead byte near the
// end whose sequence runs past it.
std::size_t complete_prefix(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) != 0x80) {
      return sequence_length(c) > back ? size - back : size;
    }
  }
  return size;
}

}  // namespace

SourceFile::SourceFile(const std::string& name) : name_(name), buffer_(kChunk) {
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail_open(errno);
  struct stat info;
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    fail_open(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw Failure("Path/File access error");
  }
  try {
    utf8_ = scan_is_utf8();
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw Failure("Device I/O error");
    if (utf8_ && fill() && std::string_view(buffer_.data(), end_).starts_with(kByteOrderMark))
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

bool SourceFile::scan_is_utf8() {
  std::string pending;  // an unfinished sequence carried to the next chunk
  std::vector<char> chunk(kChunk);
  while (true) {
    const std::size_t n = read_full(fd_, chunk.data(), chunk.size());
    if (n == 0) return is_valid_utf8(pending);
    std::string_view bytes(chunk.data(), n);
    const auto stop = bytes.find(kEndOfFile);
    const bool last = stop != std::string_view::npos;
    if (last) bytes = bytes.substr(0, stop);
    pending.append(bytes);
    if (last) return is_valid_utf8(pending);
    const std::size_t cut = complete_prefix(pending);
    if (!is_valid_utf8(std::string_view(pending).substr(0, cut))) return false;
    pending.erase(0, cut);
  }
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
  while (fill()) {
    const char* data = buffer_.data() + begin_;
    const std::size_t size = end_ - begin_;
    std::size_t i = 0;
    while (i < size && data[i] != '\r' && data[i] != '\n' && data[i] != kEndOfFile) ++i;
    raw_line_.append(data, i);
    begin_ += i;
    if (i == size) continue;
    const char stop = data[i];
    if (stop == kEndOfFile) break;  // left unread: the file ends here
    ++begin_;
    pending_cr_ = stop == '\r';
    break;
  }
  if (utf8_ && !is_ascii(raw_line_))
    line = utf8_to_cp850(raw_line_);
  else
    line.assign(raw_line_);
}

}  // namespace kav::gen
