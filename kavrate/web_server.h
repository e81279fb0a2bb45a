// kavrate's read-only web view: the answers of lookup, history, pending and the state pages as
// HTML pages, and as the commands' own JSON with format=json, over HTTP on a local address.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "kavrate/session.h"

namespace kav::kavrate {

struct ServeOptions {
  std::string bind = "127.0.0.1";
  // 0: any free port.
  int port = 8470;
};

// One answer of the view to a GET of a path with its query.
struct WebAnswer {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
};

// The answer to a request, by the command that answers its route, run on the session (opened
// read-only). For the tests and for the server alike.
WebAnswer answer_request(Session& session, const std::string& path,
                         const std::map<std::string, std::string>& query);

// Serves until SIGINT or SIGTERM, then returns kOk; once listening, calls `listening` with the
// address bound ("http://127.0.0.1:8470/"). kFailure when the address cannot be bound.
int serve(Session& session, const ServeOptions& options,
          const std::function<void(const std::string&)>& listening);

}  // namespace kav::kavrate
