// The web view's pages: a command's JSON report drawn as an HTML table with its notes, the
// lookup form, the page around them. Every text is escaped (common/markup_text.h).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kav::kavrate {

// The lookup form, its field filled with the zip code.
std::string lookup_form(const std::string& zip);

// The start page's body: the form and the links to the other pages.
std::string start_body();

// A report as kavrate --format json writes it ({"rows": [...], "notes": [...]}), its columns in
// the order of the first row: a table, zip codes and batches linked to their pages, the notes
// below. A report without rows shows its notes only.
std::string report_body(const nlohmann::ordered_json& report);

// A whole page: the title, the links of every page, the body (already HTML).
std::string page(const std::string& title, const std::string& body);

}  // namespace kav::kavrate
