#include "rates/rate_table_formats.h"

#include <algorithm>

#include "common/enum_names.h"
#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/text_order.h"

namespace kav::rates {

namespace {

// A field, the names it goes by in a format, and whether a table of that format must have it.
struct ColumnName {
  TableField field;
  std::vector<std::string_view> names;
  bool required;
};

const std::vector<ColumnName>& column_names(TableFormat format) {
  static const std::vector<ColumnName> vendor = {
      {TableField::State, {"State"}, true},
      {TableField::ZipCode, {"ZipCode"}, true},
      {TableField::Rate, {"EstimatedCombinedRate", "CombinedRate"}, true},
      {TableField::StateRate, {"StateRate"}, false},
      {TableField::CountyRate, {"EstimatedCountyRate", "CountyRate"}, false},
      {TableField::CityRate, {"EstimatedCityRate", "CityRate"}, false},
      {TableField::SpecialRate, {"EstimatedSpecialRate", "SpecialRate"}, false},
      {TableField::RegionName, {"TaxRegionName"}, false},
  };
  static const std::vector<ColumnName> woocommerce = {
      {TableField::Country, {"Country code"}, true},
      {TableField::State, {"State code"}, true},
      {TableField::ZipCode, {"Postcode / ZIP", "ZIP/Postcode"}, true},
      {TableField::City, {"City"}, false},
      {TableField::Rate, {"Rate %"}, true},
      {TableField::TaxName, {"Tax name"}, false},
      {TableField::Priority, {"Priority"}, false},
      {TableField::Compound, {"Compound"}, false},
      {TableField::TaxClass, {"Tax class"}, false},
  };
  static const std::vector<ColumnName> magento = {
      {TableField::Country, {"Country"}, true},
      {TableField::State, {"State"}, true},
      {TableField::ZipCode, {"Zip/Post Code"}, true},
      {TableField::Rate, {"Rate"}, true},
      {TableField::ZipIsRange, {"Zip/Post is Range"}, false},
      {TableField::RangeFrom, {"Range From"}, false},
      {TableField::RangeTo, {"Range To"}, false},
  };
  static const std::vector<ColumnName> csv = {
      {TableField::ZipCode, {"zip"}, true}, {TableField::State, {"state"}, true},
      {TableField::City, {"city"}, false},  {TableField::County, {"county"}, false},
      {TableField::Rate, {"rate"}, true},
  };
  switch (format) {
    case TableFormat::VendorZip5:
      return vendor;
    case TableFormat::WooCommerce:
      return woocommerce;
    case TableFormat::Magento:
      return magento;
    case TableFormat::Csv:
      break;
  }
  return csv;
}

// The first column of the header with one of the names.
std::optional<std::size_t> find_column(const std::vector<std::string>& header,
                                       const std::vector<std::string_view>& names) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    for (std::string_view name : names)
      if (compare_text(trim_blanks(header[i]), name) == 0) return i;
  }
  return std::nullopt;
}

bool fits(TableFormat format, const std::vector<std::string>& header) {
  return std::all_of(
      column_names(format).begin(), column_names(format).end(),
      [&](const ColumnName& c) { return !c.required || find_column(header, c.names); });
}

// A vendor's parts are read where a row has them: a row without them gives its rate whole, as
// before they were kept.
bool only_where_present(TableField field) {
  switch (field) {
    case TableField::StateRate:
    case TableField::CountyRate:
    case TableField::CityRate:
    case TableField::SpecialRate:
    case TableField::RegionName:
      return true;
    default:
      return false;
  }
}

constexpr NameTable<TableFormat, 4> kFormatNames = {{
    {TableFormat::VendorZip5, "vendor-zip5"},
    {TableFormat::WooCommerce, "woocommerce"},
    {TableFormat::Magento, "magento"},
    {TableFormat::Csv, "csv"},
}};

}  // namespace

std::string_view format_name(TableFormat format) {
  return name_of(kFormatNames, format);
}

std::optional<TableFormat> format_named(std::string_view name) {
  return value_named(kFormatNames, name);
}

std::vector<std::string> format_names() {
  return names_of(kFormatNames);
}

std::optional<TableFormat> guess_format(const std::vector<std::string>& header) {
  // Magento's header also names State and Rate, our CSV's too: the formats with the more
  // particular names are tried first.
  for (TableFormat format : {TableFormat::Magento, TableFormat::WooCommerce,
                             TableFormat::VendorZip5, TableFormat::Csv}) {
    if (fits(format, header)) return format;
  }
  return std::nullopt;
}

ColumnMap map_columns(TableFormat format, const std::vector<std::string>& header) {
  ColumnMap map{format};
  std::string missing;
  for (const ColumnName& c : column_names(format)) {
    const auto column = find_column(header, c.names);
    if (column) {
      map.column[static_cast<std::size_t>(c.field)] = column;
      if (!only_where_present(c.field)) map.width = std::max(map.width, *column + 1);
    } else if (c.required) {
      missing += missing.empty() ? "" : ", ";
      missing += c.names.front();
    }
  }
  if (!missing.empty()) {
    throw Failure("The header line lacks these " + std::string(format_name(format)) +
                  " columns: " + missing);
  }
  return map;
}

}  // namespace kav::rates
