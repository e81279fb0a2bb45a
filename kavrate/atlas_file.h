// Where the county shapes are: data/us-atlas/counties-albers-10m.json of the sources, installed
// as share/kav/us-atlas/ beside the program's bin/.
#pragma once

#include <string>

namespace kav::kavrate {

// The file given, or else the installed one beside the program, or else the one of the
// source tree the program was built from; a Failure when none of them is there.
std::string atlas_file(const std::string& given);

}  // namespace kav::kavrate
