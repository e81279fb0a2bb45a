// A county map as an SVG document of our own writing: the counties filled by their bin, those
// without a rate hatched, each with its median, range and counts as its tooltip (<title>), the
// state outlines over them, and a legend of the bins beside. Every text is escaped.
#pragma once

#include <string>

#include "rates/county_map.h"

namespace kav::rates {

// `width` in pixels; the height follows the map's shape.
std::string map_svg(const CountyMap& map, int width);

}  // namespace kav::rates
