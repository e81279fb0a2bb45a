#include "store/work_unit.h"

#include "common/failure.h"

namespace kav::store {

WorkUnit::WorkUnit(TableStore& store, Kind kind) : store_(store) {
  if (kind == Kind::Reading)
    store_.begin_reading();
  else
    store_.begin_work();
}

WorkUnit::~WorkUnit() {
  if (!open_) return;
  try {
    store_.rollback_work();
  } catch (const Failure&) {
    // A destructor cannot report; the scope's own failure stands.
  }
}

void WorkUnit::commit() {
  open_ = false;
  store_.commit_work();
}

void WorkUnit::roll_back() {
  open_ = false;
  store_.rollback_work();
}

}  // namespace kav::store
