#include "rates/us_atlas.h"

#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/failure.h"

namespace kav::rates {

namespace {

using nlohmann::json;

struct Transform {
  double scale_x = 1, scale_y = 1, translate_x = 0, translate_y = 0;
};

class Topology {
 public:
  Topology(const json& document, const std::string& source) : source_(source) {
    if (!document.is_object() || document.value("type", "") != "Topology")
      fail("not a TopoJSON topology");
    const json& arcs = document.at("arcs");
    if (document.contains("transform")) {
      const json& transform = document["transform"];
      transform_ = {transform.at("scale").at(0).get<double>(),
                    transform.at("scale").at(1).get<double>(),
                    transform.at("translate").at(0).get<double>(),
                    transform.at("translate").at(1).get<double>()};
      quantized_ = true;
    }
    arcs_.reserve(arcs.size());
    for (const json& arc : arcs) arcs_.push_back(decode_arc(arc));
  }

  std::vector<Shape> shapes(const json& document, const char* object) const {
    const json& collection = document.at("objects").at(object);
    if (collection.value("type", "") != "GeometryCollection")
      fail(std::string("object \"") + object + "\" is not a collection of shapes");
    std::vector<Shape> shapes;
    for (const json& geometry : collection.at("geometries")) {
      Shape shape;
      shape.id = geometry.at("id").get<std::string>();
      if (geometry.contains("properties")) shape.name = geometry["properties"].value("name", "");
      const std::string type = geometry.at("type").get<std::string>();
      if (type == "Polygon") {
        add_polygon(shape, geometry.at("arcs"));
      } else if (type == "MultiPolygon") {
        for (const json& polygon : geometry.at("arcs")) add_polygon(shape, polygon);
      } else {
        fail("shape " + shape.id + " is a " + type + ", not a polygon");
      }
      shapes.push_back(std::move(shape));
    }
    return shapes;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw Failure(source_ + " cannot be read as county shapes: " + why);
  }

  // A quantized arc's points are steps from the point before, the first from 0,0.
  Ring decode_arc(const json& arc) const {
    Ring points;
    points.reserve(arc.size());
    double x = 0, y = 0;
    for (const json& position : arc) {
      const double a = position.at(0).get<double>();
      const double b = position.at(1).get<double>();
      if (quantized_) {
        x += a;
        y += b;
        points.push_back({x * transform_.scale_x + transform_.translate_x,
                          y * transform_.scale_y + transform_.translate_y});
      } else {
        points.push_back({a, b});
      }
    }
    return points;
  }

  // Each arc after the first starts where the one before ended: that point is taken once.
  void add_polygon(Shape& shape, const json& polygon) const {
    for (const json& ring_arcs : polygon) {
      Ring ring;
      for (const json& index_value : ring_arcs) {
        const auto index = index_value.get<std::ptrdiff_t>();
        const auto arc = index < 0 ? ~index : index;
        if (arc < 0 || static_cast<std::size_t>(arc) >= arcs_.size())
          fail("shape " + shape.id + " names arc " + std::to_string(index) + " of " +
               std::to_string(arcs_.size()));
        const Ring& points = arcs_[static_cast<std::size_t>(arc)];
        if (points.empty()) continue;
        const std::size_t skip = ring.empty() ? 0 : 1;
        if (index < 0) {
          for (std::size_t i = points.size() - skip; i-- > 0;) ring.push_back(points[i]);
        } else {
          for (std::size_t i = skip; i < points.size(); ++i) ring.push_back(points[i]);
        }
      }
      if (ring.size() >= 3) shape.rings.push_back(std::move(ring));
    }
  }

  std::string source_;
  Transform transform_;
  bool quantized_ = false;
  std::vector<Ring> arcs_;
};

}  // namespace

Atlas parse_atlas(std::string_view text, const std::string& source) {
  try {
    const json document = json::parse(text);
    const Topology topology(document, source);
    return {topology.shapes(document, "counties"), topology.shapes(document, "states")};
  } catch (const json::exception& error) {
    throw Failure(source + " cannot be read as county shapes: " + error.what());
  }
}

Atlas read_atlas(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) throw Failure("Cannot read the county shapes " + path);
  return parse_atlas(text.str(), path);
}

}  // namespace kav::rates
