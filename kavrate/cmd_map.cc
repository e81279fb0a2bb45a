// kavrate map (--state ST | --all) [--on DAY] --output FILE.svg|FILE.png: the counties coloured
// by their rates.
#include <iostream>

#include "common/ascii.h"
#include "common/replacement_file.h"
#include "kavrate/atlas_file.h"
#include "kavrate/command.h"
#include "kavrate/date_option.h"
#include "kavrate/state_option.h"
#include "rates/county_map.h"
#include "rates/effective_date.h"
#include "rates/map_png.h"
#include "rates/map_svg.h"
#include "rates/rate_survey.h"
#include "rates/us_atlas.h"

namespace kav::kavrate {

namespace {

// Draws counties coloured by rate into an SVG or PNG file and reports how many shapes got a rate.
// define binds the command line to a shared MapOptions, which parsing fills and the returned run
// later hands to run_map. There the atlas and the rate survey are joined into one CountyMap,
// rendered, written and committed, and only then summed up by map_report for the session's output.
struct MapOptions {
  std::string state;
  bool all = false;
  std::string on;
  std::string output;
  int width = 975;
  std::string atlas;
};

// Case is ignored, so "Map.PNG" is a PNG. Any other name gets SVG text, which relies on the
// --output check admitting only the two endings.
bool is_png(const std::string& name) {
  return ascii_lower(name).ends_with(".png");
}

// A county counts as with_rate when its bin tests true and no_rate is the remainder: 10 shapes, 7
// of them with a bin, give 10, 7 and 3.
Report map_report(const rates::CountyMap& map) {
  int with_rate = 0;
  for (const auto& county : map.counties) with_rate += county.bin ? 1 : 0;
  const int counties = static_cast<int>(map.counties.size());
  Report report;
  report.columns = {"counties", "with_rate", "no_rate", "by_name", "unmatched"};
  report.rows.push_back({std::to_string(counties), std::to_string(with_rate),
                         std::to_string(counties - with_rate), std::to_string(map.found_by_name),
                         std::to_string(map.unmatched.size())});
  for (const auto& county : map.unmatched)
    report.notes.push_back("no shape: " + county.state + " " + county.place);
  return report;
}

int run_map(Session& session, const MapOptions& options) {
  std::optional<rates::Date> day;
  if (!options.on.empty()) day = rates::parse_date(options.on);
  const rates::Atlas atlas = rates::read_atlas(atlas_file(options.atlas));
  const rates::RateSurvey survey = session.files().survey_rates(day, session.today());
  // No state means no filter. The option group lets exactly one of --state and --all through, so
  // the state is given whenever all is false.
  const auto state = options.all ? std::nullopt : std::optional<std::string>(options.state);
  const rates::CountyMap map = rates::county_map(atlas, survey, state);
  // Returns before the output file is opened, so a state without shapes writes no picture.
  if (map.counties.empty()) {
    session.output().note("kavrate map: no county shapes" +
                          (options.all ? std::string() : " for " + options.state));
    return kNotFound;
  }
  // Both formats start from this one SVG; the PNG is converted from it, so the width applies to
  // either.
  const std::string svg = rates::map_svg(map, options.width);
  ReplacementFile file(options.output);
  if (is_png(options.output))
    file.stream() << rates::png_of_svg(svg);
  else
    file.stream() << svg;
  // Committed ahead of the report, so "written to" is noted only once the commit has returned.
  file.commit();
  Report report = map_report(map);
  report.notes.push_back("written to " + options.output);
  session.output().add(std::move(report));
  return kOk;
}

CommandRun define(CLI::App& command) {
  // Parsing writes into these fields after define has returned; the run's copy of the pointer
  // keeps them alive.
  auto options = std::make_shared<MapOptions>();
  CLI::Option_group* area = command.add_option_group("area", "what the map shows, one of");
  area->add_option("--state", options->state, "the counties of the state")
      ->option_text("ST")
      ->check(kStateCode);
  area->add_flag("--all", options->all, "every state");
  area->require_option(1);
  command
      .add_option("--on", options->on,
                  "the rates in force at the end of that day: a scheduled change as it will "
                  "look once applied")
      ->option_text("YYYY-MM-DD")
      ->check(kDate);
  command.add_option("--output", options->output, "the picture: FILE.svg or FILE.png")
      ->option_text("FILE")
      ->required()
      ->check(
          [](const std::string& name) {
            // CLI11 takes an empty string from a check as acceptance and other text as the error
            // message.
            const std::string lower = ascii_lower(name);
            return lower.ends_with(".svg") || lower.ends_with(".png")
                       ? std::string()
                       : "the picture is FILE.svg or FILE.png: " + name;
          },
          "FILE.svg|FILE.png");
  command.add_option("--width", options->width, "the picture's width in pixels")
      ->check(CLI::Range(100, 8000))
      ->capture_default_str();
  command.add_option("--atlas", options->atlas, "the county shapes (TopoJSON) to draw")
      ->option_text("FILE");
  return [options](Session& session) { return run_map(session, *options); };
}

}  // namespace

// A const at namespace scope is local to its file unless declared extern, which lets the command
// table refer to it.
extern const CommandEntry kMapCommand = {
    "map", "draws the counties coloured by their median rate, as SVG or PNG", define};

}  // namespace kav::kavrate
