/*
 * Turns a toolbar layout into little-endian bytes and parses such bytes back. The writing
 * functions only append to a caller's vector, and must be called in file order: header, template
 * record, then one item per control. They pad by the size of that vector, so it must hold nothing
 * before the layout. Reading goes the other way through a bounded cursor: ReadToolBarLayout
 * decides whether a header is present, fills it from fixed offsets, and hands the rest to
 * ReadTemplate, which gives up at the first field that does not fit. Text passes through UTF-8 in
 * both directions, between the code page and UTF-16.
 */
#include "panel-library/ToolBarLayout.h"

#include <algorithm>
#include <cstring>

#include "platform/base.h"

namespace iw {

namespace {

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// The casts keep the bit pattern of negative coordinates: -1 is stored as FF FF FF FF, and the
// int32_t cast on reading gives -1 again.
void PutRect(std::vector<uint8_t>& out, const plat::Rect& r) {
    Put32(out, uint32_t(r.left));
    Put32(out, uint32_t(r.top));
    Put32(out, uint32_t(r.right));
    Put32(out, uint32_t(r.bottom));
}
// Pads by the size of the whole vector, so the boundary is counted from the first byte of out: 50
// bytes grow to 52, while 52 stay as they are.
void Align4(std::vector<uint8_t>& out) {
    while (out.size() % 4)
        out.push_back(0);
}

// Code-page text as UTF-16 units, at most max of them (a surrogate pair is
// never split).
std::vector<uint16_t> ToUnits(const std::string& text, size_t max) {
    const std::string utf8 = plat::toUtf8(text);
    std::vector<uint16_t> units;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = uint8_t(utf8[i]);
        // Stays U+FFFD with a length of one byte when no branch below matches, so a stray or
        // truncated sequence still moves i forward and the loop ends.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b >> 5) == 6 && i + 1 < utf8.size()) {
            cp = (b & 0x1Fu) << 6 | (uint8_t(utf8[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((b >> 4) == 14 && i + 2 < utf8.size()) {
            cp = (b & 0x0Fu) << 12 | (uint8_t(utf8[i + 1]) & 0x3Fu) << 6 | (uint8_t(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((b >> 3) == 30 && i + 3 < utf8.size()) {
            cp = (b & 0x07u) << 18 | (uint8_t(utf8[i + 1]) & 0x3Fu) << 12 | (uint8_t(utf8[i + 2]) & 0x3Fu) << 6 |
                 (uint8_t(utf8[i + 3]) & 0x3Fu);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            // The limit is tested before either half is stored. With max 255 and 254 units already
            // there, a pair is dropped and the text ends at 254.
            if (units.size() + 2 > max)
                break;
            // For example U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower
            // ten bits 0x200 give DE00.
            cp -= 0x10000;
            units.push_back(uint16_t(0xD800 + (cp >> 10)));
            units.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            if (units.size() + 1 > max)
                break;
            // A zero inside the text would end the stored string early.
            units.push_back(cp == 0 ? uint16_t(0xFFFD) : uint16_t(cp));
        }
    }
    return units;
}

// The terminator comes on top of max, so a text limited to 255 units takes up to 256 units, or 512
// bytes.
void PutString(std::vector<uint8_t>& out, const std::string& text, size_t max) {
    for (uint16_t u : ToUnits(text, max))
        Put16(out, u);
    Put16(out, 0);
}

// Expects a code point that is not a surrogate; Reader::String replaces unpaired ones before
// calling. Example: 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
}

// A bounded cursor over the bytes: every read checks the end first.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Pos() const { return pos_; }
    // Cannot wrap below zero, because Seek, Skip and the integer reads all keep pos_ at or below
    // size_. The end checks rely on this too: they compare against size_ - pos_ rather than adding
    // to pos_, which could overflow.
    size_t Remaining() const { return size_ - pos_; }
    bool Seek(size_t pos) {
        if (pos > size_)
            return false;
        pos_ = pos;
        return true;
    }
    bool U16(uint16_t* v) {
        if (size_ - pos_ < 2)
            return false;
        *v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (size_ - pos_ < 4)
            return false;
        *v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
             uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool I16(int16_t* v) {
        uint16_t u;
        if (!U16(&u))
            return false;
        *v = int16_t(u);
        return true;
    }
    bool Skip(size_t n) {
        if (size_ - pos_ < n)
            return false;
        pos_ += n;
        return true;
    }
    // A UTF-16LE string up to and with its terminator, as code-page text.
    bool String(std::string* out) {
        // Collected locally, so *out is left alone when the data ends before a terminator, though
        // the cursor has then moved.
        std::string utf8;
        for (;;) {
            uint16_t u;
            if (!U16(&u))
                return false;
            if (u == 0)
                break;
            uint32_t cp = u;
            if (u >= 0xD800 && u < 0xDC00) {
                uint16_t low = 0;
                const size_t at = pos_;
                if (U16(&low) && low >= 0xDC00 && low < 0xE000) {
                    cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    // The unit after an unpaired high surrogate is read again on its own. It may
                    // be an ordinary character or the terminator, and swallowing the terminator
                    // would run this string into the next field.
                    pos_ = at;
                    cp = 0xFFFD;
                }
            } else if (u >= 0xDC00 && u < 0xE000) {
                cp = 0xFFFD;
            }
            AppendUtf8(utf8, cp);
        }
        *out = plat::fromUtf8(utf8);
        return true;
    }
    // A menu, class or title field: 0x0000 none, 0xFFFF and a 16-bit
    // ordinal, else a string.
    bool NameOrOrdinal(std::string* text, uint16_t* ordinal) {
        uint16_t first;
        const size_t at = pos_;
        if (!U16(&first))
            return false;
        *ordinal = 0;
        text->clear();
        if (first == 0)
            return true;
        if (first == 0xFFFF)
            return U16(ordinal);
        // The unit just read is the first character of the string, so it has to be read again as
        // part of it.
        pos_ = at;
        return String(text);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The predefined classes a template may name by ordinal.
std::string OrdinalClass(uint16_t ordinal) {
    // An ordinal outside this list yields an empty name, which ReadTemplate treats as a reason to
    // refuse the whole template.
    switch (ordinal) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return {};
    }
}

// Starts at the cursor's position, with base as the offset of the template's first byte. Fields
// are stored as they are read, so *t may be partly filled when the result is false.
bool ReadTemplate(Reader& in, size_t base, plat::DlgTemplate* t) {
    uint32_t style = 0, exStyle = 0;
    uint16_t count = 0;
    int16_t x, y, cx, cy;
    if (!in.U32(&style) || !in.U32(&exStyle) || !in.U16(&count) || !in.I16(&x) || !in.I16(&y) || !in.I16(&cx) ||
        !in.I16(&cy))
        return false;
    // DLGTEMPLATEEX begins with version 1 and signature 0xFFFF: not a layout.
    if ((style & 0xFFFFu) == 1 && (style >> 16) == 0xFFFFu)
        return false;
    t->style = style;
    t->exStyle = exStyle;
    // The file holds x, y, width and height, the result holds edges: x 10 with cx 50 gives left 10
    // and right 60. The sums are made in int, so two 16-bit values cannot overflow.
    t->dlu = {x, y, x + cx, y + cy};
    std::string menu;
    uint16_t ordinal = 0;
    // The menu is read only to move past it, and an ordinal given for the menu or the dialog class
    // is dropped.
    if (!in.NameOrOrdinal(&menu, &ordinal) || !in.NameOrOrdinal(&t->cls, &ordinal) || !in.String(&t->title))
        return false;
    // The point size and face name are present only with this style bit. Testing it wrongly would
    // shift every later field.
    if (style & kDsSetFont) {
        uint16_t pt;
        if (!in.U16(&pt) || !in.String(&t->font))
            return false;
        t->pt = pt;
    }
    // A count the remaining bytes cannot hold is refused before anything
    // is reserved (an item takes at least 24 bytes: 18 fixed, a class, a
    // text and the creation-data word).
    if (size_t(count) * 24 > in.Remaining() + 3)
        return false;
    t->items.clear();
    t->items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Items are aligned relative to the template's start, not to the address of the data. At
        // rel 50 two bytes are skipped, at rel 52 none, hence the outer % 4.
        const size_t rel = in.Pos() - base;
        if (!in.Skip((4 - rel % 4) % 4))
            return false;
        plat::DlgItem item;
        uint16_t id = 0, extra = 0;
        if (!in.U32(&item.style) || !in.U32(&item.exStyle) || !in.I16(&x) || !in.I16(&y) || !in.I16(&cx) ||
            !in.I16(&cy) || !in.U16(&id))
            return false;
        item.dlu = {x, y, x + cx, y + cy};
        item.id = id;
        uint16_t clsOrdinal = 0, textOrdinal = 0;
        if (!in.NameOrOrdinal(&item.cls, &clsOrdinal) || !in.NameOrOrdinal(&item.text, &textOrdinal))
            return false;
        // An ordinal class leaves item.cls empty, so the name is filled in here. An item with
        // neither a name nor a known ordinal is refused; a text ordinal is accepted but leaves the
        // text empty.
        if (clsOrdinal) {
            item.cls = OrdinalClass(clsOrdinal);
            if (item.cls.empty())
                return false;
        }
        if (item.cls.empty())
            return false;
        // The creation data: its 16-bit size, then that many bytes.
        if (!in.U16(&extra) || !in.Skip(extra))
            return false;
        t->items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

// Five 32-bit fields and eight single bytes fill offsets 0 to 27, and the face name starts at 28.
// DecodeLogFont reads by these same offsets, so the order here must match it.
void EncodeLogFont(const plat::LogFont& f, uint8_t out[kLogFontBytes]) {
    std::vector<uint8_t> b;
    b.reserve(kLogFontBytes);
    Put32(b, uint32_t(f.height));
    Put32(b, uint32_t(f.width));
    Put32(b, uint32_t(f.escapement));
    Put32(b, uint32_t(f.orientation));
    Put32(b, uint32_t(f.weight));
    for (uint8_t v : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality,
                      f.pitchAndFamily})
        b.push_back(v);
    const size_t face = std::min(f.faceName.size(), plat::kMaxFaceNameBytes);
    b.insert(b.end(), f.faceName.begin(), f.faceName.begin() + ptrdiff_t(face));
    // Zero-fills the rest of the name field, which also terminates the face name.
    b.resize(kLogFontBytes, 0);
    std::memcpy(out, b.data(), kLogFontBytes);
}

plat::LogFont DecodeLogFont(const uint8_t in[kLogFontBytes]) {
    auto i32 = [in](size_t at) {
        return int32_t(uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
                       uint32_t(in[at + 3]) << 24);
    };
    plat::LogFont f;
    f.height = i32(0);
    f.width = i32(4);
    f.escapement = i32(8);
    f.orientation = i32(12);
    f.weight = i32(16);
    f.italic = in[20];
    f.underline = in[21];
    f.strikeOut = in[22];
    f.charSet = in[23];
    f.outPrecision = in[24];
    f.clipPrecision = in[25];
    f.quality = in[26];
    f.pitchAndFamily = in[27];
    // The face name ends at its first zero, at the latest after 31 bytes.
    size_t n = 0;
    while (n < plat::kMaxFaceNameBytes && in[28 + n] != 0)
        ++n;
    f.faceName.assign(reinterpret_cast<const char*>(in + 28), n);
    return f;
}

// Writes 4 + 4 + 4 + 16 + 16 + 60 = 104 bytes, which must stay equal to kLayoutHeaderSize because
// the reader looks for the template there.
void AppendLayoutHeader(std::vector<uint8_t>& out, const ToolBarLayoutHeader& h) {
    Put32(out, kLayoutMagic);
    Put32(out, kLayoutHeaderSize);
    Put32(out, uint32_t(h.side));
    PutRect(out, h.floating);
    PutRect(out, h.side == 0 ? plat::Rect{} : h.docked);
    // Without a font these bytes stay zero, which is how the reader recognises that there is none.
    uint8_t font[kLogFontBytes] = {};
    if (h.hasFont)
        EncodeLogFont(h.font, font);
    out.insert(out.end(), font, font + kLogFontBytes);
}

// count must equal the number of AppendLayoutItem calls that follow, since the reader parses
// exactly that many items.
void AppendLayoutTemplate(std::vector<uint8_t>& out, const ToolBarLayoutTemplate& t, uint16_t count) {
    Put32(out, kLayoutTemplateStyle);
    Put32(out, t.exStyle);
    Put16(out, count);
    for (int16_t v : {t.x, t.y, t.cx, t.cy})
        Put16(out, uint16_t(v));
    Put16(out, 0);  // no menu
    Put16(out, 0);  // no class
    PutString(out, t.title, kMaxLayoutTitleUnits);
    Align4(out);
}

void AppendLayoutItem(std::vector<uint8_t>& out, const ToolBarLayoutItem& item) {
    Align4(out);
    Put32(out, item.style);
    Put32(out, item.exStyle);
    for (int16_t v : {item.x, item.y, item.cx, item.cy})
        Put16(out, uint16_t(v));
    Put16(out, item.id);
    PutString(out, item.cls, kMaxLayoutTextUnits);
    PutString(out, item.text, kMaxLayoutTextUnits);
    // One zero byte, then fill: together the creation-data size word (0).
    out.push_back(0);
    Align4(out);
}

bool ReadToolBarLayout(const uint8_t* data, size_t size, ToolBarLayout* out) {
    if (!data || !out || size > kMaxLayoutFileBytes)
        return false;
    Reader in(data, size);
    *out = ToolBarLayout{};
    uint32_t magic = 0, headerSize = 0;
    size_t base = 0;
    // Both words must match. A file too short to hold them also falls through as a template
    // without a header, and ReadTemplate then fails on it.
    if (in.U32(&magic) && in.U32(&headerSize) && magic == kLayoutMagic && headerSize == kLayoutHeaderSize) {
        // The fixed offsets below index data directly, past the cursor's checks, so the full 104
        // bytes have to be there first.
        if (size < kLayoutHeaderSize)
            return false;
        out->hasHeader = true;
        auto i32 = [data](size_t at) {
            return int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                           uint32_t(data[at + 3]) << 24);
        };
        ToolBarLayoutHeader& h = out->header;
        h.side = i32(8);
        h.floating = {i32(12), i32(16), i32(20), i32(24)};
        h.docked = {i32(28), i32(32), i32(36), i32(40)};
        const uint8_t* font = data + 44;
        h.hasFont = std::any_of(font, font + kLogFontBytes, [](uint8_t b) { return b != 0; });
        if (h.hasFont)
            h.font = DecodeLogFont(font);
        base = kLayoutHeaderSize;
    }
    // Needed in both cases: the cursor may already be past the two words just tested, which in a
    // file without a header belong to the template.
    if (!in.Seek(base))
        return false;
    return ReadTemplate(in, base, &out->tmpl);
}

std::string ToolBarLayoutPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    // The name is converted to UTF-8 before the length is measured, so the limit counts bytes, not
    // characters: a path of 259 bytes passes, one of 260 does not. The folder is used exactly as
    // given.
    std::string path = folder + plat::toUtf8(name) + ".set";
    if (path.size() + 1 > kMaxLayoutPathBytes)
        return {};
    return path;
}

}  // namespace iw
