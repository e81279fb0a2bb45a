#include "common/replacement_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

#include "common/failure.h"
#include "common/files.h"

namespace kav {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  if (error == ENOSPC || error == EDQUOT) throw Failure("Disk full");
  if (error == EACCES || error == EPERM || error == EROFS)
    throw Failure("Permission denied: " + what);
  throw Failure(what + ": " + std::strerror(error));
}

// A new hidden file beside the final one, made as any new file is (the umask gives its
// permissions), never through a link and never over a file that is there.
std::string create_temporary(const std::string& path) {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kAttempts = 100;
  std::filesystem::path name(path);
  const std::string stem = "." + name.filename().string() + ".";
  std::random_device random;
  for (int attempt = 1;; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kLetters[random() % kLetters.size()];
    name.replace_filename(stem + suffix);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name.string();
    }
    if (errno != EEXIST || attempt == kAttempts) fail("cannot write " + path, errno);
  }
}

// The temporary file, made only when the final name may be written over.
std::string temporary_for(const std::string& path, std::string_view writer) {
  require_regular_or_new(path, writer);
  return create_temporary(path);
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path, std::string_view writer)
    : path_(std::move(path)), writer_(writer), temporary_(temporary_for(path_, writer_)) {
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    const int error = errno;
    discard_file(temporary_);
    fail("cannot write " + path_, error);
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) {
    out_.close();
    discard_file(temporary_);
  }
}

void ReplacementFile::commit() {
  errno = 0;
  out_.flush();
  if (out_) out_.close();
  if (!out_) fail("cannot write " + path_, errno ? errno : EIO);
  sync_file(temporary_);
  // A file written over keeps its permissions, owner and group as far as this user may give
  // them; a new one has those of any new file.
  keep_owner_and_mode(path_, temporary_);
  replace_regular_file(temporary_, path_, writer_);
  committed_ = true;
}

}  // namespace kav
