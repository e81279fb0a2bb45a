// What a command writes to standard output and standard error, caught while the object lives:
// the web view answers with what the command line would print.
#pragma once

#include <sstream>
#include <streambuf>
#include <string>

namespace kav::kavrate {

class OutputCapture {
 public:
  OutputCapture();
  // Gives std::cout and std::cerr their own buffers back.
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* cout_ = nullptr;
  std::streambuf* cerr_ = nullptr;
};

}  // namespace kav::kavrate
