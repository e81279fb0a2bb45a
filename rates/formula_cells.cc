#include "rates/formula_cells.h"

namespace kav::rates {

bool starts_like_formula(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  switch (text[first]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
      return true;
    default:
      return false;
  }
}

std::string neutralised_cell(std::string_view text) {
  return starts_like_formula(text) ? "'" + std::string(text) : std::string(text);
}

std::string_view cell_text(std::string_view cell) {
  if (cell.starts_with('\'') && starts_like_formula(cell.substr(1))) cell.remove_prefix(1);
  return cell;
}

}  // namespace kav::rates
