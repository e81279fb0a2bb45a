// What an update pass reports as it goes, kept apart from how it is shown: the pass calls
// these, a screen or a recorder implements them.
#pragma once

#include "rates/layer.h"

namespace kav::rates {

class PassProgress {
 public:
  virtual ~PassProgress() = default;
  // The count of tax records written so far, once for each record as it is taken on.
  virtual void counted(int count) = 0;
  // A point between records where the pass may be broken off: throws to end the pass.
  virtual void safe_point() = 0;
};

}  // namespace kav::rates
