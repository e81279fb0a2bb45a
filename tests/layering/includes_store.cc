// One include of the store, compiled by the Layering checks with one library's include roots.
#include "store/table_store.h"
