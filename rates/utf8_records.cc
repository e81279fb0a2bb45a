#include "rates/utf8_records.h"

#include <optional>
#include <utility>

#include "common/ascii.h"
#include "common/cp850.h"

namespace kav::rates {

namespace {

void to_utf8(std::string& text) {
  text = cp850_to_utf8(text);
}

void to_utf8(std::optional<std::string>& text) {
  if (text) to_utf8(*text);
}

void to_cp850(std::string& text) {
  text = utf8_to_cp850(text);
}

void to_cp850(std::optional<std::string>& text) {
  if (text) to_cp850(*text);
}

constexpr auto kToUtf8 = [](auto& text) { to_utf8(text); };
constexpr auto kToCp850 = [](auto& text) { to_cp850(text); };

template <typename Turn>
void turn_header(BatchHeader& header, Turn turn) {
  turn(header.program);
  turn(header.target_kind);
  turn(header.target);
  turn(header.change);
  turn(header.note);
}

// The zip code and both rates of a row of any kind: a pass's, the journal's, an import's.
template <typename Row, typename Turn>
void turn_row(Row& row, Turn turn) {
  turn(row.zip);
  turn(row.old_rate);
  turn(row.new_rate);
}

}  // namespace

std::vector<std::string> utf8_texts(std::vector<std::string> texts) {
  for (std::string& text : texts) to_utf8(text);
  return texts;
}

std::vector<std::string> cp850_texts(std::vector<std::string> texts) {
  for (std::string& text : texts) to_cp850(text);
  return texts;
}

RateRow utf8_row(RateRow row) {
  turn_row(row, kToUtf8);
  return row;
}

Batch utf8_batch(Batch batch) {
  to_utf8(batch.login);
  turn_header(batch.header, kToUtf8);
  return batch;
}

JournalRow utf8_journal_row(JournalRow row) {
  turn_row(row, kToUtf8);
  return row;
}

std::vector<JournalRow> utf8_journal_rows(std::vector<JournalRow> rows) {
  for (JournalRow& row : rows) row = utf8_journal_row(std::move(row));
  return rows;
}

std::vector<SharedZip> utf8_shared(std::vector<SharedZip> shared) {
  for (SharedZip& zip : shared) {
    to_utf8(zip.zip);
    zip.places = utf8_texts(std::move(zip.places));
  }
  return shared;
}

std::vector<ScheduledStep> utf8_steps(std::vector<ScheduledStep> steps) {
  for (ScheduledStep& step : steps) {
    to_utf8(step.old_rate);
    to_utf8(step.new_rate);
  }
  return steps;
}

UndoPlan utf8_plan(UndoPlan plan) {
  plan.batch = utf8_batch(std::move(plan.batch));
  plan.rows = utf8_journal_rows(std::move(plan.rows));
  plan.held = utf8_texts(std::move(plan.held));
  return plan;
}

UndoPlan cp850_plan(UndoPlan plan) {
  to_cp850(plan.batch.login);
  turn_header(plan.batch.header, kToCp850);
  for (JournalRow& row : plan.rows) turn_row(row, kToCp850);
  plan.held = cp850_texts(std::move(plan.held));
  return plan;
}

void Utf8Rows::row(const RateRow& row) {
  const auto ascii = [](const std::optional<std::string>& text) {
    return !text || is_ascii(*text);
  };
  if (is_ascii(row.zip) && ascii(row.old_rate) && ascii(row.new_rate))
    shown_.row(row);
  else
    shown_.row(utf8_row(row));
}

PassScope cp850_scope(PassScope scope) {
  scope.left_out = cp850_texts(std::move(scope.left_out));
  to_cp850(scope.note);
  return scope;
}

ImportResult utf8_import(ImportResult result) {
  ImportSummary& summary = result.plan.summary;
  summary.not_in_locations = utf8_texts(std::move(summary.not_in_locations));
  summary.above_limit = utf8_texts(std::move(summary.above_limit));
  for (TwoRates& twice : summary.twice) to_utf8(twice.zip);
  for (StateShare& share : summary.review_states) to_utf8(share.state);
  for (RateMove& move : summary.review_moves) turn_row(move, kToUtf8);
  result.plan.writes.turn_each([](PlannedWrite& write) {
    turn_row(write, kToUtf8);
    to_utf8(write.state);
  });
  return result;
}

ImportOptions cp850_import(ImportOptions options) {
  to_cp850(options.file_name);
  return options;
}

ExportOptions cp850_export(ExportOptions options) {
  options.states = cp850_texts(std::move(options.states));
  return options;
}

}  // namespace kav::rates
