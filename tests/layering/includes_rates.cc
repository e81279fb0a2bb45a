// One include of the rates, compiled by the Layering checks with one library's include roots.
#include "rates/rate_tables.h"
