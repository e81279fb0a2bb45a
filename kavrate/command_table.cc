#include "kavrate/command.h"

namespace kav::rate {

extern const CommandEntry kLookupCommand;
extern const CommandEntry kPreviewCommand;
extern const CommandEntry kChangeCommand;
extern const CommandEntry kHistoryCommand;
extern const CommandEntry kUndoCommand;

const std::vector<const CommandEntry*>& command_table() {
  static const std::vector<const CommandEntry*> table = {
      &kLookupCommand, &kPreviewCommand, &kChangeCommand, &kHistoryCommand, &kUndoCommand,
  };
  return table;
}

}  // namespace kav::rate
