#include "kavutil/target_dialogs.h"

#include <string>
#include <vector>

#include "common/cp850.h"
#include "console/item_reading.h"
#include "kavutil/rate_entry.h"
#include "kavutil/update_pass_screen.h"

namespace kav::kavutil {

using rates::RateTarget;
using rates::TargetKind;

namespace {

// The prompts of one kind, in order: state, then the place, then the existing rate. The colons
// line up within a dialog (34th character for state and city, 36th for the county dialogs).
std::vector<std::string_view> prompts(TargetKind kind) {
  switch (kind) {
    // No dialog asks for zip codes: they come from the states' files.
    case TargetKind::WholeState:
    case TargetKind::ZipCodes:
      return {"Which State do you wish to change:  "};
    case TargetKind::CityInState:
      return {"Which State do you wish to change:  ", "Which City do you wish to change :  "};
    case TargetKind::CountyInState:
      return {"Which State do you wish to change  :  ", "Which County do you wish to change :  "};
    case TargetKind::CountyAtRate:
      break;
  }
  return {"Which State do you wish to change  :  ", "Which County do you wish to change :  ",
          "Change what existing tax rate      :  "};
}

}  // namespace

std::optional<RateTarget> ask_target(ProgramState& state, TargetKind kind) {
  console::Console& console = state.console;
  const auto questions = prompts(kind);
  for (;;) {
    start_screen(state);
    console.print_line();
    std::vector<std::string> replies;
    for (std::string_view question : questions) {
      replies.push_back(console.ask(question));
      if (replies.back().empty()) return std::nullopt;
    }
    // The console's replies are in code page 850, a target's names in UTF-8.
    RateTarget target{kind, cp850_to_utf8(replies[0]), {}, 0};
    if (replies.size() > 1) target.place = cp850_to_utf8(replies[1]);
    if (replies.size() > 2) target.existing_rate = rates::existing_rate_value(replies[2]);
    console.print_line();
    if (console::contains(console.ask("Is this correct?  "), 'Y')) return target;
  }
}

void target_dialog(ProgramState& state, TargetKind kind) {
  const auto target = ask_target(state, kind);
  if (!target) return;
  const rates::RateChange change = rate_entry(state);
  state.console.move_to(12, 5);
  const bool perform = console::contains(state.console.ask("Perform Update?  "), 'Y');
  // The pass shows its count at row 15, where a repeated question would stand.
  state.console.tidy_redo();
  if (!perform) return;
  update_pass_on_screen(state, *target, change);
}

}  // namespace kav::kavutil
