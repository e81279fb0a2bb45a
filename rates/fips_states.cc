#include "rates/fips_states.h"

#include <array>
#include <utility>

namespace kav::rates {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 56> kStates = {{
    {1, "AL"},  {2, "AK"},  {4, "AZ"},  {5, "AR"},  {6, "CA"},  {8, "CO"},  {9, "CT"},  {10, "DE"},
    {11, "DC"}, {12, "FL"}, {13, "GA"}, {15, "HI"}, {16, "ID"}, {17, "IL"}, {18, "IN"}, {19, "IA"},
    {20, "KS"}, {21, "KY"}, {22, "LA"}, {23, "ME"}, {24, "MD"}, {25, "MA"}, {26, "MI"}, {27, "MN"},
    {28, "MS"}, {29, "MO"}, {30, "MT"}, {31, "NE"}, {32, "NV"}, {33, "NH"}, {34, "NJ"}, {35, "NM"},
    {36, "NY"}, {37, "NC"}, {38, "ND"}, {39, "OH"}, {40, "OK"}, {41, "OR"}, {42, "PA"}, {44, "RI"},
    {45, "SC"}, {46, "SD"}, {47, "TN"}, {48, "TX"}, {49, "UT"}, {50, "VT"}, {51, "VA"}, {53, "WA"},
    {54, "WV"}, {55, "WI"}, {56, "WY"}, {60, "AS"}, {66, "GU"}, {69, "MP"}, {72, "PR"}, {78, "VI"},
}};

}  // namespace

std::string_view state_of_fips(int fips) {
  for (const auto& [number, code] : kStates) {
    if (number == fips) return code;
  }
  return {};
}

}  // namespace kav::rates
