#include "kavrate/parts_cell.h"

#include <nlohmann/json.hpp>

namespace kav::kavrate {

std::string parts_cell(const std::vector<rates::RatePart>& parts, Format format) {
  if (format == Format::Json) {
    nlohmann::json list = nlohmann::json::array();
    for (const rates::RatePart& part : parts)
      list.push_back({{"kind", rates::kind_word(part.kind)},
                      // A part a vendor's or a shop's table gives names no jurisdiction.
                      {"code", part.code != 0 ? std::to_string(part.code) : std::string()},
                      {"name", part.name},
                      {"rate", rates::units_text(part.rate)}});
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::string text;
  for (const rates::RatePart& part : parts) {
    if (!text.empty()) text += "; ";
    text += std::string(rates::kind_word(part.kind)) + " " + part.name + " " +
            rates::units_text(part.rate);
  }
  return text;
}

}  // namespace kav::kavrate
