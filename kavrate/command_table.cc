#include "kavrate/command.h"

namespace kav::kavrate {

extern const CommandEntry kLookupCommand;
extern const CommandEntry kPreviewCommand;
extern const CommandEntry kChangeCommand;
extern const CommandEntry kHistoryCommand;
extern const CommandEntry kUndoCommand;
extern const CommandEntry kScheduleCommand;
extern const CommandEntry kPendingCommand;
extern const CommandEntry kCancelCommand;
extern const CommandEntry kApplyDueCommand;
extern const CommandEntry kImportCommand;
extern const CommandEntry kExportCommand;
extern const CommandEntry kReportCommand;
extern const CommandEntry kMapCommand;
extern const CommandEntry kServeCommand;

const std::vector<const CommandEntry*>& command_table() {
  static const std::vector<const CommandEntry*> table = {
      &kLookupCommand,   &kPreviewCommand, &kChangeCommand, &kHistoryCommand,  &kUndoCommand,
      &kScheduleCommand, &kPendingCommand, &kCancelCommand, &kApplyDueCommand, &kImportCommand,
      &kExportCommand,   &kReportCommand,  &kMapCommand,    &kServeCommand,
  };
  return table;
}

}  // namespace kav::kavrate
