// Text put into an HTML page: every text from the files or from a request goes through here,
// so that none of it can become markup.
#pragma once

#include <string>
#include <string_view>

namespace kav::rate {

// The text with & < > " ' written as character references: safe as element content and as a
// quoted attribute's value.
std::string html_escaped(std::string_view text);

// The text as one value of a URL's query (percent-encoded, all but unreserved characters).
std::string url_encoded(std::string_view text);

}  // namespace kav::rate
