// Outside input as a message quotes it back: never a control sequence on the operator's
// terminal, never a screenful.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

// The text in double quotes, printable ASCII kept and every other byte shown as "?", cut
// after `longest` characters with "..." added.
std::string quoted_input(std::string_view text, std::size_t longest = 40);

}  // namespace kav
