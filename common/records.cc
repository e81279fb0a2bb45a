#include "common/records.h"

namespace kav {

const std::vector<IndexSpec>& rebuild_index_set() {
  static const std::vector<IndexSpec> set = {
      {TableKind::Location, "Zip", {"ZipCode"}},
      {TableKind::Location, "State", {"State", "City"}},
      {TableKind::Location, "StateCity", {"State", "City"}},
      {TableKind::Location, "City", {"City", "ZipCode"}},
      {TableKind::Location, "County", {"County", "State"}},
      {TableKind::Tax, "ZipCode", {"ZipCode"}},
      {TableKind::Tax, "TaxNum", {"TaxNum"}},
  };
  return set;
}

const std::vector<IndexSpec>& generator_index_set() {
  static const std::vector<IndexSpec> set = {
      {TableKind::Location, "ZIP", {"ZIPCODE"}},
      {TableKind::Location, "STATE", {"State", "City"}},
      {TableKind::Location, "StateCity", {"State", "City"}},
      {TableKind::Location, "City", {"City", "ZipCode"}},
      {TableKind::Location, "County", {"County", "State"}},
  };
  return set;
}

}  // namespace kav
