#include "rates/map_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/cp850.h"
#include "common/markup_text.h"

namespace kav::rates {

namespace {

// The drawing is laid out on a page 1000 units wide, scaled to the width asked: the map on the
// left, the legend on the right.
constexpr double kPageWidth = 1000;
constexpr double kMargin = 10;
constexpr double kTitleHeight = 34;
constexpr double kMapWidth = 730;
constexpr double kMapMostHeight = 700;
constexpr double kLegendLeft = 760;
constexpr double kLineHeight = 20;

struct Box {
  double left = std::numeric_limits<double>::max();
  double top = std::numeric_limits<double>::max();
  double right = std::numeric_limits<double>::lowest();
  double bottom = std::numeric_limits<double>::lowest();

  void add(const Shape& shape) {
    for (const Ring& ring : shape.rings) {
      for (const Point& p : ring) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
      }
    }
  }
  bool empty() const { return right < left; }
};

// Shape points to page units: the box fitted into the map's place, its proportions kept.
struct Fit {
  double scale = 1;
  double dx = 0;
  double dy = 0;

  Fit(const Box& box) {
    if (box.empty()) return;
    const double width = std::max(box.right - box.left, 1e-9);
    const double height = std::max(box.bottom - box.top, 1e-9);
    scale = std::min(kMapWidth / width, kMapMostHeight / height);
    dx = kMargin - box.left * scale;
    dy = kTitleHeight - box.top * scale;
  }
};

void append_number(std::string& out, double value) {
  char text[32];
  const double rounded = std::round(value * 10) / 10;
  std::snprintf(text, sizeof text, "%.1f", rounded == 0 ? 0.0 : rounded);
  out += text;
}

std::string path_data(const Shape& shape, const Fit& fit) {
  std::string d;
  for (const Ring& ring : shape.rings) {
    char command = 'M';
    for (const Point& p : ring) {
      d += command;
      append_number(d, p.x * fit.scale + fit.dx);
      d += ' ';
      append_number(d, p.y * fit.scale + fit.dy);
      command = 'L';
    }
    d += 'Z';
  }
  return d;
}

std::string count_of(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "Harris, TX (48201): median 8.25, range 6.25 to 8.25; 120 zip codes, ..."
std::string tooltip(const MapCounty& county) {
  std::string text = county.shape->name + ", " + county.state + " (" + county.shape->id + "): ";
  if (!county.row) return text + "no zip code in the location file";
  const RateSummary& rates = county.row->rates;
  if (rates.median) {
    text += "median " + cp850_to_utf8(*rates.median) + ", range " + cp850_to_utf8(*rates.lowest) +
            " to " + cp850_to_utf8(*rates.highest) + "; ";
  } else {
    text += "no rate; ";
  }
  text += count_of(rates.zips, "zip code", "zip codes");
  if (rates.without_rate > 0) text += ", " + std::to_string(rates.without_rate) + " without a rate";
  if (rates.shared > 0) text += ", " + std::to_string(rates.shared) + " shared with another county";
  text += "; changes pending " + std::to_string(county.row->pending) + ", due " +
          std::to_string(county.row->due);
  return text;
}

void text_line(std::string& out, double x, double y, const std::string& text, int size = 13) {
  out += "<text x=\"";
  append_number(out, x);
  out += "\" y=\"";
  append_number(out, y);
  out += "\" font-size=\"" + std::to_string(size) + "\">" + markup_escaped(text) + "</text>\n";
}

}  // namespace

std::string map_svg(const CountyMap& map, int width) {
  Box box;
  for (const MapCounty& county : map.counties) box.add(*county.shape);
  for (const Shape* state : map.states) box.add(*state);
  const Fit fit(box);
  const double map_height = box.empty() ? 0 : (box.bottom - box.top) * fit.scale;
  const std::size_t legend_lines = map.bins.size() + 8;
  const double height = std::max(kTitleHeight + map_height,
                                 kTitleHeight + kLineHeight * static_cast<double>(legend_lines)) +
                        kMargin;
  const int pixels_high = static_cast<int>(std::lround(height * width / kPageWidth));

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(pixels_high) + "\" viewBox=\"0 0 ";
  append_number(out, kPageWidth);
  out += ' ';
  append_number(out, height);
  out +=
      "\" font-family=\"sans-serif\">\n"
      "<defs><pattern id=\"norate\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
      "<rect width=\"6\" height=\"6\" fill=\"#e4e4e4\"/>"
      "<path d=\"M0 6L6 0\" stroke=\"#909090\" stroke-width=\"1\"/></pattern></defs>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  text_line(out, kMargin, 22, map.title, 18);

  out += "<g stroke=\"#ffffff\" stroke-width=\"0.4\" fill-rule=\"evenodd\">\n";
  int with_rate = 0;
  for (const MapCounty& county : map.counties) {
    const bool rated = county.bin.has_value();
    if (rated) ++with_rate;
    out += "<path class=\"";
    out += rated ? "rate" : "norate";
    out += "\" id=\"c" + markup_escaped(county.shape->id) + "\" fill=\"";
    out += rated ? map.bins[*county.bin].colour : "url(#norate)";
    out += "\" d=\"" + path_data(*county.shape, fit) + "\"><title>" +
           markup_escaped(tooltip(county)) + "</title></path>\n";
  }
  out += "</g>\n<g fill=\"none\" stroke=\"#303030\" stroke-width=\"1\" fill-rule=\"evenodd\">\n";
  for (const Shape* state : map.states) {
    out += "<path class=\"state\" d=\"" + path_data(*state, fit) + "\"><title>" +
           markup_escaped(state->name) + "</title></path>\n";
  }
  out += "</g>\n<g class=\"legend\">\n";
  double y = kTitleHeight + kLineHeight;
  text_line(out, kLegendLeft, y, "Median rate (%)", 15);
  const auto swatch = [&](const std::string& fill, const std::string& label) {
    y += kLineHeight;
    out += "<rect x=\"";
    append_number(out, kLegendLeft);
    out += "\" y=\"";
    append_number(out, y - 12);
    out += "\" width=\"18\" height=\"14\" stroke=\"#606060\" stroke-width=\"0.5\" fill=\"" + fill +
           "\"/>\n";
    text_line(out, kLegendLeft + 26, y, label);
  };
  for (const RateBin& bin : map.bins) swatch(bin.colour, bin.label);
  swatch("url(#norate)", "no rate");
  y += kLineHeight * 0.5;
  const int counties = static_cast<int>(map.counties.size());
  for (const std::string& line :
       {count_of(counties, "county", "counties"), std::to_string(with_rate) + " with a rate",
        std::to_string(counties - with_rate) + " without",
        count_of(static_cast<int>(map.unmatched.size()), "county of the file",
                 "counties of the file"),
        std::string(map.unmatched.size() == 1 ? "matches no shape" : "match no shape")}) {
    y += kLineHeight;
    text_line(out, kLegendLeft, y, line, 12);
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace kav::rates
