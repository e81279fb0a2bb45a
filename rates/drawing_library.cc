#include "rates/drawing_library.h"

#include "common/loaded_library.h"

namespace kav::rates {

namespace {

// The name Debian's librsvg2-2 installs; Cairo and GLib come with it as its own dependencies,
// where a search of its handle finds their calls too.
constexpr const char* kLibrary = "librsvg-2.so.2";

DrawingLibrary load() {
  // Never closed: the fonts the drawing loads stay cached in these libraries for the process.
  const LoadedLibrary library(kLibrary, "Cannot render the map");
  DrawingLibrary calls{};
  library.bind("rsvg_handle_new_from_data", calls.handle_new_from_data);
  library.bind("rsvg_handle_get_intrinsic_size_in_pixels", calls.intrinsic_size_in_pixels);
  library.bind("rsvg_handle_render_document", calls.render_document);
  library.bind("g_object_unref", calls.object_unref);
  library.bind("g_error_free", calls.error_free);
  library.bind("cairo_image_surface_create", calls.image_surface_create);
  library.bind("cairo_surface_status", calls.surface_status);
  library.bind("cairo_surface_write_to_png_stream", calls.write_to_png_stream);
  library.bind("cairo_surface_destroy", calls.surface_destroy);
  library.bind("cairo_create", calls.create);
  library.bind("cairo_status", calls.status);
  library.bind("cairo_destroy", calls.destroy);
  library.bind("cairo_status_to_string", calls.status_to_string);
  return calls;
}

}  // namespace

const DrawingLibrary& drawing_library() {
  static const DrawingLibrary calls = load();
  return calls;
}

}  // namespace kav::rates
