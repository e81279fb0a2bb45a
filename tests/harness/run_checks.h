// What the repeated-run tests (crashes, breaks, races) share: their counts and seeds from the
// environment and the checks of the files a run leaves.
#pragma once

#include <map>
#include <string>

namespace kav::test {

// The number in the environment variable, or the fallback when it is unset or empty.
int env_number(const char* name, int fallback);

// The seed in the environment variable, read the way a printed seed is typed back (any value
// up to the largest unsigned), or a fresh random one when it is unset or empty.
unsigned env_seed(const char* name);

// A generator's build file (KAV.DBZ.new or a side file of it) is in the directory.
bool build_files_left(const std::string& directory);

// Every tax row of the directory's TAX.DBZ by its row id: zip code and rate.
std::map<std::string, std::string> tax_rows(const std::string& directory);

}  // namespace kav::test
