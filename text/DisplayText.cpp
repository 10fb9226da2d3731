/*
 * Files a stored text element and turns it into a composed text column. FileFields handles the
 * fixed fields and has to run before FileElements, because the last index and the two offsets it
 * reads size everything that follows: style records, line records, then character bytes.
 * ResolveAfterRead does the conversion: ConvertRuns widens the bytes and lays the style runs over
 * them as tags, then the stored line records supply the leading. The column is composed once to
 * measure its lines and, where it is narrowed or turned vertical, composed again. Style records
 * are differences from the one before, so a run's format is known only by overlaying them in
 * order, which StyleAt does.
 */
#include "text/DisplayText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextEffs.h"
#include "text/content/TextTagIds.h"

namespace iw {

IW_REGISTER_CLASS(DisplayText);

namespace displaytext_detail {

// 32000 points in 16.16. FileFields treats it like 0, as a wrap width still to be worked out.
constexpr Fixed kWrapUnset = 0x7D000000;
constexpr Fixed kColumnHeight = 16000 * kFixedOne;
constexpr Fixed kGutter = 18 * kFixedOne;
constexpr Fixed kDefaultSize = 12 * kFixedOne;
constexpr char16_t kLineSeparator = 0x2028;
constexpr int32_t kChunk = 256;

// Rounds to the nearest 16.16 value, so 1.2 becomes 78643, the figure PutCharFormat uses for
// automatic leading.
Fixed ToFixed(double v) {
    return static_cast<Fixed>(std::clamp(std::lround(v * 65536.0), long{INT32_MIN}, long{INT32_MAX}));
}

double D(Fixed f) {
    return f / 65536.0;
}

// These three values are filed as object references; FileStyle files the others as longs, apart
// from the kern pair.
bool IsObjectBit(int32_t bit) {
    return bit == DisplayText::kBitFamily || bit == DisplayText::kBitColor || bit == DisplayText::kBitEffect;
}

// Overlays the values a later record changes.
void Overlay(DisplayText::Style& into, const DisplayText::Style& record) {
    // Values whose bit is clear keep what earlier records gave them. The flags of the target are
    // not updated, which is why StyleAt reports the changed bits separately.
    for (int32_t bit = 0; bit < DisplayText::kStyleBits; ++bit) {
        if (!(record.flags & (1u << bit)))
            continue;
        switch (bit) {
        case DisplayText::kBitKernPair:
            // The two halves go together: the position says which character the amount belongs to,
            // and ConvertRuns checks it before kerning.
            into.kernPosition = record.kernPosition;
            into.kernAmount = record.kernAmount;
            break;
        case DisplayText::kBitFamily:
            into.family = record.family;
            break;
        case DisplayText::kBitColor:
            into.color = record.color;
            break;
        case DisplayText::kBitEffect:
            into.effect = record.effect;
            break;
        default:
            into.values[bit] = record.values[bit];
        }
    }
}

// The character format of a style: font, fill, effect and stroke, scale,
// shift, range kerning and leading, put into tags.
void PutCharFormat(VDict* tags, const DisplayText::Style& s, Fixed g) {
    // A size of zero or less becomes 12 points. The same is done for the scale below, since both
    // are divisors for the range kerning.
    const Fixed size = s.values[DisplayText::kBitSize] > 0 ? s.values[DisplayText::kBitSize] : kDefaultSize;
    OPtr<KVXFont> font(CreateKVXFont(classid::kKVXFont, s.family ? s.family.get() : DefaultFontName(),
                                     static_cast<int32_t>(s.values[DisplayText::kBitStyle]), size));
    PutTagObject(tags, tag::kFont, font.get());
    auto* effs = ObjectCast<TextEffs>(s.effect.get());
    if (effs) {
        OPtr<Object> effect(effs->MakeTEffect(s.color.get()));
        OPtr<Object> fill(effs->MakeFill(s.color.get()));
        OPtr<Object> stroke(effs->MakeStroke(s.color.get(), size));
        // An effect decides all three tags: where it makes no object, the tag is removed so that
        // no earlier setting shows through.
        for (const auto& [id, value] : {std::pair{tag::kTextEffect, effect.get()}, std::pair{tag::kTextFill, fill.get()},
                                        std::pair{tag::kTextStroke, stroke.get()}}) {
            if (value)
                PutTagObject(tags, id, value);
            else
                tags->RemoveTag(id);
        }
    } else {
        // Without a colour the fill already in the tags stays, while effect and stroke are taken
        // out in either case.
        if (s.color) {
            OPtr<Object> fill(MakeBasicFill(s.color.get()));
            PutTagObject(tags, tag::kTextFill, fill.get());
        }
        tags->RemoveTag(tag::kTextEffect);
        tags->RemoveTag(tag::kTextStroke);
    }
    const Fixed hscale = s.values[DisplayText::kBitHScale] > 0 ? s.values[DisplayText::kBitHScale] : kFixedOne;
    PutTagFixed(tags, tag::kHorizontalScale, hscale);
    PutTagFixed(tags, tag::kBaselineShift, s.values[DisplayText::kBitShift]);
    // Tracking is stored in points, but the tag wants a share of the scaled type size: 0.6 points
    // at 12 points and scale 1 gives 0.05.
    PutTagFixed(tags, tag::kRangeKern, ToFixed(D(s.values[DisplayText::kBitTracking]) / (D(size) * D(hscale))));
    const Fixed leading = s.values[DisplayText::kBitLeading];
    // Automatic leading is a factor of 1.2 while there is no extra g. A factor cannot carry a
    // fixed addition, so with g the mode changes and the value becomes a fifth of the size plus g:
    // 12-point type with g of 1 gives 3.4. Solid leading adds g alone, and an explicit value is
    // the whole distance plus g.
    if (leading == DisplayText::kAutomatic) {
        if (g != 0) {
            PutTagInt(tags, tag::kLeadingMode, 0);
            PutTagFixed(tags, tag::kLeading, ToFixed(D(size) * 0.2) + g);
        } else {
            PutTagInt(tags, tag::kLeadingMode, 2);
            PutTagFixed(tags, tag::kLeading, 78643);
        }
    } else if (leading == DisplayText::kSolid) {
        PutTagInt(tags, tag::kLeadingMode, 0);
        PutTagFixed(tags, tag::kLeading, g);
    } else {
        PutTagInt(tags, tag::kLeadingMode, 1);
        PutTagFixed(tags, tag::kLeading, leading + g);
    }
}

// The paragraph settings of the whole text, from the first run.
void PutParaFormat(VDict* tags, const DisplayText::Style& s, int32_t alignment) {
    PutTagInt(tags, tag::kKinsokuMode, 2);
    PutTagInt(tags, tag::kJapaneseJustify, 0);
    PutTagInt(tags, tag::kCjkGroupMode, 0);
    // In 16.16 these are about 0.995 and 0.98. The word space minimum is replaced below when the
    // style has word spacing of its own.
    PutTagFixed(tags, tag::kWordSpaceMin, 65208);
    PutTagFixed(tags, tag::kLetterSpaceMin, 64225);
    // Turns extra points per space into a ratio of the font's own space width: 1.5 extra on a
    // 3-point space at scale 1 gives 1.5, with a maximum of 2.0. Font and scale are read back from
    // the tags, so PutCharFormat must have filled them first. Without a usable width the settings
    // stay as they are.
    if (const Fixed ws = s.values[DisplayText::kBitWordSpace]; ws != 0) {
        auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont));
        const Fixed hscale = GetTagFixed(tags, tag::kHorizontalScale);
        const Fixed space = font ? font->CharWidth(0, " ") : 0;
        if (space > 0 && hscale > 0) {
            const Fixed h = ToFixed(D(ws) / (D(space) * D(hscale)) + 1.0);
            PutTagFixed(tags, tag::kWordSpaceOpt, h);
            PutTagFixed(tags, tag::kWordSpaceMin, h);
            PutTagFixed(tags, tag::kWordSpaceMax, h + kFixedOne / 2);
        }
    }
    // The element's codes 1 and 2 trade places in the tag, and 4, the vertical case, becomes 0.
    // Clamping keeps a stored byte such as 9 inside the table; it is treated as 4.
    static constexpr int32_t kByAlignment[] = {0, 2, 1, 3, 0};
    PutTagInt(tags, tag::kAlignment, kByAlignment[std::clamp(alignment, 0, 4)]);
}

// The element's characters as wide characters: double-byte pairs through
// the system code page where the font is a double-byte one; single bytes
// are the program's 8-bit string bytes (Mac Roman), a 13 staying a
// paragraph end.
std::u16string Widen(const std::string& bytes, bool dbcs) {
    const int charset = GetSystemCharset();
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        // A lead byte that is the very last byte has no partner and falls through to the
        // single-byte path.
        if (dbcs && i + 1 < bytes.size() && IsDbcsLeadByteEx(charset, c)) {
            const char16_t wide =
                CodePageToUnicode(charset, static_cast<uint16_t>((c << 8) | static_cast<uint8_t>(bytes[i + 1])));
            // Skips the second byte, so a pair yields one wide character; a pair without a mapping
            // becomes a question mark instead of a zero.
            ++i;
            out.push_back(wide ? wide : u'?');
            continue;
        }
        char16_t wide = c;
        if (c >= 0x80)
            RomanBytesToWChars(&c, &wide, 1);
        out.push_back(wide);
    }
    return out;
}

// A paragraph end that ends a short line (fewer than 10 characters, spaces
// before it not counted) and is not followed by another becomes a line
// separator, within the first chunk.
void JoinShortLines(std::u16string& chars) {
    // Replacement is one character for one, so the positions in the style records still fit
    // afterwards. For example, \"Total\" followed by a paragraph end and more text has 5
    // characters and gets a separator.
    const size_t limit = std::min<size_t>(chars.size(), kChunk);
    size_t lineStart = 0;
    for (size_t i = 0; i < limit; ++i) {
        if (chars[i] != u'\r')
            continue;
        size_t end = i;
        while (end > lineStart && chars[end - 1] == u' ')
            --end;
        // Looks past the chunk limit on purpose, so a pair of ends straddling it is still
        // recognised. Both ends of a pair stay, as does an end that is the last character.
        const bool doubled = i + 1 < chars.size() && chars[i + 1] == u'\r';
        const bool precededByEnd = i > 0 && chars[i - 1] == u'\r';
        if (end - lineStart < 10 && !doubled && !precededByEnd && i + 1 < chars.size())
            chars[i] = kLineSeparator;
        lineStart = i + 1;
    }
}

}  // namespace displaytext_detail

// The filed size: 4 bytes for position and flag word, then 4 for each flagged value. The kern pair
// fits because it is two shorts. A record with two flags takes 12 bytes. FileElements uses this to
// keep track of its place before the line table.
int32_t DisplayText::Style::Bytes() const {
    return 4 + 4 * std::popcount(static_cast<uint32_t>(flags & 0xFFF));
}

DisplayText::~DisplayText() = default;

// The cast is unchecked, so the other object must be a DisplayText too. A member added to the
// class has to be added here, or it stays behind in the swap.
void DisplayText::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<DisplayText&>(other);
    std::swap(transform_, o.transform_);
    std::swap(a_, o.a_);
    std::swap(b_, o.b_);
    std::swap(c_, o.c_);
    std::swap(d_, o.d_);
    std::swap(spacing_, o.spacing_);
    std::swap(wrap_, o.wrap_);
    std::swap(box_, o.box_);
    std::swap(unused_, o.unused_);
    std::swap(yOffset_, o.yOffset_);
    std::swap(xOffset_, o.xOffset_);
    std::swap(lineOffset_, o.lineOffset_);
    std::swap(charOffset_, o.charOffset_);
    std::swap(lastIndex_, o.lastIndex_);
    std::swap(alignment_, o.alignment_);
    std::swap(spare_, o.spare_);
    std::swap(styles_, o.styles_);
    std::swap(lines_, o.lines_);
    std::swap(chars_, o.chars_);
}

void DisplayText::FileFields(NoteableStream& stream) {
    using namespace displaytext_detail;
    Element::FileFields(stream);
    stream.ObjectRefOf(transform_);
    stream.Short(&a_);
    stream.Short(&b_);
    stream.Short(&c_);
    stream.Short(&d_);
    stream.Long(&spacing_);
    stream.Long(&wrap_);
    // The order of these calls is the stored layout for reading and writing alike; note that the
    // box goes right, left, top, bottom.
    stream.Long(&box_.right);
    stream.Long(&box_.left);
    stream.Long(&box_.top);
    stream.Long(&box_.bottom);
    stream.Longs(5, unused_);
    stream.Long(&yOffset_);
    stream.Long(&xOffset_);
    stream.LongB(&lineOffset_);
    stream.LongB(&charOffset_);
    stream.Short(&lastIndex_);
    char pair[2] = {static_cast<char>(alignment_), static_cast<char>(spare_)};
    stream.Chars(2, pair);
    if (stream.IsReading()) {
        alignment_ = static_cast<uint8_t>(pair[0]);
        spare_ = static_cast<uint8_t>(pair[1]);
        // Whatever was stored in these two is replaced after reading.
        c_ = 1;
        d_ = 0;
        // Derives the wrap width from the box, or from its height for vertical text, with a point
        // and an eighth to spare: 71 points give (71 + 1) * 9 / 8 = 81.
        if (wrap_ == 0 || wrap_ == kWrapUnset) {
            const Fixed extent = alignment_ == 4 ? box_.bottom - box_.top : box_.right - box_.left;
            wrap_ = ToFixed((D(extent) + 1.0) * 9.0 / 8.0);
        }
    }
}

// Confirms that style records, line table and characters follow one another inside the area. The
// last index is inclusive, so characters at offset 200 with last index 9 need 210 bytes. The sums
// are 64-bit so that large offsets cannot wrap round. At least one character is required.
void DisplayText::CheckLayout() const {
    const int64_t area = AreaBytes();
    const int64_t count = int64_t{lastIndex_} + 1;
    if (lastIndex_ < 0 || lineOffset_ < kFirstRecordBytes || charOffset_ < lineOffset_ ||
        int64_t{charOffset_} + count > area)
        Raise(err::kBadData);
}

void DisplayText::FileStyle(NoteableStream& stream, Style& style, bool first) {
    stream.Short(&style.position);
    // The first record is written with its full set of flags. On reading, the stored word decides
    // which values follow, so values it lacks keep their defaults.
    uint16_t flags = first && !stream.IsReading() ? kFirstRecordFlags : style.flags;
    stream.ShortB(&flags);
    style.flags = flags & 0xFFF;
    // Values are filed in rising bit order and absent ones take no space, so a wrong flag word
    // would shift everything after it.
    for (int32_t bit = 0; bit < kStyleBits; ++bit) {
        if (!(style.flags & (1u << bit)))
            continue;
        if (bit == kBitKernPair) {
            stream.Short(&style.kernPosition);
            stream.Short(&style.kernAmount);
        } else if (displaytext_detail::IsObjectBit(bit)) {
            OPtr<Object>& slot = bit == kBitFamily ? style.family : bit == kBitColor ? style.color : style.effect;
            stream.ObjectRefOf(slot);
        } else {
            stream.Long(&style.values[bit]);
        }
    }
    // In memory the first record holds every value but the kern pair.
    if (first)
        style.flags = kFirstRecordFlags;
}

void DisplayText::FileElements(NoteableStream& stream) {
    const bool reading = stream.IsReading();
    if (reading) {
        // Has to come before anything is read here: the loops below trust the offsets, and the
        // character buffer is sized from the last index.
        CheckLayout();
        styles_.assign(1, Style{});
        lines_.clear();
        chars_.clear();
    } else if (styles_.empty()) {
        // The layout begins with a first record, so an element without styles files a default one.
        styles_.assign(1, Style{});
    }
    FileStyle(stream, styles_[0], true);
    // A collecting pass visits only the style records, as lines and characters hold no object
    // references.
    if (stream.IsCollecting() && !reading) {
        for (size_t i = 1; i < styles_.size(); ++i)
            FileStyle(stream, styles_[i], false);
        return;
    }
    // Later style records, up to the one at the last index or the line
    // table; each must end before the line table.
    int32_t at = kFirstRecordBytes;
    if (reading) {
        // Stops when fewer than 4 bytes, the smallest record, are left before the line table.
        while (styles_.back().position != lastIndex_ && at + 4 <= lineOffset_) {
            Style style;
            FileStyle(stream, style, false);
            // StyleAt stops at the first record that is not before its position, so it depends on
            // this order. The first record's own position is left out of the comparison.
            if (style.position <= styles_.back().position && styles_.size() > 1)
                Raise(err::kBadData);  // records run in increasing order
            at += style.Bytes();
            if (at > lineOffset_)
                Raise(err::kBadData);
            styles_.push_back(std::move(style));
        }
    } else {
        for (size_t i = 1; i < styles_.size(); ++i)
            FileStyle(stream, styles_[i], false);
    }
    if (stream.IsCollecting())
        return;
    // Line records, up to the one at the last index or the characters.
    if (reading) {
        for (int32_t line = lineOffset_; line + kLineRecordBytes <= charOffset_;) {
            LineRecord r;
            int16_t reserved = 0;
            stream.Short(&r.position);
            stream.Short(&reserved);
            stream.Longs(7, r.values);
            lines_.push_back(r);
            line += kLineRecordBytes;
            if (r.position == lastIndex_)
                break;
        }
    } else {
        for (LineRecord& r : lines_) {
            int16_t reserved = 0;
            stream.Short(&r.position);
            stream.Short(&reserved);
            stream.Longs(7, r.values);
        }
    }
    const int32_t count = lastIndex_ + 1;
    if (reading)
        chars_.assign(static_cast<size_t>(count), '\0');
    // When writing, the count comes from the last index and not from the buffer: a shorter buffer
    // is filled up with spaces, and of a longer one only the counted bytes are written.
    if (static_cast<int32_t>(chars_.size()) < count)
        chars_.resize(static_cast<size_t>(count), ' ');
    stream.Chars(count, chars_.data());
}

// A record's position is the last character before its run, hence the strict comparison. With
// later records at 5 and 12, position 5 still has the first style, while position 6 has the record
// at 5 laid over it, with run start 5 and run end 12. Without any records the answer is a default
// style with the element's alignment.
DisplayText::StyleInForce DisplayText::StyleAt(int32_t position) const {
    StyleInForce out;
    out.alignment = alignment_;
    if (styles_.empty())
        return out;
    out.style = styles_[0];
    size_t k = 0;
    for (size_t i = 1; i < styles_.size() && styles_[i].position < position; ++i) {
        displaytext_detail::Overlay(out.style, styles_[i]);
        k = i;
    }
    out.runStart = k == 0 ? -1 : styles_[k].position;
    out.runEnd = k + 1 < styles_.size() ? styles_[k + 1].position : lastIndex_;
    // The first run reports no changes, having no earlier run to differ from.
    out.changed = k == 0 ? 0 : styles_[k].flags;
    return out;
}

TString* DisplayText::ConvertRuns(const DisplayText* element, Fixed g) {
    using namespace displaytext_detail;
    const StyleInForce first = element->StyleAt(0);
    // Made only to learn whether the bytes are double-byte, which must be known before they are
    // widened, and to seed the default tags.
    OPtr<KVXFont> probe(CreateKVXFont(classid::kKVXFont,
                                      first.style.family ? first.style.family.get() : DefaultFontName(),
                                      static_cast<int32_t>(first.style.values[kBitStyle]),
                                      first.style.values[kBitSize] > 0 ? first.style.values[kBitSize] : kDefaultSize));
    const bool dbcs = probe && probe->IsDbcs();
    OPtr<VDict> tags(NewDefaultTextTags(probe.get(), first.style.color.get()));
    PutCharFormat(tags.get(), first.style, g);
    PutParaFormat(tags.get(), first.style, element->alignment_);
    std::u16string chars = Widen(element->chars_, dbcs);
    if (!dbcs)
        JoinShortLines(chars);
    // The text's own final paragraph end follows the characters.
    if (!chars.empty() && chars.back() == u'\r')
        chars.pop_back();
    // The guard owns the text until Hand passes it to the caller at the end, so an exception on
    // the way does not leak it.
    NewGuard<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // Later runs whose records change a value of the character format get
    // it rebuilt over their characters; the record's own flag word says
    // which values it changes.
    constexpr uint16_t kFormatBits = (1u << kBitFamily) | (1u << kBitSize) | (1u << kBitColor) |
                                     (1u << kBitEffect) | (1u << kBitTracking) | (1u << kBitHScale) |
                                     (1u << kBitShift) | (1u << kBitLeading);
    const int32_t length = static_cast<int32_t>(chars.size());
    for (size_t i = 1; i < element->styles_.size(); ++i) {
        // From one past the record's position up to, not including, one past the next one's:
        // records at 5 and 12 cover characters 6 to 12. The end is cut to the text length, which
        // is shorter once a final paragraph end has been dropped, and empty runs are skipped.
        const int32_t from = element->styles_[i].position + 1;
        const int32_t to =
            std::min(i + 1 < element->styles_.size() ? element->styles_[i + 1].position + 1 : length, length);
        if (from >= to)
            continue;
        // The tags are built from the accumulated style and not the record alone, since a font
        // needs family and size together even if only one of them changed.
        const StyleInForce run = element->StyleAt(from);
        if (run.changed & kFormatBits) {
            OPtr<VDict> runTags(NewVDict());
            PutCharFormat(runTags.get(), run.style, g);
            text->ApplyCharTagsBetween(runTags.get(), from, to);
        }
        // An earlier pair stays in the accumulated style, so the changed bit is tested to keep it
        // from being applied again in later runs.
        if ((run.changed & (1u << kBitKernPair)) && run.style.kernPosition == from)
            text->SetKernAt(from, run.style.kernAmount * 16);
    }
    // Hyphens do not break.
    OPtr<VDict> noBreak(NewVDict());
    PutTagBool(noBreak.get(), tag::kNoBreak, true);
    for (int32_t i = 0; i < length; ++i)
        if (chars[static_cast<size_t>(i)] == u'-')
            text->ApplyCharTagsBetween(noBreak.get(), i, i + 1);
    return text.Hand();
}

Object* DisplayText::ResolveAfterRead(bool* flag) {
    using namespace displaytext_detail;
    (void)flag;
    // The number of gaps between lines, over which the extra spacing is shared: 4 lines with 6
    // points get 2 each. With one line or none the spacing is used whole, which also avoids
    // dividing by zero.
    const int32_t n = static_cast<int32_t>(lines_.size()) - 1;
    const Fixed g = n > 1 ? spacing_ / n : spacing_;
    OPtr<TString> text(ConvertRuns(this, g));
    const Fixed width = box_.right - box_.left;
    const Fixed ox = box_.left + xOffset_;
    const Fixed oy = box_.bottom - yOffset_;
    // The column hangs down from oy, far taller than the box, so that height does not limit the
    // composition that measures the text.
    NewGuard<TextFormatter> column(NewTextColumn(GetParentElement(), text.get(), FixedRect{ox, oy - kColumnHeight, ox + width, oy}));
    PutTagFixed(column.get(), tag::kColumnGutter, kGutter);
    // Line leading from the stored line metrics.
    for (int32_t k = 0; k < n; ++k) {
        const LineRecord& r0 = lines_[static_cast<size_t>(k)];
        const LineRecord& r1 = lines_[static_cast<size_t>(k + 1)];
        // The distance belongs to the lower line of each pair. With ascent 9 below descent 3,
        // automatic gives 14.4 and solid 12, each plus g. This comes after ConvertRuns so that the
        // stored line metrics have the last word over the run leading.
        Fixed u = r1.Leading();
        if (u == kAutomatic)
            u = ToFixed(1.2 * (D(r1.Ascent()) + D(r0.Descent())));
        else if (u == kSolid)
            u = r1.Ascent() + r0.Descent();
        OPtr<VDict> lead(NewVDict());
        PutTagInt(lead.get(), tag::kLeadingMode, 1);  // the value is the whole distance
        PutTagFixed(lead.get(), tag::kLeading, u + g);
        const int32_t from = r0.position + 1;
        const int32_t to = std::min(from + (r1.position - r0.position), text->PositionCount());
        if (from >= 0 && from < to)
            text->ApplyCharTagsBetween(lead.get(), from, to);
    }
    // Must follow the leading loop, whose positions still count the trailing spaces.
    for (int32_t i = 0; Paragraph* p = text->ParagraphAt(i); ++i)
        if (TextBlok* blok = p->GetText())
            blok->TrimTrailingSpaces();
    text->MarkStartsStale();
    // Vertical text too is first composed horizontally to be measured; its switch is set further
    // down.
    PutTagInt(column.get(), tag::kVertical, 0);
    if (IsRightToLeftEdition())
        PutTagBool(column.get(), tag::kRightToLeft, true);
    PutTagInt(column.get(), tag::kFirstLeadingMode, 1);
    PutTagFixed(column.get(), tag::kFirstLeading, lines_.empty() ? 0 : lines_[0].Ascent());
    // The line table read next comes from this composition, so every setting that affects the
    // lines must be in place by now.
    column->Recompose(-1, 0);
    // The composed extent: the last line's bottom and the lines' span.
    Fixed bottom = 0;
    Fixed xmin = 0;
    Fixed xmax = 0;
    bool any = false;
    if (const LineTable* table = column->Lines())
        for (int32_t i = 0; i < table->CountLines(); ++i) {
            LineDesc d;
            table->GetLine(i, &d);
            // Extents are relative to the column's left edge. The first line sets both ends, so an
            // indented or centred text is not stretched back to 0. The bottom is measured
            // downwards from oy and the last line's value stays.
            const Fixed x0 = d.x - ox;
            const Fixed x1 = x0 + d.naturalWidth;
            xmin = any ? std::min(xmin, x0) : x0;
            xmax = any ? std::max(xmax, x1) : x1;
            any = true;
            bottom = oy - (d.y - d.descent);
        }
    const Fixed h = std::max(box_.bottom - box_.top, bottom + kFixedOne);
    // The extra point leaves room so that lines do not break anew when the column is narrowed to
    // its own text.
    const Fixed w = xmax - xmin + kFixedOne;
    const bool vertical = alignment_ == 4;
    // Text that fills the box keeps the box width and needs no second composition. Narrower or
    // vertical text gets its measured width, with the origin moved to suit the alignment.
    if (w >= width && !vertical) {
        if (transform_)
            PutTagObject(column.get(), tag::kBlockTransform, transform_.get());
        PutTagFixed(column.get(), tag::kColumnHeight, h);
    } else {
        switch (alignment_) {
        case 1:
            // Splits the extra point between both sides. In a 100-point box, text from 30 to 70 is
            // 41 wide and starts at 29.5, so its centre stays at 50.
            PutTagFixed(column.get(), tag::kOriginX, ox + xmin - kFixedOne / 2);
            break;
        case 2:
            // Keeps the right edge where it was: a width of 41 in a 100-point box starts at 59.
            PutTagFixed(column.get(), tag::kOriginX, ox + width - w);
            break;
        case 4:
            // Takes the horizontal offset back out, so the vertical column starts at the left side
            // of the box.
            PutTagFixed(column.get(), tag::kOriginX, ox - xOffset_);
            PutTagFixed(column.get(), tag::kOriginY, oy);
            if (transform_)
                PutTagObject(column.get(), tag::kBlockTransform, transform_.get());
            PutTagFixed(column.get(), tag::kColumnHeight, h);
            PutTagInt(column.get(), tag::kVertical, 1);
            break;
        default:
            break;
        }
        PutTagFixed(column.get(), tag::kRowWidth, w);
        // The lines were composed for the old width and direction, so they are made again before
        // the column is handed to the caller.
        column->Recompose(-1, 0);
    }
    return column.Hand();
}

}  // namespace iw
