// The rate table formats read and written: the vendors' monthly ZIP5 tables, the tax rate
// files of the WooCommerce and Magento shops, and our own CSV. Columns are found by their
// header names, since the same format comes with its columns in several orders.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kav::rates {

enum class TableFormat { VendorZip5, WooCommerce, Magento, Csv };

// The name on the command line: vendor-zip5, woocommerce, magento, csv.
std::string_view format_name(TableFormat format);
std::optional<TableFormat> format_named(std::string_view name);
// Every format's name, in that order.
std::vector<std::string> format_names();

// What a column of a table holds, whatever the format calls it.
enum class TableField {
  Country,
  State,
  ZipCode,
  City,
  County,
  Rate,
  Priority,
  Compound,
  TaxClass,
  ZipIsRange,
  RangeFrom,
  RangeTo,
  // The parts of a vendor's rate, and the name of its region; the name of a shop's rate.
  StateRate,
  CountyRate,
  CityRate,
  SpecialRate,
  RegionName,
  TaxName,  // the last
};
inline constexpr std::size_t kTableFieldCount = static_cast<std::size_t>(TableField::TaxName) + 1;

// Where each field stands in a format's records; a field the format lacks has no column.
struct ColumnMap {
  TableFormat format;
  std::array<std::optional<std::size_t>, kTableFieldCount> column{};
  // The fewest fields a record must have to hold every column found but a vendor's parts, which
  // a shorter record lacks.
  std::size_t width = 0;

  std::optional<std::size_t> operator[](TableField field) const {
    return column[static_cast<std::size_t>(field)];
  }
};

// The format whose every required column the header names (names compare regardless of case
// and outer blanks); nothing when no format fits.
std::optional<TableFormat> guess_format(const std::vector<std::string>& header);

// The columns of the format in the header. Failure naming the format's required columns the
// header lacks.
ColumnMap map_columns(TableFormat format, const std::vector<std::string>& header);

}  // namespace kav::rates
