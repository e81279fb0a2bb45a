// Text put into markup, SVG or HTML: every text of the files or of a request goes through here,
// so that none of it can become markup.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// The text with & < > " ' written as character references: safe as element content and as a
// quoted attribute's value.
std::string markup_escaped(std::string_view text);

}  // namespace kav
