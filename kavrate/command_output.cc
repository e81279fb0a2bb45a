#include "kavrate/command_output.h"

#include <iostream>

namespace kav::kavrate {

void CommandOutput::add(Report part) {
  std::vector<std::string> notes = std::move(report_.notes);
  for (auto& note : part.notes) notes.push_back(std::move(note));
  report_ = std::move(part);
  report_.notes = std::move(notes);
}

void CommandOutput::stream_rows(std::vector<std::string> columns, std::vector<CellKind> kinds) {
  stream_.emplace(format_, std::move(columns), std::move(kinds));
}

void CommandOutput::widen(const std::vector<Cell>& cells) {
  stream_->widen(cells);
}

void CommandOutput::row(const std::vector<Cell>& cells) {
  stream_->row(cells, std::cout);
}

int CommandOutput::finish(int status) {
  if (finished_) return status;
  finished_ = true;
  if (standard_output_taken_) {
    write_notes(report_.notes, std::cerr);
  } else if (stream_) {
    stream_->finish(report_, status, std::cout);
    write_notes(report_.notes, std::cerr);
  } else {
    write_report(report_, format_, status, std::cout, std::cerr);
  }
  std::cerr << std::flush;
  return status;
}

}  // namespace kav::kavrate
