// librsvg and Cairo, loaded at the first map picture rather than at every start: with their
// dozens of libraries behind them, loading them was most of the start of a run that draws
// nothing. They stay Debian's shared libraries, so their security updates reach the programs.
#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace kav::rates {

// The calls a map picture makes, each the library's own function.
struct DrawingLibrary {
  decltype(&::rsvg_handle_new_from_data) handle_new_from_data;
  decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels;
  decltype(&::rsvg_handle_render_document) render_document;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_error_free) error_free;
  decltype(&::cairo_image_surface_create) image_surface_create;
  decltype(&::cairo_surface_status) surface_status;
  decltype(&::cairo_surface_write_to_png_stream) write_to_png_stream;
  decltype(&::cairo_surface_destroy) surface_destroy;
  decltype(&::cairo_create) create;
  decltype(&::cairo_status) status;
  decltype(&::cairo_destroy) destroy;
  decltype(&::cairo_status_to_string) status_to_string;
};

// Loaded once for the process and kept; a Failure naming the library or the call that is
// missing.
const DrawingLibrary& drawing_library();

}  // namespace kav::rates
