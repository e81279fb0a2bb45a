// A county map as an SVG document of our own writing: the counties filled by their bin, those
// without a rate hatched, each with its median, range and counts as its tooltip (<title>), the
// state outlines over them, and a legend of the bins beside. Every text is escaped.
#pragma once

#include <string>
#include <string_view>

#include "rates/county_map.h"
#include "rates/layer.h"

namespace kav::rates {

// `width` in pixels; the height follows the map's shape.
std::string map_svg(const CountyMap& map, int width);

// The text with &, <, >, " and ' as XML references, for an element's text or an attribute.
std::string xml_escaped(std::string_view text);

}  // namespace kav::rates
