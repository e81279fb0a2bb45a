// The web view's addresses: which kavrate command answers each page, with which words. Every
// page is a read-only command's answer; nothing here names a command that writes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kav::kavrate {

// A request's query, the first value of each name.
using QueryValues = std::map<std::string, std::string>;

struct WebRoute {
  std::string title;
  // The command's words, as on the command line after "kavrate"; none for the start page.
  std::vector<std::string> words;
  // The answer is the map of a state's counties (image/svg+xml), or of every state's when the
  // state is empty; no command's words.
  std::optional<std::string> map_of;
  // The lookup form stands above the answer, filled with this zip code.
  std::optional<std::string> form_zip;
  // A list that may hold nothing (the journal, the scheduled changes): an empty one is a page
  // like any other, not a page that was not found.
  bool listing = false;
};

// Why a request has no route: no such page (404), or a value the page cannot take (400).
struct WebRefusal {
  int status = 404;
  std::string reason;
};

// The route of a path and its query: a WebRoute, or the refusal.
struct RouteOrRefusal {
  std::optional<WebRoute> route;
  WebRefusal refusal;
};
RouteOrRefusal route_of(const std::string& path, const QueryValues& query);

}  // namespace kav::kavrate
