// A text as one value of a URL's query, for the links of the web view's pages.
#pragma once

#include <string>
#include <string_view>

namespace kav::kavrate {

// Percent-encoded: every byte but the unreserved characters (letters, digits, - _ . ~).
std::string url_encoded(std::string_view text);

}  // namespace kav::kavrate
