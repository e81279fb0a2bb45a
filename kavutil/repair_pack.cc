#include "kavutil/operations.h"

namespace kavutil {

void repair_databases(ProgramState&) {}
void pack_databases(ProgramState&) {}

}  // namespace kavutil
