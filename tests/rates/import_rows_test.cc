#include "rates/import_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "rates/rate_units.h"

namespace {

using kav::rates::ImportFile;
using kav::rates::ImportRow;
using kav::rates::RowError;
using kav::rates::TableFormat;

const std::string kVendorNew =
    "State,ZipCode,TaxRegionName,EstimatedCombinedRate,StateRate,EstimatedCountyRate,"
    "EstimatedCityRate,EstimatedSpecialRate,RiskLevel\n";
const std::string kVendorOlder =
    "State,ZipCode,TaxRegionName,StateRate,EstimatedCombinedRate,EstimatedCountyRate,"
    "EstimatedCityRate,EstimatedSpecialRate,RiskLevel\n";
const std::string kVendorOldest =
    "State,ZipCode,TaxRegionName,TaxRegionCode,CombinedRate,StateRate,CountyRate,CityRate,"
    "SpecialRate\n";
const std::string kWoo =
    "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,Shipping,"
    "Tax class\n";
const std::string kWooOld =
    "Country Code,State Code,ZIP/Postcode,City,Rate %,Tax Name,Priority,Compound,Shipping,"
    "Tax Class\n";
const std::string kMagento =
    "\"Code\",\"Country\",\"State\",\"Zip/Post Code\",\"Rate\",\"Zip/Post is Range\","
    "\"Range From\",\"Range To\",\"default\"\n";
const std::string kCsv = "zip,state,city,county,rate\n";

// A row as "ST zips [cities] rate pN", a refusal as "line N: why".
std::string shown(const ImportRow& row) {
  std::string text = (row.state.empty() ? "--" : row.state) + " ";
  if (row.zips.empty()) text += "all";
  for (std::size_t i = 0; i < row.zips.size(); ++i) {
    const auto& z = row.zips[i];
    text += i ? ";" : "";
    text += z.prefix ? z.low + "*" : z.single() ? z.low : z.low + "..." + z.high;
  }
  for (const std::string& city : row.cities) text += " [" + city + "]";
  return text + " " + kav::rates::units_text(row.rate) + " p" + std::to_string(row.priority);
}

std::vector<std::string> read_all(const std::string& text,
                                  std::optional<TableFormat> format = std::nullopt) {
  std::istringstream in(text);
  ImportFile file(in, format);
  std::vector<std::string> result;
  ImportRow row;
  RowError error;
  for (;;) {
    const auto next = file.next(row, error);
    if (next == ImportFile::Next::End) return result;
    result.push_back(next == ImportFile::Next::Row
                         ? shown(row)
                         : "line " + std::to_string(error.line) + ": " + error.reason);
  }
}

struct RowCase {
  std::string name;
  std::string header;
  std::string line;  // the second line of the file
  std::string row;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.name;
}

class ImportRows : public testing::TestWithParam<RowCase> {};

TEST_P(ImportRows, ReadOrRefused) {
  const RowCase& c = GetParam();
  EXPECT_EQ(read_all(c.header + c.line), std::vector<std::string>{c.row});
}

INSTANTIATE_TEST_SUITE_P(
    VendorZip5, ImportRows,
    testing::Values(
        RowCase{"newest order", kVendorNew,
                "CA,90210,BEVERLY HILLS,0.097500,0.0725,0.0025,0,0.02,1", "CA 90210 9.7500 p1"},
        RowCase{"older order", kVendorOlder,
                "CA,90210,BEVERLY HILLS,0.0725,0.097500,0.0025,0,0.02,1", "CA 90210 9.7500 p1"},
        RowCase{"oldest order", kVendorOldest, "CT,06001,AVON,CT001,0.0635,0.0635,0,0,0",
                "CT 06001 6.3500 p1"},
        RowCase{"fraction 0.0975", kVendorNew, "CA,90210,X,0.0975,,,,,", "CA 90210 9.7500 p1"},
        RowCase{"fraction 0.1", kVendorNew, "CA,90210,X,0.1,,,,,", "CA 90210 10.0000 p1"},
        RowCase{"fraction 0.0625", kVendorNew, "MA,01001,X,0.0625,,,,,", "MA 01001 6.2500 p1"},
        RowCase{"lost leading zero", kVendorNew, "CT,6001,AVON,0.0635,,,,,", "CT 06001 6.3500 p1"},
        RowCase{"quoted fields", kVendorNew,
                "\"CA\",\"90210\",\"BEVERLY HILLS, CITY\",\"0.0975\",,,,,", "CA 90210 9.7500 p1"},
        RowCase{"lower-case state", kVendorNew, "ca,90210,X,0.0975,,,,,", "CA 90210 9.7500 p1"},
        RowCase{"no state", kVendorNew, ",90210,X,0.0975,,,,,", "line 2: the state is missing"},
        RowCase{"bad state", kVendorNew, "CAL,90210,X,0.0975,,,,,",
                "line 2: state \"CAL\" is not a state code"},
        RowCase{"bad zip", kVendorNew, "CA,9021O,X,0.0975,,,,,",
                "line 2: zip code \"9021O\" is not a zip code"},
        RowCase{"rate not a number", kVendorNew, "CA,90210,X,n/a,,,,,",
                "line 2: rate \"n/a\" is not a number"},
        RowCase{"rate above 20 percent", kVendorNew, "CA,90210,X,0.2001,,,,,",
                "line 2: rate \"0.2001\" lies outside 0 to 20 percent"},
        RowCase{"rate of 20 percent", kVendorNew, "CA,90210,X,0.2,,,,,", "CA 90210 20.0000 p1"},
        RowCase{"negative rate", kVendorNew, "CA,90210,X,-0.01,,,,,",
                "line 2: rate \"-0.01\" lies outside 0 to 20 percent"},
        RowCase{"too few columns", kVendorNew, "CA,90210,X",
                "line 2: 3 columns where the format needs 4 columns"}));

INSTANTIATE_TEST_SUITE_P(
    WooCommerce, ImportRows,
    testing::Values(
        RowCase{"zip", kWoo, "US,CA,90210,,9.5000,Sales Tax,1,0,1,", "CA 90210 9.5000 p1"},
        RowCase{"older capitalisation", kWooOld, "US,CA,90210,,9.5,Tax,2,0,1,",
                "CA 90210 9.5000 p2"},
        RowCase{"list range wildcard", kWoo, "US,CA,\"90210;90300...90310;902*\",,9.5,T,1,0,1,",
                "CA 90210;90300...90310;902* 9.5000 p1"},
        RowCase{"whole state", kWoo, "US,CA,,,7.25,T,1,0,1,", "CA all 7.2500 p1"},
        RowCase{"cities", kWoo, "US,CA,,Los Angeles;Beverly Hills,9.5,T,1,0,1,",
                "CA all [Los Angeles] [Beverly Hills] 9.5000 p1"},
        RowCase{"utf-8 city", kWoo,
                "US,NM,,Do\xC3\xB1"
                "a Ana,5,T,1,0,1,",
                "NM all [Do\xA4"
                "a Ana] 5.0000 p1"},
        RowCase{"city with a combining accent", kWoo,
                "US,NM,,Espan\xCC\x83ola;Cafe\xCC\x81,5,T,1,0,1,",
                "NM all [Espa\xA4ola] [Caf\x82] 5.0000 p1"},
        RowCase{"escape sequence in a refused field", kWoo,
                "\x1B]0;owned\x07,CA,90210,,9.5,T,1,0,1,",
                "line 2: country \"?]0;owned?\" is not US"},
        RowCase{"no priority", kWoo, "US,CA,90210,,9.5,T,,0,1,", "CA 90210 9.5000 p1"},
        RowCase{"standard class", kWoo, "US,CA,90210,,9.5,T,1,0,1,standard", "CA 90210 9.5000 p1"},
        RowCase{"lower-case country", kWoo, "us,CA,90210,,9.5,T,1,0,1,", "CA 90210 9.5000 p1"},
        RowCase{"compound", kWoo, "US,CA,90210,,1,T,2,1,1,", "line 2: compound rates are not kept"},
        RowCase{"compound not 0 or 1", kWoo, "US,CA,90210,,1,T,2,yes,1,",
                "line 2: compound \"yes\" is not 0 or 1"},
        RowCase{"not US", kWoo, "CA,ON,K1A0B1,,13,HST,1,0,1,", "line 2: country \"CA\" is not US"},
        RowCase{"no country", kWoo, ",CA,90210,,9.5,T,1,0,1,", "line 2: country \"\" is not US"},
        RowCase{"other class", kWoo, "US,CA,90210,,0,T,1,0,1,zero-rate",
                "line 2: tax class \"zero-rate\" is not the standard rate"},
        RowCase{"bad priority", kWoo, "US,CA,90210,,9.5,T,first,0,1,",
                "line 2: priority \"first\" is not a whole number"},
        RowCase{"bad postcode", kWoo, "US,CA,902AB,,9.5,T,1,0,1,",
                "line 2: postcode \"902AB\" is not a zip code, range or wildcard"},
        RowCase{"rate above 20", kWoo, "US,CA,90210,,20.5,T,1,0,1,",
                "line 2: rate \"20.5\" lies outside 0 to 20 percent"},
        RowCase{"too few columns", kWoo, "US,CA,90210",
                "line 2: 3 columns where the format needs 10 columns"}));

INSTANTIATE_TEST_SUITE_P(
    Magento, ImportRows,
    testing::Values(
        RowCase{"zip", kMagento,
                "\"US-CA-90210-Rate 1\",\"US\",\"CA\",\"90210\",\"9.5000\",\"\",\"\",\"\",\"\"",
                "CA 90210 9.5000 p1"},
        RowCase{"every zip of the state", kMagento, "US-CA-*-Rate 1,US,CA,*,7.25,,,,",
                "CA all 7.2500 p1"},
        RowCase{"every state", kMagento, "US-*-*-Rate 1,US,*,*,0,,,,", "-- all 0.0000 p1"},
        RowCase{"wildcard", kMagento, "X,US,CA,902*,9.5,,,,", "CA 902* 9.5000 p1"},
        RowCase{"range columns", kMagento, "X,US,CA,90200-90299,9.5,1,90200,90299,",
                "CA 90200...90299 9.5000 p1"},
        RowCase{"range in the zip column", kMagento, "X,US,CA,90200-90299,9.5,1,,,",
                "CA 90200...90299 9.5000 p1"},
        RowCase{"zip plus four", kMagento, "X,US,CA,90210-1234,9.5,,,,", "CA 90210 9.5000 p1"},
        RowCase{"bad range", kMagento, "X,US,CA,,9.5,1,90299,90200,",
                "line 2: range \"90299\" to \"90200\" is not a zip code range"},
        RowCase{"not US", kMagento, "X,CA,ON,*,13,,,,", "line 2: country \"CA\" is not US"},
        RowCase{"rate not a number", kMagento, "X,US,CA,90210,abc,,,,",
                "line 2: rate \"abc\" is not a number"}));

INSTANTIATE_TEST_SUITE_P(
    Csv, ImportRows,
    testing::Values(
        RowCase{"ours", kCsv, "06001,CT,Avon,Hartford,6.3500", "CT 06001 6.3500 p1"},
        RowCase{"quoted city", kCsv, "06001,CT,\"Avon, Town\",Hartford,6.35", "CT 06001 6.3500 p1"},
        RowCase{"lost leading zero", kCsv, "6001,CT,Avon,Hartford,6.35", "CT 06001 6.3500 p1"},
        RowCase{"no state", kCsv, "99999,,,,6.35", "-- 99999 6.3500 p1"},
        RowCase{"rate outside", kCsv, "06001,CT,Avon,Hartford,21",
                "line 2: rate \"21\" lies outside 0 to 20 percent"},
        RowCase{"malformed quote", kCsv, "06001,CT,Av\"on,Hartford,6.35",
                "line 2: a double quote stands where a field cannot hold one"}));

// A vendor's parts as "kind name rate" texts, or the row's refusal.
std::vector<std::string> parts_read(const std::string& text) {
  std::istringstream in(text);
  ImportFile file(in, std::nullopt);
  ImportRow row;
  RowError error;
  if (file.next(row, error) != ImportFile::Next::Row) return {error.reason};
  std::vector<std::string> parts;
  for (const auto& part : row.parts)
    parts.push_back(std::string(kav::rates::kind_word(part.kind)) + " " + part.name + " " +
                    kav::rates::units_text(part.rate));
  return parts;
}

TEST(ImportFile, KeepsAVendorsPartsOtherThanZero) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"CA,90210,BEVERLY HILLS,0.097500,0.0725,0.0025,0,0.02,1",
       {"state CA 7.2500", "county  0.2500", "special special districts 2.0000"}},
      {"CA,90210,BEVERLY HILLS,0.097500,0.0725,0.0025,0.01,,1",
       {"state CA 7.2500", "county  0.2500", "city BEVERLY HILLS 1.0000"}},
      {"CA,90210,BEVERLY HILLS,0.097500", {}},
      {"CA,90210,X,0.097500,0.0725,n/a,0,0,1", {"county rate \"n/a\" is not a number"}},
      {"CA,90210,X,0.097500,0.0725,0,0.25,0,1",
       {"city rate \"0.25\" lies outside 0 to 20 percent"}},
  };
  for (const auto& [line, parts] : cases) EXPECT_EQ(parts_read(kVendorNew + line), parts) << line;
}

TEST(ImportFile, CountsLinesWithByteOrderMarkCrLfAndQuotedLineEnds) {
  const std::string text = "\xEF\xBB\xBF" + kCsv.substr(0, kCsv.size() - 1) +
                           "\r\n06001,CT,\"Avon\r\nTown\",Hartford,6.35\r\n\r\n"
                           "06002,CT,Bloomfield,Hartford,x\r\n06003,CT,,,6.35";
  EXPECT_EQ(read_all(text),
            (std::vector<std::string>{"CT 06001 6.3500 p1", "line 5: rate \"x\" is not a number",
                                      "CT 06003 6.3500 p1"}));
}

TEST(ImportFile, TakesTheGivenFormat) {
  std::istringstream in(kCsv);
  EXPECT_EQ(ImportFile(in, TableFormat::Csv).format(), TableFormat::Csv);
  std::istringstream vendor(kVendorOldest);
  EXPECT_EQ(ImportFile(vendor, std::nullopt).format(), TableFormat::VendorZip5);
}

struct FileFailure {
  std::string name;
  std::string text;
  std::optional<TableFormat> format;
  std::string message;
};

void PrintTo(const FileFailure& c, std::ostream* os) {
  *os << c.name;
}

class ImportFileFailures : public testing::TestWithParam<FileFailure> {};

TEST_P(ImportFileFailures, SayWhy) {
  std::istringstream in(GetParam().text);
  try {
    ImportFile file(in, GetParam().format);
    FAIL() << "no failure";
  } catch (const kav::Failure& failure) {
    EXPECT_EQ(failure.message(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportFileFailures,
    testing::Values(
        FileFailure{"empty", "", std::nullopt, "The file is empty: it has no header line"},
        FileFailure{"blank lines only", "\r\n\r\n", std::nullopt,
                    "The file is empty: it has no header line"},
        FileFailure{"unknown header", "state,rate_percent\nCA,8.25\n", std::nullopt,
                    "The header line fits none of the formats vendor-zip5, woocommerce, magento, "
                    "csv"},
        FileFailure{"wrong format given", kCsv, TableFormat::WooCommerce,
                    "The header line lacks these woocommerce columns: Country code, State code, "
                    "Postcode / ZIP, Rate %"},
        FileFailure{"malformed header", "zip,\"state\"x\n", std::nullopt,
                    "The header line cannot be read: a double quote stands where a field cannot "
                    "hold one"},
        FileFailure{"header over the line limit", std::string(100'000, 'z') + "\n" + kCsv,
                    std::nullopt, "The header line cannot be read: the line is longer than 64 KB"},
        FileFailure{"not text", "\r\n" + kCsv.substr(0, 5) + std::string(1, '\0') + kCsv,
                    std::nullopt, "The file is not text: line 2 holds a NUL byte"}));

}  // namespace
