// Right-to-left faces: the code pages of Hebrew and Arabic fonts, and runs
// shaped by HarfBuzz (Arabic contextual forms and ligatures, Hebrew points
// placed on their letters, display order).
#include "platform/constants.h"
#include "platform/font.h"

#include "fontdata.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace plat {

namespace fontshaping_detail {

// The code point of each byte of a code page; 0 where it defines none.
const std::array<uint32_t, 256>& TableOfCodePage(int cp) {
  // Tables are built on first request and kept. Map nodes do not move, so a returned reference
  // stays valid when other pages are added.
  static std::map<int, std::array<uint32_t, 256>> tables;
  auto it = tables.find(cp);
  if (it == tables.end()) {
    std::array<uint32_t, 256> t{};
    const std::string name = "CP" + std::to_string(cp);
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      // ASCII maps to itself; a higher byte is converted alone, and a failed conversion leaves its
      // entry 0.
      if (b < 0x80) t[size_t(b)] = uint32_t(b);
      else if (convertText(name, "UTF-8", std::string(1, char(b)), utf8)) t[size_t(b)] = FirstCodePoint(utf8);
    }
    it = tables.emplace(cp, t).first;
  }
  return it->second;
}

// One HarfBuzz face per font file and index, for the process.
hb_face_t* FaceOf(const std::string& file, int index) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)>> faces;
  const auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it == faces.end()) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    hb_face_t* face = blob ? hb_face_create(blob, unsigned(index)) : nullptr;
    // The face holds its own reference to the blob, so the local one can go.
    if (blob) hb_blob_destroy(blob);
    // A null face is stored too, so a file that failed to open is not tried again.
    it = faces.emplace(key, std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)>(face, hb_face_destroy)).first;
  }
  // The map keeps ownership; callers must not destroy the face.
  return it->second.get();
}

}  // namespace fontshaping_detail

using namespace fontshaping_detail;

const std::array<uint32_t, 256>& codeTableOf(const Font::Data& d) {
  if (d.lf.charSet == HEBREW_CHARSET) return TableOfCodePage(1255);
  if (d.lf.charSet == ARABIC_CHARSET) return TableOfCodePage(1256);
  return codePageTable();
}

bool Font::rightToLeft() const {
  return d_ && !d_->symbol && (d_->lf.charSet == HEBREW_CHARSET || d_->lf.charSet == ARABIC_CHARSET);
}

std::vector<ShapedGlyph> Font::shape(std::string_view bytes) const {
  std::vector<ShapedGlyph> out;
  if (!d_ || !d_->face || bytes.empty()) return out;
  // The low 16 bits of FreeType's face_index select the face; the higher bits select a variation
  // instance.
  hb_face_t* face = FaceOf(d_->file, int(d_->face->face_index & 0xFFFF));
  if (!face) return out;
  hb_font_t* font = hb_font_create(face);  // scale: font units
  const double upem = d_->face->units_per_EM ? d_->face->units_per_EM : 2048.0;
  if (d_->obliqueX) hb_font_set_synthetic_slant(font, 0.2f);
  hb_buffer_t* buffer = hb_buffer_create();
  const auto& table = codeTableOf(*d_);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Symbol fonts are addressed in the private use area: byte 0x41 becomes U+F041.
    uint32_t code = d_->symbol ? (0xF000u | b) : table[b];
    // An undefined byte becomes the replacement character; a real zero byte stays 0.
    if (code == 0 && b != 0) code = 0xFFFD;
    // The byte's index is its cluster value, which ties each shaped glyph back to the input.
    hb_buffer_add(buffer, code, unsigned(i));
  }
  hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
  if (d_->lf.charSet == HEBREW_CHARSET && !d_->symbol) {
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_HEBREW);
    hb_buffer_set_language(buffer, hb_language_from_string("he", -1));
  } else if (d_->lf.charSet == ARABIC_CHARSET && !d_->symbol) {
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buffer, hb_language_from_string("ar", -1));
  } else {
    // The guess fills in script and language but may also pick right to left, so the direction is
    // set after it.
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  }
  // Shaping rewrites the buffer in place: codepoint now holds a glyph index, and right-to-left
  // runs come out in display order.
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  // With emPxX 16 and upem 2048, an advance of 1024 units becomes 8 pixels.
  const double sx = d_->emPxX / upem, sy = d_->emPx / upem;
  out.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance * sx, pos[i].x_offset * sx,
                   pos[i].y_offset * sy});
  // info and pos point into the buffer, so it is released only after the copy.
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  return out;
}

int32_t Font::shapedWidth(std::string_view bytes) const {
  double width = 0;
  for (const ShapedGlyph& g : shape(bytes)) width += g.advance;
  // Rounding once, on the sum, keeps fractions: three advances of 5.4 give 16, not 15.
  return int32_t(std::lround(width));
}

}  // namespace plat
