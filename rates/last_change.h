// The journal's last change of each zip code, for a lookup of many zip codes in one unit of
// work: whether the file has a journal is asked once, as the unit keeps the file's tables as
// they are, and each zip code then costs one run of one prepared search of its newest row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rates/layer.h"
#include "store/file_statement.h"
#include "store/table_store.h"

namespace kav::rates {

struct LastChange {
  std::int64_t batch = 0;
  std::string time;  // the batch's time, UTC
};

class LastChanges {
 public:
  // Within the store's open unit of work, on the file of the table opened under `table`.
  LastChanges(store::TableStore& store, int table);
  ~LastChanges();
  LastChanges(const LastChanges&) = delete;
  LastChanges& operator=(const LastChanges&) = delete;
  // The newest journal row of the zip code (as zip_changes gives it first); none without one.
  std::optional<LastChange> of(std::string_view zip);

 private:
  // None when the file has no journal.
  std::unique_ptr<store::FileStatement> newest_;
};

}  // namespace kav::rates
