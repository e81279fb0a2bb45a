// The rules that turn a typed line into a reply: the item reading of prompted input and the
// normalisation of Ask.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kav::console {

// One item from a line (code page 850): leading blanks and tabs skipped; after a double quote
// the item runs to the next double quote or the line's end, blanks included; otherwise to the
// first comma or the line's end, without trailing blanks. Empty when anything is left after
// the item but blanks and tabs (the caller says "Redo from start").
std::optional<std::string> read_item(std::string_view line);

// Upper case (code page 850), then without trailing and leading blanks.
std::string normalise_reply(std::string_view reply);

// Whether the reply contains the letter.
inline bool contains(std::string_view reply, char letter) {
  return reply.find(letter) != std::string_view::npos;
}

}  // namespace kav::console
