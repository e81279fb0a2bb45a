#include "common/clock.h"

namespace kav {

Moment clock_now() {
  return std::chrono::system_clock::now();
}

}  // namespace kav
