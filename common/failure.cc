#include "common/failure.h"

#include <cstdio>
#include <string_view>

namespace kav {

namespace {

// A stable 16-bit number for a source file: FNV-1a over its base name, so the number does not
// depend on where the tree was built.
unsigned file_number(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  unsigned hash = 2166136261u;
  for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
  return (hash ^ (hash >> 16)) & 0xFFFFu;
}

}  // namespace

std::string code_location(const std::source_location& where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", file_number(where.file_name()),
                static_cast<unsigned>(where.line()) & 0xFFFFu);
  return text;
}

Failure::Failure(const std::string& message, std::source_location where)
    : std::runtime_error(message), message_(message), location_(code_location(where)) {}

}  // namespace kav
