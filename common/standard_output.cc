#include "common/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace kav {

namespace {

constexpr int kOutputLostStatus = 255;

}  // namespace

void fail_writes_to_closed_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

void report_output_error(std::string_view program, int error) {
  std::fprintf(stderr, "%.*s: standard output could not be written: %s\n",
               static_cast<int>(program.size()), program.data(), std::strerror(error));
}

StandardOutput::StandardOutput(std::string_view program) : program_(program) {
  fail_writes_to_closed_pipes();
}

int StandardOutput::status(int run_status, int earlier_error) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // The C stream's first failure is only marked; a failing flush has its number.
  const int stdio_error = errno != 0 ? errno : EIO;
  const int error = earlier_error != 0 ? earlier_error : flushed ? 0 : stdio_error;
  if (error == 0) return run_status;
  report_output_error(program_, error);
  return kOutputLostStatus;
}

}  // namespace kav
