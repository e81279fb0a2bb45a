// Finding and writing one zip code's tax record, for the passes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/records.h"
#include "rates/store_types.h"

namespace kav::rates {

// Leaves the zip code's tax record (kTaxTable, ZipCode index) in `tax` and the table on it;
// without one, a record whose fields are all blank. True when found.
bool find_tax_record(store::TableStore& store, std::string_view zip, TaxRecord& tax);

// The rate text a tax record holds, without trailing blanks.
std::string rate_text_of(const TaxRecord& tax);

// Whether the table's index of that name is on the sort key of the zip code alone, as the store
// makes it: the form the passes' and the imports' own statements search (the store's answer
// from the file's indexes as it opened them).
bool on_zip_sort_keys(store::TableStore& store, int table, std::string_view index);
// Makes the index current unless the store already reports exactly that name.
void use_index(store::TableStore& store, int table, const std::string& name);

}  // namespace kav::rates
