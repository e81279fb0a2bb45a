#include "kavrate/pending_rows.h"

#include "rates/overdue_changes.h"
#include "rates/target_words.h"

namespace kav::kavrate {

Report pending_report(const std::vector<rates::PendingChange>& changes, rates::Date today) {
  Report report;
  report.columns = {"id",    "effective", "kind",   "target", "change",
                    "login", "time",      "status", "batch"};
  report.kinds = {CellKind::Id,   CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
                  CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Id};
  for (const auto& c : changes) {
    report.rows.push_back({std::to_string(c.id), rates::date_text(c.effective),
                           std::string(rates::target_kind_name(c.target.kind)),
                           rates::target_words(c.target), c.change_text, c.entered_by, c.entered_at,
                           rates::is_overdue(c, today) ? std::string("overdue")
                                                       : std::string(rates::status_word(c.status)),
                           c.batch != 0 ? Cell(std::to_string(c.batch)) : std::nullopt});
  }
  return report;
}

std::string change_list(const std::vector<std::int64_t>& ids) {
  std::string list = ids.size() == 1 ? "change " : "changes ";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += i + 1 == ids.size() ? " and " : ", ";
    list += std::to_string(ids[i]);
  }
  return list;
}

}  // namespace kav::kavrate
