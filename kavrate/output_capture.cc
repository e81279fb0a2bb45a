#include "kavrate/output_capture.h"

#include <iostream>

namespace kav::kavrate {

OutputCapture::OutputCapture()
    : cout_(std::cout.rdbuf(out_.rdbuf())), cerr_(std::cerr.rdbuf(err_.rdbuf())) {}

OutputCapture::~OutputCapture() {
  std::cout.rdbuf(cout_);
  std::cerr.rdbuf(cerr_);
  std::cout.clear();
  std::cerr.clear();
}

}  // namespace kav::kavrate
