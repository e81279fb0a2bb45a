#include "rates/zip_part_table.h"

#include <algorithm>
#include <array>

#include "common/cp850.h"
#include "common/failure.h"
#include "store/file_statement.h"

namespace kav::rates {

namespace {

constexpr std::array<JurisdictionKind, 4> kKinds = {
    JurisdictionKind::State, JurisdictionKind::County, JurisdictionKind::City,
    JurisdictionKind::Special};

void create_zip_part_table(store::TableStore& store, int tax_table) {
  // The checks keep a foreign writer from leaving a part the programs cannot read.
  store::FileStatement(store, tax_table,
                       "CREATE TABLE IF NOT EXISTS TAXzippart (zip TEXT NOT NULL, "
                       "part INTEGER NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('state', "
                       "'county', 'city', 'special')), name TEXT NOT NULL, rate INTEGER NOT NULL, "
                       "PRIMARY KEY (zip, part)) WITHOUT ROWID")
      .next_row();
}

}  // namespace

bool has_zip_part_table(store::TableStore& store, int tax_table) {
  store::FileStatement query(store, tax_table,
                             "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                             "'TAXzippart' COLLATE NOCASE");
  return query.next_row();
}

void replace_zip_parts(store::TableStore& store, int tax_table,
                       const std::deque<ZipPartList>& lists) {
  const bool any = std::any_of(lists.begin(), lists.end(),
                               [](const ZipPartList& list) { return !list.parts.empty(); });
  if (!has_zip_part_table(store, tax_table)) {
    if (!any) return;
    create_zip_part_table(store, tax_table);
  }
  store::FileStatement drop(store, tax_table, "DELETE FROM TAXzippart WHERE zip = ?1");
  store::FileStatement insert(store, tax_table,
                              "INSERT INTO TAXzippart (zip, part, kind, name, rate) VALUES (?1, "
                              "?2, ?3, ?4, ?5)");
  for (const ZipPartList& list : lists) {
    drop.bind(1, list.zip);
    drop.next_row();
    drop.reset();
    for (std::size_t i = 0; i < list.parts.size(); ++i) {
      const RatePart& part = list.parts[i];
      insert.bind(1, list.zip);
      insert.bind(2, static_cast<std::int64_t>(i + 1));
      insert.bind(3, kind_word(part.kind));
      insert.bind(4, cp850_to_utf8(part.name));
      insert.bind(5, part.rate);
      insert.next_row();
      insert.reset();
    }
  }
}

std::optional<std::vector<RatePart>> kept_parts(store::TableStore& store, int tax_table,
                                                const std::string& zip,
                                                std::string_view county_name) {
  if (!has_zip_part_table(store, tax_table)) return std::nullopt;
  store::FileStatement query(
      store, tax_table, "SELECT kind, name, rate FROM TAXzippart WHERE zip = ?1 ORDER BY part");
  query.bind(1, zip);
  std::vector<RatePart> parts;
  while (query.next_row()) {
    const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](JurisdictionKind k) {
      return kind_word(k) == query.text_view(0);
    });
    if (kind == kKinds.end())
      throw Failure("The parts of zip code " + zip +
                    " cannot be read: the TAXzippart table was changed by another program");
    RatePart part{*kind, 0, query.text(1), query.integer(2)};
    if (part.name.empty() && part.kind == JurisdictionKind::County)
      part.name = county_name.empty() ? "county" : std::string(county_name);
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace kav::rates
