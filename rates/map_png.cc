#include "rates/map_png.h"

#include <cmath>
#include <memory>

#include "common/failure.h"
#include "rates/drawing_library.h"

namespace kav::rates {

namespace {

struct HandleFree {
  void operator()(RsvgHandle* handle) const { drawing_library().object_unref(handle); }
};
struct ErrorFree {
  void operator()(GError* error) const { drawing_library().error_free(error); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { drawing_library().surface_destroy(surface); }
};
struct ContextFree {
  void operator()(cairo_t* context) const { drawing_library().destroy(context); }
};

[[noreturn]] void fail(const char* what, GError* error) {
  const std::unique_ptr<GError, ErrorFree> owned(error);
  throw Failure(std::string("Cannot render the map: ") + what +
                (owned ? std::string(": ") + owned->message : std::string()));
}

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("Cannot render the map: ") + what + ": " +
                  drawing_library().status_to_string(status));
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The fonts that drawing the text loads stay cached for the process (Pango's font map, Cairo's
// and fontconfig's caches), as those libraries mean them to: letting them go by hand while a
// cache entry lives aborts in Cairo's own check. The sanitizer build's leak check is told of
// them (tests/leak_suppressions.txt).
std::string png_of_svg(std::string_view svg) {
  const DrawingLibrary& draw = drawing_library();
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, HandleFree> handle(
      draw.handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (!handle) fail("the SVG document", error);
  gdouble width = 0, height = 0;
  if (!draw.intrinsic_size_in_pixels(handle.get(), &width, &height))
    fail("the SVG document has no size in pixels", nullptr);
  const std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      draw.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                static_cast<int>(std::ceil(height))));
  check(draw.surface_status(surface.get()), "the picture");
  {
    const std::unique_ptr<cairo_t, ContextFree> context(draw.create(surface.get()));
    const RsvgRectangle viewport{0, 0, width, height};
    if (!draw.render_document(handle.get(), context.get(), &viewport, &error))
      fail("drawing", error);
    check(draw.status(context.get()), "drawing");
  }
  std::string png;
  check(draw.write_to_png_stream(surface.get(), append_bytes, &png), "the PNG file");
  return png;
}

}  // namespace kav::rates
