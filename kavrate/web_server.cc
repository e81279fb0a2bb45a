#include "kavrate/web_server.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <iostream>
#include <sstream>

#include "common/failure.h"
#include "common/markup_text.h"
#include "kavrate/atlas_file.h"
#include "kavrate/command_line.h"
#include "kavrate/output_capture.h"
#include "kavrate/url_text.h"
#include "kavrate/web_listener.h"
#include "kavrate/web_pages.h"
#include "kavrate/web_routes.h"
#include "rates/county_map.h"
#include "rates/map_svg.h"
#include "rates/rate_survey.h"
#include "rates/us_atlas.h"

namespace kav::kavrate {

namespace {

// A request's body: the view takes none; a request with more is refused (413).
constexpr std::size_t kLargestBody = 1024;

// The maps' width in pixels, as the command draws them by default.
constexpr int kMapWidth = 975;

// The folder of the running program, where a build keeps the listener module beside it.
std::string program_folder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return ".";
  const std::string program(path.data(), static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

// The listener module's entry, loaded once: beside the program (a build), else where it is
// installed, found from the program's folder. Never closed: its threads and the libraries it
// loads live as long as the view.
KavWebListenCall web_listener() {
  static const KavWebListenCall listen = [] {
    std::string reasons;
    const std::string program = program_folder();
    for (const std::string& folder : {program, program + "/" + KAV_MODULE_FROM_PROGRAM}) {
      const std::string path = folder + "/kavrate-web.so";
      if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (void* entry = dlsym(module, "kav_web_listen"))
          return reinterpret_cast<KavWebListenCall>(entry);
      }
      reasons += std::string("; ") + dlerror();
    }
    throw Failure("cannot load the web view's listener" + reasons);
  }();
  return listen;
}

// The HTTP status of a command's exit status.
int http_status(int exit_status) {
  switch (exit_status) {
    case kOk:
    case kNeedsReview:
      return 200;
    case kNotFound:
      return 404;
    case kUsage:
      return 400;
    default:
      return 500;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// What a command said, as its JSON report; a command that printed none (a refusal on standard
// error) as a report of no rows whose notes are its messages.
nlohmann::ordered_json report_of(const std::string& out, const std::string& err) {
  if (!out.empty()) {
    auto parsed = nlohmann::ordered_json::parse(out, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return {{"rows", nlohmann::ordered_json::array()}, {"notes", lines_of(err)}};
}

WebAnswer refusal_answer(int status, const std::string& reason, bool json) {
  if (json) {
    const nlohmann::ordered_json body = {{"rows", nlohmann::ordered_json::array()},
                                         {"notes", {reason}}};
    return {status, "application/json", body.dump() + "\n"};
  }
  return {status, "text/html; charset=utf-8",
          page("Refused", "<p>" + markup_escaped(reason) + "</p>")};
}

// What a command said: its status, and what it printed on each stream.
struct CommandAnswer {
  int status = kOk;
  std::string out;
  std::string err;
};

// Runs the command of the words (its name first) with its output caught, as the command line
// with --format json would run it, on a report of its own.
CommandAnswer run_words(Session& session, std::vector<std::string> words) {
  CommandLine line(words.front());
  words.insert(words.begin(), "--format=json");
  OutputCapture capture;
  CommandAnswer answer;
  try {
    line.parse(words);
    session.start_output(Format::Json);
    answer.status = line.run(session);
  } catch (const CLI::ParseError& error) {
    answer.status = line.report(error);
  }
  answer.out = capture.out();
  answer.err = capture.err();
  return answer;
}

// The county shapes, read once for the life of the view.
const rates::Atlas& atlas() {
  static const rates::Atlas shapes = rates::read_atlas(atlas_file(""));
  return shapes;
}

// The counties of the state (of every state when empty) coloured by today's rates.
WebAnswer map_answer(Session& session, const std::string& state) {
  try {
    const rates::RateSurvey survey = session.files().survey_rates(std::nullopt, session.today());
    const rates::CountyMap map = rates::county_map(
        atlas(), survey, state.empty() ? std::nullopt : std::optional<std::string>(state));
    if (map.counties.empty()) return refusal_answer(404, "no county shapes for " + state, false);
    return {200, "image/svg+xml", rates::map_svg(map, kMapWidth)};
  } catch (const Failure& failure) {
    return refusal_answer(500, failure.message(), false);
  }
}

}  // namespace

WebAnswer answer_request(Session& session, const std::string& path,
                         const std::map<std::string, std::string>& query) {
  const auto format = query.find("format");
  const bool json = format != query.end() && format->second == "json";
  const RouteOrRefusal routed = route_of(path, query);
  if (!routed.route) return refusal_answer(routed.refusal.status, routed.refusal.reason, json);
  const WebRoute& route = *routed.route;
  if (route.map_of) {
    if (json) return refusal_answer(404, "a map has no JSON; its figures are /state/ST", true);
    return map_answer(session, *route.map_of);
  }
  if (route.words.empty()) {
    if (json) return refusal_answer(404, "this page has no JSON", true);
    const std::string body = lookup_form(route.form_zip.value_or(""));
    return {200, "text/html; charset=utf-8", page(route.title, body)};
  }
  const CommandAnswer output = run_words(session, route.words);
  const int status = route.listing && output.status == kNotFound ? 200 : http_status(output.status);
  // The command's own document, byte for byte, where it printed one.
  if (json && !output.out.empty()) return {status, "application/json", output.out};
  const nlohmann::ordered_json report = report_of(output.out, output.err);
  if (json) return {status, "application/json", report.dump(2) + "\n"};
  std::string body = path == "/"      ? start_body()
                     : route.form_zip ? lookup_form(*route.form_zip)
                                      : std::string();
  if (path.starts_with("/state/")) {
    body += "<p><img src=\"/map/" + markup_escaped(path.substr(7)) + ".svg\" alt=\"map of " +
            markup_escaped(path.substr(7)) + "\" width=\"960\"></p>";
  }
  body += report_body(report);
  return {status, "text/html; charset=utf-8", page(route.title, body)};
}

int serve(Session& session, const ServeOptions& options,
          const std::function<void(const std::string&)>& listening) {
  struct Serving {
    Session& session;
    const ServeOptions& options;
    const std::function<void(const std::string&)>& listening;
  } serving{session, options, listening};
  const KavWebListen listen{
      .bind = options.bind.c_str(),
      .port = options.port,
      .largest_body = kLargestBody,
      .context = &serving,
      .listening =
          [](void* context, int port) {
            const Serving& on = *static_cast<Serving*>(context);
            const std::string& bind = on.options.bind;
            const bool host_is_v6 = bind.find(':') != std::string::npos;
            on.listening("http://" + (host_is_v6 ? "[" + bind + "]" : bind) + ":" +
                         std::to_string(port) + "/");
          },
      .answer =
          [](void* context, const char* path, const KavWebQueryValue* query, std::size_t query_size,
             KavWebReplyCall reply, void* reply_context) {
            std::map<std::string, std::string> values;
            for (std::size_t i = 0; i < query_size; ++i)
              values.emplace(query[i].name, query[i].value);
            WebAnswer answer;
            try {
              answer = answer_request(static_cast<Serving*>(context)->session, path, values);
            } catch (const Failure& failure) {
              // No exception crosses the module's plain interface.
              answer = {500, "text/plain; charset=utf-8", failure.message() + "\n"};
            }
            const KavWebReply sent{answer.status, answer.content_type.c_str(), answer.body.data(),
                                   answer.body.size()};
            reply(reply_context, &sent);
          },
  };
  int bind_error = 0;
  if (web_listener()(&listen, &bind_error) != 0) {
    session.output().note("kavrate serve: cannot listen on " + options.bind + ":" +
                          std::to_string(options.port) + ": " + std::strerror(bind_error));
    return kFailure;
  }
  return kOk;
}

}  // namespace kav::kavrate
