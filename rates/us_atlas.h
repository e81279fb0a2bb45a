// County and state shapes from a TopoJSON topology such as us-atlas's counties-albers-10m.json
// (data/us-atlas/): already projected to the plane, so a shape's points are drawn as they are.
// A topology keeps each border once as an arc, its points quantized to integers and each one
// given as the step from the one before; a polygon's rings list the arcs they run along, ~i
// for arc i run backwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kav::rates {

struct Point {
  double x = 0;
  double y = 0;
};

// A closed ring: the last point joins the first.
using Ring = std::vector<Point>;

struct Shape {
  std::string id;    // the FIPS code: "48201" for a county, "48" for a state
  std::string name;  // UTF-8, as the file has it
  // Every ring of every polygon: outer rings and holes, told apart by the even-odd rule.
  std::vector<Ring> rings;
};

struct Atlas {
  std::vector<Shape> counties;  // object "counties"
  std::vector<Shape> states;    // object "states"
};

// Reads the topology; a Failure naming the file for one that cannot be read or is not a
// topology with those two objects of polygons.
Atlas read_atlas(const std::string& path);
// The same from the file's text; `source` names it in a Failure.
Atlas parse_atlas(std::string_view text, const std::string& source);

}  // namespace kav::rates
