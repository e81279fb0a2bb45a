#include "rates/drawing_library.h"

#include <dlfcn.h>

#include <string>

#include "common/failure.h"

namespace kav::rates {

namespace {

// The name Debian's librsvg2-2 installs; Cairo and GLib come with it as its own dependencies,
// where a search of its handle finds their calls too.
constexpr const char* kLibrary = "librsvg-2.so.2";

template <typename Call>
void bind(void* library, const char* name, Call& call) {
  void* const symbol = dlsym(library, name);
  if (symbol == nullptr)
    throw Failure(std::string("Cannot render the map: ") + kLibrary + " lacks " + name);
  call = reinterpret_cast<Call>(symbol);
}

DrawingLibrary load() {
  // Never closed: the fonts the drawing loads stay cached in these libraries for the process.
  void* const library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    throw Failure(std::string("Cannot render the map: cannot load ") + kLibrary + ": " + dlerror());
  DrawingLibrary calls{};
  bind(library, "rsvg_handle_new_from_data", calls.handle_new_from_data);
  bind(library, "rsvg_handle_get_intrinsic_size_in_pixels", calls.intrinsic_size_in_pixels);
  bind(library, "rsvg_handle_render_document", calls.render_document);
  bind(library, "g_object_unref", calls.object_unref);
  bind(library, "g_error_free", calls.error_free);
  bind(library, "cairo_image_surface_create", calls.image_surface_create);
  bind(library, "cairo_surface_status", calls.surface_status);
  bind(library, "cairo_surface_write_to_png_stream", calls.write_to_png_stream);
  bind(library, "cairo_surface_destroy", calls.surface_destroy);
  bind(library, "cairo_create", calls.create);
  bind(library, "cairo_status", calls.status);
  bind(library, "cairo_destroy", calls.destroy);
  bind(library, "cairo_status_to_string", calls.status_to_string);
  return calls;
}

}  // namespace

const DrawingLibrary& drawing_library() {
  static const DrawingLibrary calls = load();
  return calls;
}

}  // namespace kav::rates
