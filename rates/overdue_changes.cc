#include "rates/overdue_changes.h"

namespace kav::rates {

bool is_overdue(const PendingChange& change, Date today) {
  return change.status == PendingStatus::Pending && change.effective <= today;
}

std::string overdue_note(const PendingChange& change) {
  return "change " + std::to_string(change.id) + " is due since " + date_text(change.effective) +
         " and not applied: run kavrate apply-due";
}

}  // namespace kav::rates
