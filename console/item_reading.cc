#include "console/item_reading.h"

#include "common/cp850.h"

namespace kav::console {

namespace {

bool is_blank_or_tab(char c) {
  return c == ' ' || c == '\t';
}

std::size_t skip_blanks_and_tabs(std::string_view line, std::size_t at) {
  while (at < line.size() && is_blank_or_tab(line[at])) ++at;
  return at;
}

}  // namespace

std::optional<std::string> read_item(std::string_view line) {
  std::size_t at = skip_blanks_and_tabs(line, 0);
  std::string item;
  if (at < line.size() && line[at] == '"') {
    const std::size_t start = at + 1;
    const std::size_t close = line.find('"', start);
    if (close == std::string_view::npos) {
      item = line.substr(start);
      at = line.size();
    } else {
      item = line.substr(start, close - start);
      at = close + 1;
    }
  } else {
    const std::size_t comma = line.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    std::string_view text = line.substr(at, end - at);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    item = text;
    at = end;
  }
  if (skip_blanks_and_tabs(line, at) < line.size()) return std::nullopt;
  return item;
}

std::string normalise_reply(std::string_view reply) {
  std::string text;
  text.reserve(reply.size());
  for (unsigned char c : reply) text += static_cast<char>(cp850_upper(c));
  const std::size_t last = text.find_last_not_of(' ');
  if (last == std::string::npos) return {};
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace kav::console
