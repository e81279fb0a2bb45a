#include "rates/utf8_records.h"

#include <optional>
#include <utility>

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

void header_to(BatchHeader& header, void (*turn)(std::string&)) {
  turn(header.program);
  turn(header.target_kind);
  turn(header.target);
  turn(header.change);
  turn(header.note);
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
  to_utf8(row.zip);
  to_utf8(row.old_rate);
  to_utf8(row.new_rate);
  return row;
}

Batch utf8_batch(Batch batch) {
  to_utf8(batch.login);
  header_to(batch.header, to_utf8);
  return batch;
}

JournalRow utf8_journal_row(JournalRow row) {
  to_utf8(row.zip);
  to_utf8(row.old_rate);
  to_utf8(row.new_rate);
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
  header_to(plan.batch.header, to_cp850);
  for (JournalRow& row : plan.rows) {
    to_cp850(row.zip);
    to_cp850(row.old_rate);
    to_cp850(row.new_rate);
  }
  plan.held = cp850_texts(std::move(plan.held));
  return plan;
}

PassScope cp850_scope(PassScope scope) {
  scope.left_out = cp850_texts(std::move(scope.left_out));
  to_cp850(scope.note);
  return scope;
}

}  // namespace kav::rates
