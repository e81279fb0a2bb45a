// kavrate lookup ZIP...: each zip code's locations, its rate and its last change.
#include <iostream>
#include <vector>

#include "common/quoted_input.h"
#include "kavrate/command.h"
#include "kavrate/date_option.h"
#include "kavrate/parts_cell.h"
#include "rates/effective_date.h"
#include "rates/overdue_changes.h"
#include "rates/rate_files.h"
#include "rates/zip_lookup.h"
#include "rates/zip_patterns.h"

namespace kav::kavrate {

namespace {

constexpr const char* kZipFormsHelp = "12345, 12345-6789, 123456789 or '12345 6789'";

// The zip code's rows, one a place, and its notes. After the place: today's rate and its last
// change, or with a day the day, the rate then and where that comes from; then the rate's
// source and its parts.
void write_answer(CommandOutput& output, const rates::ZipAnswer& answer,
                  const std::optional<rates::Date>& on) {
  const Cell source = answer.parts ? Cell(std::string(rates::source_words(answer.parts->source)))
                                   : Cell(std::string("TAXinfo"));
  const Cell parts = answer.parts  ? Cell(parts_cell(answer.parts->parts, output.format()))
                     : answer.kept ? Cell(parts_cell(*answer.kept, output.format()))
                                   : std::nullopt;
  Cell rate = answer.rate, batch, time;
  if (on) {
    rate = rates::date_text(*on);
    batch = answer.rate;
    time = answer.parts ? source : Cell(answer.from);
  } else if (answer.last) {
    batch = std::to_string(answer.last->batch);
    time = answer.last->time;
  }
  if (answer.parts_differ) {
    output.note(answer.zip + ": its parts add up to " + answer.parts_sum +
                ", the tax table holds " + *answer.table_rate);
  }
  for (const auto& place : answer.places.places)
    output.row(
        {answer.zip, place.state, place.city, place.county, rate, batch, time, source, parts});
  if (answer.places.places.empty()) {
    output.row(
        {answer.zip, std::nullopt, std::nullopt, std::nullopt, rate, batch, time, source, parts});
    output.note(answer.zip + ": no location");
  }
  if (answer.places.counties > 1)
    output.note(answer.zip + ": in " + std::to_string(answer.places.counties) + " counties");
  if (answer.places.cities > 1)
    output.note(answer.zip + ": in " + std::to_string(answer.places.cities) + " cities");
  if (!answer.rate)
    output.note(answer.zip + ": no rate" + (on ? " on " + rates::date_text(*on) : ""));
}

int run_lookup(Session& session, std::vector<std::string> zips,
               const std::optional<rates::Date>& on) {
  CommandOutput& output = session.output();
  // A zip code on the command line that is none is a wrong command line; one read from
  // standard input is a line that finds nothing, as an unknown zip code does.
  bool malformed = false;
  for (const auto& typed : zips) {
    if (rates::zip_forms(typed).empty()) {
      output.note("kavrate lookup: " + quoted_input(typed) + " is not a zip code (" +
                  kZipFormsHelp + ")");
      malformed = true;
    }
  }
  if (malformed) return kUsage;
  if (zips.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) zips.push_back(line);
    }
  }
  if (zips.empty()) {
    output.note("kavrate lookup: no zip code given");
    return kNotFound;
  }
  rates::RateFiles& files = session.files();
  // One unit that only reads for every lookup: the files are read as one state, without a lock
  // taken and released for each read, and other programs may read them meanwhile.
  rates::RateFiles::Unit reading = files.reading();
  if (on) {
    output.stream_rows(
        {"zip", "state", "city", "county", "on", "rate", "from", "source", "parts"},
        {CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
         CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Json});
  } else {
    output.stream_rows(
        {"zip", "state", "city", "county", "rate", "last_batch", "last_time", "source", "parts"},
        {CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
         CellKind::Id, CellKind::Text, CellKind::Text, CellKind::Json});
  }
  std::vector<std::vector<std::string>> forms_of;
  forms_of.reserve(zips.size());
  for (const auto& typed : zips) forms_of.push_back(rates::zip_forms(typed));
  int status = kOk;
  // The lines before `end` that are no zip code, noted in their place among the answers.
  std::size_t next = 0;
  const auto note_no_zips = [&](std::size_t end) {
    for (; next < end; ++next) {
      if (!forms_of[next].empty()) continue;
      output.note(quoted_input(zips[next]) + ": not a zip code");
      status = kNotFound;
    }
  };
  const auto overdue = files.look_up_zips(forms_of, session.today(), on,
                                          [&](std::size_t i, const rates::ZipAnswer& answer) {
                                            note_no_zips(i);
                                            next = i + 1;
                                            write_answer(output, answer, on);
                                            if (!answer.rate) status = kNotFound;
                                          });
  note_no_zips(zips.size());
  for (const auto& change : overdue) output.note(rates::overdue_note(change));
  reading.roll_back();
  return status;
}

CommandRun define(CLI::App& command) {
  auto zips = std::make_shared<std::vector<std::string>>();
  auto on = std::make_shared<std::string>();
  command.add_option("ZIP", *zips,
                     "zip codes: 12345, 12345-6789, 123456789 or '12345 6789'; without any, "
                     "one a line from standard input");
  command
      .add_option("--on", *on,
                  "the rate in force at the end of that day: from the journal before the last "
                  "change applied, with the pending changes due by then after it")
      ->option_text("YYYY-MM-DD")
      ->check(kDate);
  return [zips, on](Session& session) {
    std::optional<rates::Date> day;
    if (!on->empty()) day = rates::parse_date(*on);
    return run_lookup(session, *zips, day);
  };
}

}  // namespace

extern const CommandEntry kLookupCommand = {
    "lookup", "each zip code's locations, rate and last change (status 1 when one has no rate)",
    define};

}  // namespace kav::kavrate
