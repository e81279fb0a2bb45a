// A source that includes a store header, as no program source may: the check of the programs'
// includes must find it.
#include "store/table_store.h"
