// kavrate: looks up, previews, changes and takes back sales-tax rates in the databases of a
// directory, every change on record in the journal of TAX.DBZ.
#include "common/stream_output.h"
#include "kavrate/command_line.h"
#include "kavrate/session.h"

namespace {

int run_kavrate(int argc, char** argv) {
  using namespace kav::kavrate;
  CommandLine line;
  try {
    line.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return line.report(error);
  }
  Session session(line.global());
  return line.run(session);
}

}  // namespace

int main(int argc, char** argv) {
  kav::StreamOutput output("kavrate");
  return output.status(run_kavrate(argc, argv));
}
