// Names of parameterised cases as ctest and GoogleTest show them: short, readable, made of
// letters, digits and "_" only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace kav::test {

// A text as a case name: letters and digits as they are, a blank as "_", the marks a reply is
// made of by name ("+0.5" is "plus0dot5"), any other byte in hexadecimal; "empty" for none.
inline std::string case_name(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += c;
    } else if (c == ' ' || c == '_') {
      name += '_';
    } else {
      switch (c) {
        case '+':
          name += "plus";
          break;
        case '-':
          name += "minus";
          break;
        case '.':
          name += "dot";
          break;
        case ',':
          name += "comma";
          break;
        case '/':
          name += "slash";
          break;
        case '%':
          name += "percent";
          break;
        case '!':
          name += "bang";
          break;
        case '\t':
          name += "tab";
          break;
        case '\n':
          name += "lf";
          break;
        case '\r':
          name += "cr";
          break;
        default: {
          char hex[4];
          std::snprintf(hex, sizeof hex, "x%02X", byte);
          name += hex;
        }
      }
    }
  }
  return name;
}

// A number as a case name, to nine significant digits ("7.25" is "7dot25").
inline std::string case_name(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return case_name(std::string_view(text));
}

// The name generator for cases that carry a name of their own.
struct ByCaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.name);
  }
};

// The name generator for cases that are texts.
struct ByText {
  std::string operator()(const testing::TestParamInfo<std::string>& info) const {
    return case_name(info.param);
  }
  std::string operator()(const testing::TestParamInfo<const char*>& info) const {
    return case_name(info.param);
  }
};

}  // namespace kav::test
