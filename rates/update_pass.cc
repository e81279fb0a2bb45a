#include "rates/update_pass.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/fixed_text.h"
#include "common/text_order.h"
#include "rates/journaled_unit.h"
#include "rates/pass_tax_rates.h"
#include "rates/rate_tables.h"
#include "rates/target_match.h"
#include "rates/target_words.h"
#include "rates/tax_record.h"
#include "store/work_unit.h"

namespace kav::rates {

namespace {

// The records a pass writes by one set of statements, between two safe points.
constexpr std::size_t kRunRecords = 1024;

bool by_county(TargetKind kind) {
  return kind == TargetKind::CountyInState || kind == TargetKind::CountyAtRate;
}

// The walk both the pass and its preview make, inside an open unit of work. `writer` is null
// for a preview, which writes nothing.
PassResult walk_target(store::TableStore& store, const RateTarget& target, const RateChange& change,
                       float magnitude, const LeftOut& left_out, PassProgress& progress,
                       BatchWriter* writer) {
  PassResult result;
  const bool at_rate = target.kind == TargetKind::CountyAtRate;
  const auto new_rate = [&](TaxRecord& record) {
    store_rate(record, apply_change(stored_rate(record), magnitude, change.op));
  };
  // A pass that writes, and counts every record it meets, finds and changes each tax record in
  // one step.
  PassTaxRates tax_rates(
      store, writer != nullptr && !at_rate ? std::function<void(TaxRecord&)>(new_rate) : nullptr);
  auto tax = blank_record<TaxRecord>();
  // Writes a zip code's record and journal row, counted already unless `at_rate`; `settled`,
  // when the zip code was written in a set: its rates, or none without a tax record.
  const auto write_zip = [&](const std::string& zip, const std::optional<ChangedRate>* settled) {
    RateRow row{zip, std::nullopt, std::nullopt};
    std::optional<ChangedRate> changed;
    if (settled != nullptr) {
      changed = *settled;
    } else if (tax_rates.changes_in_one_step()) {
      changed = tax_rates.change(zip);
      if (changed)
        writer->add_written_row(zip, changed->old_rate, changed->new_rate,
                                [&] { tax_rates.undo_change(); });
    }
    if (changed) {
      row.old_rate = std::move(changed->old_rate);
      row.new_rate = std::move(changed->new_rate);
    } else {
      // Without a tax record when the one step found none.
      const bool found = !tax_rates.changes_in_one_step() && tax_rates.find(zip, tax);
      if (!found) tax = blank_record<TaxRecord>();
      if (at_rate) {
        if (stored_rate(tax) != target.existing_rate) return;
        progress.counted(++result.count);
      }
      if (found) row.old_rate = rate_text_of(tax);
      put_text(tax.zip_code, zip);
      new_rate(tax);
      row.new_rate = rate_text_of(tax);
      if (!found) ++result.added;
      if (writer != nullptr)
        writer->add_row(row.zip, row.old_rate, row.new_rate, [&] { tax_rates.write(tax, found); });
    }
    progress.row(row);
  };

  // A pass that changes in one step takes its zip codes on in the walk and writes them after
  // it (or at the safe point where it ends): their records read by one statement, then written
  // in the zip codes' order a run at a time, each run's records and journal rows by a few
  // statements, its records counted and reported as written, with a safe point between runs. A run
  // whose set failed, taken back whole, is written a record at a time, so a pass that outlives the
  // failure keeps exactly the records before the one that failed. Records new to the table
  // come last, in the walk's order.
  std::vector<std::string> taken;
  std::vector<FoundRate> found;
  std::vector<RateRow> rows;
  const auto write_taken = [&](bool with_safe_points) {
    if (taken.empty()) return;
    tax_rates.read_changes(taken, found);
    std::vector<bool> has_record(taken.size(), false);
    for (const FoundRate& rate : found) has_record[rate.place] = true;
    // A record whose new rate cannot be worked out ends the pass where the walk met it: the
    // zip codes taken on before it are written, it is counted, and its failure goes on.
    std::size_t end = taken.size();
    std::exception_ptr failure;
    for (const FoundRate& rate : found) {
      if (rate.place >= end) continue;
      if (std::exception_ptr failed = tax_rates.failure_read(rate)) {
        end = rate.place;
        failure = std::move(failed);
      }
    }
    if (failure) {
      std::erase_if(found, [&](const FoundRate& rate) { return rate.place >= end; });
    }
    bool written = false;
    const auto between = [&] {
      if (with_safe_points && written) progress.safe_point();
      written = true;
    };
    rows.reserve(std::min(kRunRecords, found.size()));
    for (std::size_t first = 0; first < found.size(); first += kRunRecords) {
      between();
      const std::span<const FoundRate> run(found.data() + first,
                                           std::min(kRunRecords, found.size() - first));
      rows.clear();
      for (const FoundRate& rate : run)
        rows.push_back({taken[rate.place], tax_rates.rates_read(rate).old_rate,
                        tax_rates.rates_read(rate).new_rate});
      const bool in_set = writer->add_rows(rows, [&] { tax_rates.write_changes(run); });
      for (const RateRow& row : rows) {
        progress.counted(++result.count);
        if (in_set) {
          progress.row(row);
        } else {
          write_zip(row.zip, nullptr);
        }
      }
    }
    const std::optional<ChangedRate> none;
    for (std::size_t at = 0; at < end; ++at) {
      if (has_record[at]) continue;
      between();
      progress.counted(++result.count);
      write_zip(taken[at], &none);
    }
    taken.clear();
    if (failure) {
      progress.counted(++result.count);
      std::rethrow_exception(failure);
    }
  };
  const auto take_on = [&](std::string zip) {
    if (tax_rates.changes_in_one_step()) {
      taken.push_back(std::move(zip));
      return;
    }
    if (!at_rate) progress.counted(++result.count);
    write_zip(zip, nullptr);
  };
  // A pass ended at a safe point of the walk writes the zip codes taken on before it.
  const auto safe_point = [&] {
    try {
      progress.safe_point();
    } catch (...) {
      write_taken(false);
      throw;
    }
  };

  // A zip codes target names its zip codes, each met once, whether or not the location table
  // knows it: the states' boundaries reach zip codes of their own.
  if (target.kind == TargetKind::ZipCodes) {
    for (const std::string& zip : target.zips) {
      safe_point();
      if (std::binary_search(left_out.begin(), left_out.end(), zip)) continue;
      ++result.locations;
      take_on(zip);
    }
    write_taken(true);
    return result;
  }

  const HeldTarget held(target);
  std::vector<std::string> keys;
  if (by_county(target.kind)) {
    use_index(store, kLocationTable, "County");
    keys = {held.place, held.state};
  } else {
    use_index(store, kLocationTable, "State");
    keys = {held.state};
    if (target.kind == TargetKind::CityInState) keys.push_back(held.place);
  }

  // The target's location records by one search: the pass writes only the tax table.
  std::string locations;
  store.read_key(kLocationTable, keys, locations);
  // A zip code standing in several location records of the target changes only once, so an
  // increase is not applied twice to one tax record: met again when its form in the text order
  // is.
  std::unordered_set<std::string> met;
  auto location = blank_record<LocationRecord>();
  for (std::size_t at = 0; at + sizeof location <= locations.size(); at += sizeof location) {
    safe_point();
    std::memcpy(record_bytes(location).data(), locations.data() + at, sizeof location);
    if (!in_target(location, held)) break;
    ++result.locations;
    std::string zip(trim_right(text_of(location.zip_code)));
    std::string form = text_order_form(zip);
    if (met.contains(form)) continue;
    if (std::binary_search(left_out.begin(), left_out.end(), zip)) continue;
    met.insert(std::move(form));
    take_on(std::move(zip));
  }
  // What the walk held is given back for the writes to take.
  met.clear();
  locations.clear();
  locations.shrink_to_fit();
  write_taken(true);
  return result;
}

// The pass in a unit of work with its batch; with `first`, the batch is written before the
// walk and `first` runs then.
PassResult journaled_pass(store::TableStore& store, const RateTarget& target,
                          const RateChange& change, BatchHeader header, const PassScope& scope,
                          const std::function<void(std::int64_t batch)>& first,
                          PassProgress& progress) {
  header.note = scope.note;
  // Read before anything is written, so a magnitude out of range changes nothing.
  const float magnitude = change_magnitude(change);
  PassResult result;
  result.batch = journaled_unit(
      store, kTaxTable, header,
      [&](BatchWriter& writer) {
        if (first) {
          writer.open();
          first(writer.id());
        }
        const PassResult walked =
            walk_target(store, target, change, magnitude, scope.left_out, progress, &writer);
        result.count = walked.count;
        result.added = walked.added;
        result.locations = walked.locations;
      },
      scope.interrupted);
  return result;
}

}  // namespace

PassResult update_pass(store::TableStore& store, const RateTarget& target, const RateChange& change,
                       std::string_view program, PassProgress& progress, const PassScope& scope) {
  return journaled_pass(store, target, change, pass_header(program, target, change), scope, {},
                        progress);
}

PassResult scheduled_pass(store::TableStore& store, const RateTarget& target,
                          const RateChange& change, std::string_view program, Date in_force,
                          const std::function<void(std::int64_t batch)>& first,
                          PassProgress& progress, const PassScope& scope) {
  BatchHeader header = pass_header(program, target, change);
  header.in_force = in_force;
  return journaled_pass(store, target, change, header, scope, first, progress);
}

PassResult preview_pass(store::TableStore& store, const RateTarget& target,
                        const RateChange& change, PassProgress& progress, const LeftOut& left_out) {
  const float magnitude = change_magnitude(change);
  // Nothing is written: the unit is undone at the end, or with the walk's own failure.
  store::WorkUnit unit(store);
  const PassResult result =
      walk_target(store, target, change, magnitude, left_out, progress, nullptr);
  unit.roll_back();
  return result;
}

}  // namespace kav::rates
