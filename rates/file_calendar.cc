#include "rates/file_calendar.h"

#include "common/clock.h"
#include "rates/file_versions.h"
#include "store/file_statement.h"

namespace kav::rates {

using store::FileStatement;

namespace {

bool has_calendar_table(store::TableStore& store, int tax_table) {
  FileStatement query(store, tax_table,
                      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                      "name = 'TAXcalendar'");
  return query.next_row() && query.integer(0) == 1;
}

}  // namespace

std::optional<std::string> file_zone(store::TableStore& store, int tax_table) {
  if (!has_calendar_table(store, tax_table)) return std::nullopt;
  FileStatement query(store, tax_table, "SELECT zone FROM TAXcalendar LIMIT 1");
  if (!query.next_row()) return std::nullopt;
  return std::string(query.text(0));
}

void use_file_calendar(store::TableStore& store, int tax_table) {
  if (const auto zone = file_zone(store, tax_table)) use_zone(*zone);
}

void keep_file_zone(store::TableStore& store, int tax_table) {
  if (file_zone(store, tax_table)) return;
  const auto zone = running_zone();
  if (!zone) return;
  FileStatement(store, tax_table,
                "CREATE TABLE IF NOT EXISTS TAXcalendar (zone TEXT NOT NULL CHECK (zone != ''))")
      .next_row();
  stamp_tax_file_version(store, tax_table);
  FileStatement insert(store, tax_table, "INSERT INTO TAXcalendar (zone) VALUES (?1)");
  insert.bind(1, *zone);
  insert.next_row();
  use_zone(*zone);
}

}  // namespace kav::rates
