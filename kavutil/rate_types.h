// What a rate-change dialog hands to the update pass: the target and the change.
#pragma once

#include <string>

namespace kavutil {

// The four kinds of global change, by rate-change menu key "1" to "4".
enum class TargetKind { WholeState, CityInState, CountyInState, CountyAtRate };

struct RateTarget {
  TargetKind kind = TargetKind::WholeState;
  std::string state;        // the reply to the state prompt, never empty
  std::string place;        // city or county name; empty for WholeState
  float existing_rate = 0;  // CountyAtRate only
};

// How the new rate follows from the old one.
enum class RateOperator { None, Plus, Minus };

struct RateChange {
  RateOperator op = RateOperator::None;
  std::string magnitude_text;  // the reply without its leading sign, possibly empty
};

}  // namespace kavutil
