#include "kavutil/operations.h"

namespace kavutil {

void rate_change_menu(ProgramState&) {}

}  // namespace kavutil
