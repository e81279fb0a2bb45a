#include "rates/import_rows.h"

#include <charconv>

#include "common/ascii.h"
#include "common/failure.h"
#include "common/fixed_text.h"
#include "common/quoted_input.h"
#include "common/text_decoding.h"
#include "common/text_order.h"
#include "rates/formula_cells.h"
#include "rates/location_table.h"

namespace kav::rates {

namespace {

// The columns of numbers: our exports write them as they are, so an apostrophe before one is
// not ours and the number is read with it, and refused.
bool holds_number(TableField field) {
  switch (field) {
    case TableField::Rate:
    case TableField::StateRate:
    case TableField::CountyRate:
    case TableField::CityRate:
    case TableField::SpecialRate:
    case TableField::Priority:
    case TableField::Compound:
    case TableField::ZipIsRange:
      return true;
    default:
      return false;
  }
}

// Reads the row's fields; each step gives the reason the row is refused, or nothing.
class RowReader {
 public:
  RowReader(const ColumnMap& columns, const CsvRecord& record)
      : columns_(columns), record_(record) {}

  // The field's text without outer blanks, and a text column's without the apostrophe an
  // export puts before a text a spreadsheet would take for a formula; empty when the format
  // has no such column.
  std::string_view field(TableField which) const {
    const auto column = columns_[which];
    if (!column || *column >= record_.fields.size()) return {};
    const std::string_view text = trim_blanks(record_.fields[*column]);
    return holds_number(which) ? text : cell_text(text);
  }

  // Why the record is not a row of its format; empty when it is one.
  std::string read(ImportRow& row) const {
    row.line = record_.line;
    for (auto step :
         {&RowReader::read_country, &RowReader::read_state, &RowReader::read_zips,
          &RowReader::read_rate, &RowReader::read_priority, &RowReader::read_compound_and_class,
          &RowReader::read_cities, &RowReader::read_parts, &RowReader::read_name}) {
      std::string reason = (this->*step)(row);
      if (!reason.empty()) return reason;
    }
    return {};
  }

 private:
  std::string read_country(ImportRow&) const {
    if (!columns_[TableField::Country]) return {};
    const std::string_view country = field(TableField::Country);
    if (compare_text(country, "US") != 0) return "country " + quoted_input(country) + " is not US";
    return {};
  }

  std::string read_state(ImportRow& row) const {
    std::string_view state = field(TableField::State);
    if (columns_.format == TableFormat::Magento && state == "*") state = {};
    if (state.empty() && columns_.format == TableFormat::VendorZip5) return "the state is missing";
    if (!state.empty() && !is_state_code(state))
      return "state " + quoted_input(state) + " is not a state code";
    row.state = ascii_upper(state);
    return {};
  }

  std::string read_zips(ImportRow& row) const {
    const std::string_view text = field(TableField::ZipCode);
    switch (columns_.format) {
      case TableFormat::VendorZip5:
      case TableFormat::Csv:
        if (auto zip = single_zip_pattern(text)) {
          row.zips = {std::move(*zip)};
          return {};
        }
        return "zip code " + quoted_input(text) + " is not a zip code";
      case TableFormat::WooCommerce: {
        std::string bad;
        row.zips = zip_pattern_list(text, bad);
        if (!bad.empty())
          return "postcode " + quoted_input(bad) + " is not a zip code, range or wildcard";
        return {};
      }
      case TableFormat::Magento:
        break;
    }
    if (field(TableField::ZipIsRange) == "1") {
      const std::string_view from = field(TableField::RangeFrom);
      const std::string_view to = field(TableField::RangeTo);
      const auto low = five_digit_zip(from);
      const auto high = five_digit_zip(to);
      if (low && high && *low <= *high) {
        row.zips = {ZipPattern{*low, *high, false}};
        return {};
      }
      if (from.empty() && to.empty()) {
        if (const auto pattern = zip_pattern(text, true)) {
          row.zips = {*pattern};
          return {};
        }
      }
      return "range " + quoted_input(from) + " to " + quoted_input(to) + " is not a zip code range";
    }
    if (text.empty() || text == "*") return {};
    if (const auto pattern = zip_pattern(text, true)) {
      row.zips = {*pattern};
      return {};
    }
    return "zip code " + quoted_input(text) + " is not a zip code, range or wildcard";
  }

  // The rate of the field as units, or why it is refused, naming it as `what`.
  std::string read_units(TableField which, std::string_view what, RateUnits& units) const {
    const std::string_view text = field(which);
    const RateScale scale =
        columns_.format == TableFormat::VendorZip5 ? RateScale::Fraction : RateScale::Percent;
    const auto read = rates::read_rate(text, scale);
    if (!read) return std::string(what) + " " + quoted_input(text) + " is not a number";
    if (*read < 0 || *read > kHighestRate)
      return std::string(what) + " " + quoted_input(text) + " lies outside 0 to 20 percent";
    units = *read;
    return {};
  }

  std::string read_rate(ImportRow& row) const {
    return read_units(TableField::Rate, "rate", row.rate);
  }

  // A vendor's parts, each column that the table has and that holds a rate other than 0.
  std::string read_parts(ImportRow& row) const {
    const struct {
      TableField field;
      JurisdictionKind kind;
      std::string_view what;
    } columns[] = {
        {TableField::StateRate, JurisdictionKind::State, "state rate"},
        {TableField::CountyRate, JurisdictionKind::County, "county rate"},
        {TableField::CityRate, JurisdictionKind::City, "city rate"},
        {TableField::SpecialRate, JurisdictionKind::Special, "special rate"},
    };
    for (const auto& column : columns) {
      if (!columns_[column.field] || field(column.field).empty()) continue;
      RateUnits units = 0;
      if (std::string reason = read_units(column.field, column.what, units); !reason.empty())
        return reason;
      if (units == 0) continue;
      row.parts.push_back({column.kind, 0, part_name(column.kind, row), units});
    }
    return {};
  }

  // The state part is named by its state, the city part by the vendor's region, the special
  // districts together; the county part by the zip code's county, where it is read.
  std::string part_name(JurisdictionKind kind, const ImportRow& row) const {
    switch (kind) {
      case JurisdictionKind::State:
        return row.state;
      case JurisdictionKind::City:
        return decode_line(field(TableField::RegionName)).text;
      case JurisdictionKind::Special:
        return "special districts";
      case JurisdictionKind::County:
        break;
    }
    return {};
  }

  std::string read_name(ImportRow& row) const {
    row.name = decode_line(field(TableField::TaxName)).text;
    return {};
  }

  std::string read_priority(ImportRow& row) const {
    const std::string_view text = field(TableField::Priority);
    if (text.empty()) return {};
    int priority = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), priority);
    if (error != std::errc{} || end != text.data() + text.size() || priority < 0)
      return "priority " + quoted_input(text) + " is not a whole number";
    row.priority = priority;
    return {};
  }

  std::string read_compound_and_class(ImportRow&) const {
    const std::string_view compound = field(TableField::Compound);
    if (compound == "1") return "compound rates are not kept";
    if (!compound.empty() && compound != "0")
      return "compound " + quoted_input(compound) + " is not 0 or 1";
    const std::string_view tax_class = field(TableField::TaxClass);
    if (!tax_class.empty() && compare_text(tax_class, "standard") != 0)
      return "tax class " + quoted_input(tax_class) + " is not the standard rate";
    return {};
  }

  // Only WooCommerce rows are for the cities they name; our CSV's city is for the reader.
  std::string read_cities(ImportRow& row) const {
    if (columns_.format != TableFormat::WooCommerce) return {};
    // Outside text as every other is read: a letter and its combining accent are one letter.
    for (const std::string_view city : list_pieces(field(TableField::City)))
      row.cities.push_back(decode_line(city).text);
    return {};
  }

  const ColumnMap& columns_;
  const CsvRecord& record_;
};

std::string column_count(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " column" : " columns");
}

// Reads a record of the format into a row, or the reason it cannot be read.
bool read_row(const ColumnMap& columns, const CsvRecord& record, ImportRow& row, RowError& error) {
  error = {record.line, {}};
  if (!record.malformed.empty()) {
    error.reason = record.malformed;
    return false;
  }
  if (record.fields.size() < columns.width) {
    error.reason = column_count(record.fields.size()) + " where the format needs " +
                   column_count(columns.width);
    return false;
  }
  row = ImportRow{};
  error.reason = RowReader(columns, record).read(row);
  return error.reason.empty();
}

ColumnMap header_columns(CsvReader& reader, std::optional<TableFormat> format) {
  CsvRecord header;
  if (!reader.next(header)) throw Failure("The file is empty: it has no header line");
  if (reader.not_text_line() != 0)
    throw Failure("The file is not text: line " + std::to_string(header.line) +
                  " holds a NUL byte");
  if (!header.malformed.empty())
    throw Failure("The header line cannot be read: " + header.malformed);
  if (!format) format = guess_format(header.fields);
  if (!format) {
    std::string names;
    for (const std::string& name : format_names()) names += (names.empty() ? "" : ", ") + name;
    throw Failure("The header line fits none of the formats " + names);
  }
  return map_columns(*format, header.fields);
}

}  // namespace

ImportFile::ImportFile(std::istream& in, std::optional<TableFormat> format)
    : reader_(in), columns_(header_columns(reader_, format)) {}

ImportFile::Next ImportFile::next(ImportRow& row, RowError& error) {
  if (!reader_.next(record_)) return Next::End;
  return read_row(columns_, record_, row, error) ? Next::Row : Next::Refused;
}

}  // namespace kav::rates
