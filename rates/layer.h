// Included first by every rates header, on purpose without an include guard: each library is
// compiled with KAV_LAYER_<folder> defined, so a rates header included from the ground, the
// store or the console stops the build.
#if defined(KAV_LAYER_COMMON) || defined(KAV_LAYER_STORE) || defined(KAV_LAYER_CONSOLE)
#error "common, store and console may not include the rates"
#endif
