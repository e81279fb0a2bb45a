// The exception that ends a test body after a harness helper has failed the test.
#pragma once

#include <stdexcept>

namespace kav::test {

// Thrown after a helper has failed the test, so that the test body stops there.
class TestStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kav::test
