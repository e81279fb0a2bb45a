#include "common/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace kav {

void fail_writes_to_closed_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<int> standard_output_error() {
  // The C++ stream writes through the C stream, and a failed write marks both. Its number is
  // known when the last flush is the write that fails; an earlier one is only marked.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = flushed ? 0 : errno;
  std::cout.flush();
  if (flushed && std::cout && std::ferror(stdout) == 0) return std::nullopt;
  return error;
}

void report_output_error(std::string_view program, int error) {
  std::fprintf(stderr, "%.*s: standard output could not be written%s%s\n",
               static_cast<int>(program.size()), program.data(), error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
}

int status_with_output(std::string_view program, int status) {
  const auto error = standard_output_error();
  if (!error) return status;
  report_output_error(program, *error);
  return kOutputLostStatus;
}

}  // namespace kav
