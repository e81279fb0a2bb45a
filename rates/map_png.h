// An SVG document rendered to a PNG picture by librsvg onto a Cairo image, in memory: the
// picture is as many pixels as the document's width and height say.
#pragma once

#include <string>
#include <string_view>

namespace kav::rates {

// The PNG file's bytes; a Failure with librsvg's or Cairo's reason when it cannot be made.
std::string png_of_svg(std::string_view svg);

}  // namespace kav::rates
