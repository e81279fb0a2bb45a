// One include of the console, compiled by the Layering checks with one library's include roots.
#include "console/console.h"
