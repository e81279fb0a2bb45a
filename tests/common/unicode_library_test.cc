#include "common/unicode_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "common/text_decoding.h"

namespace {

bool utf8proc_loaded() {
  void* const library = dlopen("libutf8proc.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

// utf8proc is loaded at the first text above ASCII, not at the start: text of ASCII alone is
// decoded without it, an accent after its letter is composed through it.
TEST(UnicodeLibrary, LoadedAtTheFirstTextAboveAscii) {
  ASSERT_FALSE(utf8proc_loaded());
  EXPECT_EQ(kav::decode_line("Rate 7.25, LOS ANGELES").text, "Rate 7.25, LOS ANGELES");
  EXPECT_FALSE(utf8proc_loaded());
  EXPECT_EQ(kav::decode_line("Jose\xCC\x81").text, "Jos\x82");
  EXPECT_TRUE(utf8proc_loaded());
  EXPECT_TRUE(kav::is_combining_mark(0x301));
  EXPECT_FALSE(kav::is_combining_mark('e'));
  EXPECT_EQ(&kav::unicode_library(), &kav::unicode_library());
}

}  // namespace
