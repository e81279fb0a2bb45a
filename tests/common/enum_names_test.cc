#include "common/enum_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kav::test {
namespace {

enum class Colour { Red, Green, Blue, Unnamed };

constexpr NameTable<Colour, 3> kColours = {{
    {Colour::Red, "red"},
    {Colour::Green, "green"},
    {Colour::Blue, "blue"},
}};

TEST(EnumNames, EachValueAndItsNameBothWays) {
  for (const auto& [colour, name] : kColours) {
    EXPECT_EQ(name_of(kColours, colour), name);
    EXPECT_EQ(value_named(kColours, name), colour) << name;
  }
  EXPECT_EQ(names_of(kColours), (std::vector<std::string>{"red", "green", "blue"}));
  static_assert(name_of(kColours, Colour::Blue) == "blue");
}

TEST(EnumNames, WhatTheTableLacksIsNone) {
  EXPECT_EQ(name_of(kColours, Colour::Unnamed), "");
  for (const char* name : {"", "Red", "red ", "purple"}) EXPECT_FALSE(value_named(kColours, name));
}

}  // namespace
}  // namespace kav::test
