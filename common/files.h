// Files named without a directory, in the current directory, exactly as written.
#pragma once

#include <string>

namespace kav {

// A regular file of that name exists (a symbolic link to one counts; a directory does not).
bool file_exists(const std::string& name);

// As file_exists, and the user may execute it.
bool executable_exists(const std::string& name);

// Deletes the file: Failure "File not found" when there is none, "Path/File access error"
// when it may not be deleted.
void delete_file(const std::string& name);

}  // namespace kav
