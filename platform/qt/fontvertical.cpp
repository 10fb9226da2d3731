// East-Asian vertical lines: the glyphs of Unicode characters in a face and
// the vertical forms a face offers for them (its vertical substitutions, or
// the Unicode vertical presentation forms it covers).
#include "platform/font.h"

#include "fontdata.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <utility>

namespace plat {

namespace fontshaping_detail {
hb_face_t* FaceOf(const std::string& file, int index);
}  // namespace fontshaping_detail

namespace fontvertical_detail {

// The vertical presentation form of a character that has one: the
// characters whose compatibility decomposition the forms U+FE10-FE19 and
// U+FE30-FE48 are, and the full-width forms of the same punctuation and
// brackets (double-byte character sets store brackets and marks as full-width
// characters).
constexpr std::array<std::pair<uint32_t, uint32_t>, 37> kVerticalPresentationForms{{
    {0x2013, 0xFE32}, {0x2014, 0xFE31}, {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11},
    {0x3002, 0xFE12}, {0x3008, 0xFE3F}, {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E},
    {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x3010, 0xFE3B},
    {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17}, {0x3017, 0xFE18},
    {0xFE4F, 0xFE34}, {0xFF01, 0xFE15}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF0C, 0xFE10},
    {0xFF1A, 0xFE13}, {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF3B, 0xFE47}, {0xFF3D, 0xFE48},
    {0xFF3F, 0xFE33}, {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},
    {0xFF61, 0xFE12}, {0xFF62, 0xFE41}, {0xFF63, 0xFE42}, {0xFF64, 0xFE11},
}};

uint32_t VerticalPresentationFormOf(uint32_t unicode) {
  for (const auto& [from, to] : kVerticalPresentationForms)
    if (from == unicode) return to;
  return 0;
}

// The glyph one character shapes to, left to right, with one feature on
// (tag 0: the default features only); 0 when it does not shape to one glyph.
uint32_t ShapedSingleGlyph(hb_face_t* face, uint32_t unicode, hb_tag_t feature) {
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add(buffer, unicode, 0);
  hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_feature_t on{feature, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  hb_shape(font, buffer, feature ? &on : nullptr, feature ? 1 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const uint32_t glyph = count == 1 ? info[0].codepoint : 0;
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  return glyph;
}

}  // namespace fontvertical_detail

using namespace fontvertical_detail;

uint32_t Font::glyphOfChar(uint32_t unicode) const {
  if (!d_ || !d_->face || unicode == 0) return 0;
  return FT_Get_Char_Index(d_->face, unicode);
}

uint32_t Font::verticalGlyph(uint32_t unicode) const {
  const uint32_t horizontal = glyphOfChar(unicode);
  if (horizontal == 0) return 0;
  if (hb_face_t* face = fontshaping_detail::FaceOf(d_->file, int(d_->face->face_index & 0xFFFF))) {
    const uint32_t plain = ShapedSingleGlyph(face, unicode, 0);
    for (const hb_tag_t feature : {HB_TAG('v', 'e', 'r', 't'), HB_TAG('v', 'r', 't', '2')}) {
      const uint32_t substituted = ShapedSingleGlyph(face, unicode, feature);
      if (substituted != 0 && substituted != plain) return substituted;
    }
  }
  const uint32_t form = VerticalPresentationFormOf(unicode);
  return form ? glyphOfChar(form) : 0;
}

}  // namespace plat
