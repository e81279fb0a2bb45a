// Included first by every console header, on purpose without an include guard: the console is
// for the programs, and each library is compiled with KAV_LAYER_<folder> defined, so a console
// header included from the ground, the store or the rates stops the build.
#if defined(KAV_LAYER_COMMON) || defined(KAV_LAYER_STORE) || defined(KAV_LAYER_RATES)
#error "common, store and rates may not include the console"
#endif
