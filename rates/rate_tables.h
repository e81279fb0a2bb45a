// The numbers under which the rate programs open the two tables in the store.
#pragma once

namespace kav::rates {

inline constexpr int kLocationTable = 1;
inline constexpr int kTaxTable = 2;

}  // namespace kav::rates
