// kavrate serve [--port N] [--bind ADDRESS]: the read-only web view of the files, on the local
// address unless told otherwise, until Ctrl+C.
#include <iostream>

#include "kavrate/command.h"
#include "kavrate/web_server.h"

namespace kav::kavrate {

namespace {

CommandRun define(CLI::App& command) {
  auto options = std::make_shared<ServeOptions>();
  command.add_option("--port", options->port, "the TCP port (0: any free one)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  command.add_option("--bind", options->bind, "the address to listen on")->capture_default_str();
  return [options](Session& session) {
    session.open_read_only();
    // Opened before the first request: a missing or damaged file ends the command at once.
    session.files();
    return serve(session, *options, [](const std::string& address) {
      std::cout << "kavrate serve: " << address << " (read-only; Ctrl+C stops)" << std::endl;
    });
  };
}

}  // namespace

extern const CommandEntry kServeCommand = {
    "serve",
    "a read-only web view of lookups, the journal, scheduled changes and the states, at "
    "http://127.0.0.1:8470/ unless --port or --bind",
    define};

}  // namespace kav::kavrate
