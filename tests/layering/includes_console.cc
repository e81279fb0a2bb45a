// A source that includes a console header. Compiled as part of the rates or the store (with
// KAV_LAYER_RATES or KAV_LAYER_STORE defined) it must stop at the console's layer check;
// compiled as a program's source it builds.
#include "console/console.h"
