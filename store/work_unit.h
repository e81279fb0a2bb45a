// A unit of work held by a scope: begun when made, undone when the scope ends without a commit,
// so that no way out of a body (a failure, a break) leaves a unit open for someone else to end.
#pragma once

#include "store/table_store.h"

namespace kav::store {

class WorkUnit {
 public:
  enum class Kind { Writing, Reading };

  explicit WorkUnit(TableStore& store, Kind kind = Kind::Writing);
  // Undoes the unit unless it was committed, ignoring a failure to: the failure that ends the
  // scope is the one to report, and the unit is gone either way.
  ~WorkUnit();
  WorkUnit(const WorkUnit&) = delete;
  WorkUnit& operator=(const WorkUnit&) = delete;

  // Writes everything of the unit (TableStore::commit_work); the unit is over even when the
  // commit fails.
  void commit();
  // Undoes the unit now, reporting a failure to.
  void roll_back();

 private:
  TableStore& store_;
  bool open_ = true;
};

}  // namespace kav::store
