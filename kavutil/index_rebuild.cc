#include "kavutil/operations.h"

namespace kavutil {

void index_rebuild(ProgramState&) {}

}  // namespace kavutil
