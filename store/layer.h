// Included first by every store header, on purpose without an include guard: each library is
// compiled with KAV_LAYER_<folder> defined, so a store header included from the ground or the
// console stops the build.
#if defined(KAV_LAYER_COMMON) || defined(KAV_LAYER_CONSOLE)
#error "common and console may not include the store"
#endif
