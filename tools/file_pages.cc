#include "tools/file_pages.h"

#include "common/failure.h"

namespace kav::tools {

namespace {

// Byte 20 of the file's header: the bytes reserved at the end of every page.
constexpr int kReservedOffset = 20;

}  // namespace

FilePages::FilePages(store::Connection& db) {
  if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK ||
      file_ == nullptr || file_->pMethods == nullptr)
    throw Failure("Device I/O error");
  store::Query size(db, "PRAGMA main.page_size");
  if (size.next_row()) page_size_ = static_cast<std::uint32_t>(size.integer(0));
  sqlite3_int64 bytes = 0;
  unsigned char reserved = 0;
  if (page_size_ == 0 || file_->pMethods->xFileSize(file_, &bytes) != SQLITE_OK ||
      file_->pMethods->xRead(file_, &reserved, 1, kReservedOffset) != SQLITE_OK)
    throw Failure("Device I/O error");
  usable_size_ = page_size_ > reserved ? page_size_ - reserved : 0;
  page_count_ = static_cast<std::uint32_t>(bytes / page_size_);
}

std::string FilePages::read(std::uint32_t page, std::uint32_t offset, std::uint32_t length) const {
  if (page == 0 || page > page_count_ || offset >= usable_size_) return {};
  if (length > usable_size_ - offset) length = usable_size_ - offset;
  std::string bytes(length, '\0');
  const sqlite3_int64 at = static_cast<sqlite3_int64>(page - 1) * page_size_ + offset;
  if (file_->pMethods->xRead(file_, bytes.data(), static_cast<int>(length), at) != SQLITE_OK)
    return {};
  return bytes;
}

}  // namespace kav::tools
