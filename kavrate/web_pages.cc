/*
 * Builds the HTML of the web view as strings. A report's rows become table cells, each value going
 * through its display text, then the link its column calls for, then escaping; the notes follow as
 * a list. The result is a bare body, which still has to be wrapped in the page frame with its
 * title and navigation.
 */
#include "kavrate/web_pages.h"

#include <cctype>

#include "common/markup_text.h"
#include "kavrate/url_text.h"

namespace kav::kavrate {

namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "nav a{margin-right:1em}"
    "table{border-collapse:collapse;margin:1em 0}"
    "th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left}"
    "th{background:#eee}"
    "td.overdue{color:#a00;font-weight:bold}"
    ".notes li{color:#555}";

// A cell's value as the report gives it: text, a number, or null ("-").
std::string cell_text(const nlohmann::ordered_json& value) {
  if (value.is_null()) return "-";
  if (value.is_string()) return value.get<std::string>();
  // Numbers come out as their digits, and a list or object as its JSON text.
  return value.dump();
}

// The page a cell's value leads to, by its column: a zip code to its lookup, a batch to its
// rows.
std::optional<std::string> link_of(const std::string& column, const std::string& value) {
  // The dash is what a null was turned into, so it gets no link.
  if (value == "-" || value.empty()) return std::nullopt;
  if (column == "zip") return "/lookup?zip=" + url_encoded(value);
  if (column == "batch" || column == "last_batch") return "/history?batch=" + url_encoded(value);
  // The state goes into the path without encoding, so only two capitals pass. The casts matter:
  // isupper is undefined for a negative char.
  const bool state_code = value.size() == 2 && std::isupper(static_cast<unsigned char>(value[0])) &&
                          std::isupper(static_cast<unsigned char>(value[1]));
  if (column == "state" && state_code) return "/state/" + value;
  return std::nullopt;
}

std::string cell_html(const std::string& column, const std::string& value) {
  const std::string shown = markup_escaped(value);
  // The class is a fixed text chosen by comparison, so nothing of the value enters the attribute.
  const std::string mark = column == "status" && value == "overdue" ? " class=\"overdue\"" : "";
  // The link was encoded for the URL and is escaped again for the attribute, while the cell shows
  // the value itself, not its encoded form.
  if (const auto link = link_of(column, value))
    return "<td" + mark + "><a href=\"" + markup_escaped(*link) + "\">" + shown + "</a></td>";
  return "<td" + mark + ">" + shown + "</td>";
}

}  // namespace

std::string lookup_form(const std::string& zip) {
  return "<form action=\"/lookup\" method=\"get\"><label>Zip code or ZIP+4 "
         "<input name=\"zip\" id=\"zip\" value=\"" +
         markup_escaped(zip) +
         "\" maxlength=\"20\" autofocus></label> <button type=\"submit\" id=\"look\">Look "
         "up</button></form>";
}

std::string start_body() {
  return lookup_form("") +
         "<ul><li><a href=\"/history\">The journal: every batch of changes</a></li>"
         "<li><a href=\"/pending\">Scheduled changes</a></li>"
         "<li><a href=\"/map/all.svg\">The map of every state</a></li></ul>"
         "<p>Every page but a map is also JSON: add <code>format=json</code> to its query. A "
         "state's report and map: follow its code below.</p>";
}

std::string report_body(const nlohmann::ordered_json& report) {
  std::string html;
  // A report without this key counts as one with no rows. The reference keeps the returned
  // temporary alive to the end of the function.
  const auto& rows = report.value("rows", nlohmann::ordered_json::array());
  if (!rows.empty() && rows.front().is_object()) {
    html += "<table><thead><tr>";
    // The headings come from the first row alone, and later rows write their cells in their own
    // order, so every row needs the same columns in the same order to line up.
    for (const auto& [column, value] : rows.front().items())
      html += "<th>" + markup_escaped(column) + "</th>";
    html += "</tr></thead><tbody>";
    for (const auto& row : rows) {
      html += "<tr>";
      for (const auto& [column, value] : row.items()) html += cell_html(column, cell_text(value));
      html += "</tr>";
    }
    html += "</tbody></table>";
  }
  const auto& notes = report.value("notes", nlohmann::ordered_json::array());
  if (!notes.empty()) {
    html += "<ul class=\"notes\">";
    for (const auto& note : notes) html += "<li>" + markup_escaped(cell_text(note)) + "</li>";
    html += "</ul>";
  }
  return html;
}

std::string page(const std::string& title, const std::string& body) {
  // The title is escaped at both of its places, but the body goes in as it stands, so its builder
  // must already have escaped the texts in it.
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
         markup_escaped(title) + "</title><style>" + kStyle +
         "</style></head><body><nav><a href=\"/\">Lookup</a><a href=\"/history\">Journal</a>"
         "<a href=\"/pending\">Scheduled</a></nav><h1>" +
         markup_escaped(title) + "</h1>" + body + "</body></html>\n";
}

}  // namespace kav::kavrate
