/*
 * Maps a request's path and query to a route, which holds a title and the words of a command, or
 * to a refusal with an HTTP status and a reason. The lengths of the query values are checked
 * first, then the path picks the route. Nothing is run here: values such as a day or a limit are
 * passed on in the words without their form being checked.
 */
#include "kavrate/web_routes.h"

#include <cctype>

namespace kav::kavrate {

namespace {

// Values past this length are no zip code, day or number of ours.
constexpr std::size_t kLongestValue = 64;

// Just one half of the pair is filled: a refusal has no route, and a route comes with an empty
// refusal.
RouteOrRefusal refused(int status, std::string reason) {
  return {std::nullopt, {status, std::move(reason)}};
}

RouteOrRefusal routed(WebRoute route) {
  return {std::move(route), {}};
}

bool is_state_code(const std::string& text) {
  return text.size() == 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
         std::isupper(static_cast<unsigned char>(text[1]));
}

// A value handed to the command as an option's own (--name=value), never as a word of its own,
// so that it cannot be read as another option.
std::string option(const std::string& name, const std::string& value) {
  return "--" + name + "=" + value;
}

RouteOrRefusal lookup_route(const QueryValues& query) {
  WebRoute route{"Lookup", {}, std::nullopt, std::string()};
  const auto zip = query.find("zip");
  // A missing or empty zip code is no error: the route then has no command words and an empty form
  // field.
  if (zip == query.end() || zip->second.empty()) return routed(route);
  route.title = "Lookup " + zip->second;
  route.form_zip = zip->second;
  route.words = {"lookup"};
  if (const auto on = query.find("on"); on != query.end() && !on->second.empty())
    route.words.push_back(option("on", on->second));
  // The zip code is a word by itself, so "--" goes before it to end the options; a value like
  // "--all" then stays a plain argument.
  route.words.insert(route.words.end(), {"--", zip->second});
  return routed(route);
}

RouteOrRefusal history_route(const QueryValues& query) {
  WebRoute route{"Journal", {"history"}, std::nullopt, std::nullopt, true};
  // A batch wins over a zip code when the query has both, and only the batch route gives up
  // `listing`; the limit is added in either case.
  if (const auto batch = query.find("batch"); batch != query.end()) {
    route.title = "Batch " + batch->second;
    route.words.push_back(option("batch", batch->second));
    route.listing = false;
  } else if (const auto zip = query.find("zip"); zip != query.end()) {
    route.title = "Changes of " + zip->second;
    route.words.push_back(option("zip", zip->second));
  }
  if (const auto limit = query.find("limit"); limit != query.end())
    route.words.push_back(option("limit", limit->second));
  return routed(route);
}

RouteOrRefusal pending_route(const QueryValues& query) {
  WebRoute route{"Scheduled changes", {"pending"}, std::nullopt, std::nullopt, true};
  if (const auto all = query.find("all"); all != query.end() && all->second == "1")
    route.words.push_back("--all");
  return routed(route);
}

}  // namespace

RouteOrRefusal route_of(const std::string& path, const QueryValues& query) {
  // Every value is measured, even one the path ignores: 64 bytes pass, 65 are refused.
  for (const auto& [name, value] : query) {
    if (value.size() > kLongestValue) return refused(400, "the value of " + name + " is too long");
  }
  if (path == "/") return routed({"KAV sales-tax rates", {"report"}, std::nullopt, std::nullopt});
  if (path == "/lookup") return lookup_route(query);
  if (path == "/history") return history_route(query);
  if (path == "/pending") return pending_route(query);
  if (path.starts_with("/state/")) {
    const std::string state = path.substr(7);
    if (!is_state_code(state)) return refused(404, "no such state page");
    return routed(
        {"State " + state, {"report", option("state", state)}, std::nullopt, std::nullopt});
  }
  // Tested before the pattern below, where "all" would fail as a state code and give 404.
  if (path == "/map/all.svg") return routed({"Map", {}, std::string(), std::nullopt});
  if (path.starts_with("/map/") && path.ends_with(".svg")) {
    // The 9 is the 5 characters of "/map/" and the 4 of ".svg": "/map/TX.svg" has 11, which leaves
    // the 2 of "TX". Prefix and suffix cannot overlap, so the length never goes below zero.
    const std::string state = path.substr(5, path.size() - 9);
    if (!is_state_code(state)) return refused(404, "no such map");
    return routed({"Map of " + state, {}, state, std::nullopt});
  }
  return refused(404, "no such page");
}

}  // namespace kav::kavrate
