#include "rates/rate_table_formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/failure.h"

namespace {

using kav::rates::TableField;
using kav::rates::TableFormat;

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

struct HeaderCase {
  std::string header;
  std::optional<TableFormat> format;
  // The columns of the zip code, the state and the rate.
  std::size_t zip, state, rate;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.header;
}

class Headers : public testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, NameTheirFormatAndColumns) {
  const HeaderCase& c = GetParam();
  const auto header = split(c.header);
  const auto format = kav::rates::guess_format(header);
  ASSERT_EQ(format, c.format);
  if (!format) return;
  const auto columns = kav::rates::map_columns(*format, header);
  EXPECT_EQ(columns[TableField::ZipCode], c.zip);
  EXPECT_EQ(columns[TableField::State], c.state);
  EXPECT_EQ(columns[TableField::Rate], c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Headers,
    testing::Values(
        HeaderCase{"State,ZipCode,TaxRegionName,EstimatedCombinedRate,StateRate,"
                   "EstimatedCountyRate,EstimatedCityRate,EstimatedSpecialRate,RiskLevel",
                   TableFormat::VendorZip5, 1, 0, 3},
        HeaderCase{"State,ZipCode,TaxRegionName,StateRate,EstimatedCombinedRate,"
                   "EstimatedCountyRate,EstimatedCityRate,EstimatedSpecialRate,RiskLevel",
                   TableFormat::VendorZip5, 1, 0, 4},
        HeaderCase{"State,ZipCode,TaxRegionName,TaxRegionCode,CombinedRate,StateRate,CountyRate,"
                   "CityRate,SpecialRate",
                   TableFormat::VendorZip5, 1, 0, 4},
        HeaderCase{"Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,"
                   "Shipping,Tax class",
                   TableFormat::WooCommerce, 2, 1, 4},
        HeaderCase{"Country Code,State Code,ZIP/Postcode,City,Rate %,Tax Name,Priority,Compound,"
                   "Shipping,Tax Class",
                   TableFormat::WooCommerce, 2, 1, 4},
        HeaderCase{"Code,Country,State,Zip/Post Code,Rate,Zip/Post is Range,Range From,Range To,"
                   "default,fr",
                   TableFormat::Magento, 3, 2, 4},
        HeaderCase{"zip,state,city,county,rate", TableFormat::Csv, 0, 1, 4},
        HeaderCase{" ZIP , State ,City,County, Rate ", TableFormat::Csv, 0, 1, 4},
        HeaderCase{"rate,zip,state", TableFormat::Csv, 1, 2, 0},
        HeaderCase{"state,rate_percent", std::nullopt, 0, 0, 0},
        HeaderCase{"zip,city,county,rate", std::nullopt, 0, 0, 0},
        HeaderCase{"", std::nullopt, 0, 0, 0}));

TEST(Headers, NameTheColumnsAGivenFormatLacks) {
  try {
    kav::rates::map_columns(TableFormat::VendorZip5, split("State,Zip,Rate"));
    FAIL() << "no failure";
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(),
              "The header line lacks these vendor-zip5 columns: ZipCode, EstimatedCombinedRate");
  }
}

TEST(Headers, WidthIsTheLastColumnFound) {
  const auto columns = kav::rates::map_columns(
      TableFormat::WooCommerce, split("Country code,State code,Postcode / ZIP,Rate %,Extra"));
  EXPECT_EQ(columns.width, 4u);
  EXPECT_FALSE(columns[TableField::Priority]);
}

TEST(FormatNames, ReadBack) {
  for (TableFormat format : {TableFormat::VendorZip5, TableFormat::WooCommerce,
                             TableFormat::Magento, TableFormat::Csv}) {
    EXPECT_EQ(kav::rates::format_named(kav::rates::format_name(format)), format);
  }
  EXPECT_EQ(kav::rates::format_name(TableFormat::VendorZip5), "vendor-zip5");
  EXPECT_EQ(kav::rates::format_names(),
            (std::vector<std::string>{"vendor-zip5", "woocommerce", "magento", "csv"}));
  EXPECT_FALSE(kav::rates::format_named("json"));
  EXPECT_FALSE(kav::rates::format_named("CSV"));
}

}  // namespace
