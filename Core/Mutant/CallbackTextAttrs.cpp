// Character and paragraph attributes of text for plug-ins, read side: the
// two records' defaults, the attributes of the style run and of the
// paragraph at a position, and the fill and stroke colours of a run. The
// records are a fixed view of the run's character tags and the
// paragraph's tags, read through the format records of text/content.
// Positions and returned counts are visible ones (soft hyphens skipped).

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Object.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace callbacktextattrs_detail {

using callbacktext_detail::TextOfHandle;
using callbacktext_detail::VisibleToRaw;

constexpr int32_t kMaxReportedRun = 255;

void CopyCut(char* out, size_t room, const std::string& text) {
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void ClearCharSetFlags(TextCharAttrs* a) {
    std::memset(&a->setFill, 0, size_t(&a->usePsName - &a->setFill) + 1);
}
void ClearParaSetFlags(TextParaAttrs* a) {
    std::memset(&a->setAlignment, 0, size_t(&a->setParaFlag5618 - &a->setAlignment) + 1);
}

void InitCharAttrs(::IPexIwCallback*, TextCharAttrs* a) {
    if (!a)
        return;
    a->fontName[0] = 0;
    a->fill = nullptr;
    a->stroke = nullptr;
    a->horizontalScale = kFixedOne;
    a->leading = kFixedOne;
    a->baselineShift = 0;
    a->rangeKerning = 0;
    a->pointSize = 24 * kFixedOne;
    a->styleIndex = 0;
    a->leadingMode = 2;
    a->keepOnSameLine = 0;
    a->hyphenationFlag = 0;
    std::memset(&a->setFill, 1, size_t(&a->setFontName - &a->setFill) + 1);
}

void InitParaAttrs(::IPexIwCallback*, TextParaAttrs* a) {
    if (!a)
        return;
    *a = TextParaAttrs{};
    a->wordSpaceMin = 52428;
    a->wordSpaceOpt = kFixedOne;
    a->wordSpaceMax = kFixedOne + kFixedOne / 2;
    a->letterSpaceMin = 58982;
    a->letterSpaceOpt = kFixedOne;
    a->letterSpaceMax = 72089;
    a->paraValue5700 = 0xC000;
    a->paraCount5643 = 1;
    std::memset(&a->setAlignment, 1, size_t(&a->setParaFlag5618 - &a->setAlignment) + 1);
}

// The character record from a format: the values, the font's names and
// kind; every set flag cleared.
void FillCharAttrs(const CharFormat& f, TextCharAttrs* a) {
    a->fill = f.Obj(tag::kTextFill);
    a->stroke = f.Obj(tag::kTextStroke);
    a->keepOnSameLine = f.Int(tag::kNoBreak) != 0;
    a->hyphenationFlag = f.Int(tag::kNoHyphenate) != 0;
    a->horizontalScale = f.FixedOf(tag::kHorizontalScale);
    a->leadingMode = int16_t(f.Int(tag::kLeadingMode));
    a->leading = f.FixedOf(tag::kLeading);
    a->baselineShift = f.FixedOf(tag::kBaselineShift);
    a->rangeKerning = f.FixedOf(tag::kRangeKern);
    auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
    a->fontName[0] = 0;
    a->psName[0] = 0;
    a->isTrueType = 0;
    a->isTextFont = 0;
    a->charsetSupported = 1;
    if (font) {
        a->pointSize = font->GetSize();
        a->styleIndex = int16_t(font->GetStyle());
        CopyCut(a->fontName, sizeof a->fontName, font->GetFamilyText());
        char ps[260] = {};
        font->GetPostScriptName(ps, 0);
        CopyCut(a->psName, sizeof a->psName, ps);
        a->isTrueType = font->IsTrueType() ? 1 : 0;
        a->isTextFont = font->IsTextEncoded() ? 1 : 0;
    }
    ClearCharSetFlags(a);
}

// The format of the style run at the raw position and its visible length
// from there (0 without a text or past its end).
int32_t RunFormatAt(::ElemHandle element, int32_t position, CharFormat* format, const char* name) {
    TString* story = TextOfHandle(element, name);
    if (!story)
        return 0;
    const int32_t raw = VisibleToRaw(story, std::max(position, 0));
    format->Reset();
    int32_t run = story->RunLengthAt(raw, 1, format);
    run = std::min(run, story->PositionCount() - raw);
    if (run <= 0)
        return 0;
    return run - story->CountSoftHyphens(raw, run);
}

int32_t TextGetCharAttrs(::IPexIwCallback*, ::ElemHandle element, int32_t position, TextCharAttrs* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        CharFormat format;
        const int32_t run = RunFormatAt(element, position, &format, "IWITextGetCharAttrs");
        if (run <= 0)
            return 0;
        if (out)
            FillCharAttrs(format, out);
        return std::min(run, kMaxReportedRun);
    });
}

void FillParaAttrs(const ParaFormat& f, TextParaAttrs* a) {
    const TagId fixedIds[] = {tag::kFirstIndent,    tag::kLeftIndent,    tag::kRightIndent,   tag::kSpaceBefore,
                              tag::kSpaceAfter,     tag::kWordSpaceMin,  tag::kWordSpaceOpt,  tag::kWordSpaceMax,
                              tag::kLetterSpaceMin, tag::kLetterSpaceOpt, tag::kLetterSpaceMax, tag::kFlushZone,
                              tag::kRaggedWidth};
    int32_t* fixedOut[] = {&a->indentC,        &a->indentA,        &a->indentB,        &a->spaceBefore,
                           &a->spaceAfter,     &a->wordSpaceMin,   &a->wordSpaceOpt,   &a->wordSpaceMax,
                           &a->letterSpaceMin, &a->letterSpaceOpt, &a->letterSpaceMax, &a->paraValue5700,
                           &a->paraValue5724};
    for (size_t i = 0; i < std::size(fixedIds); ++i)
        *fixedOut[i] = f.FixedOf(fixedIds[i]);
    a->alignment = int16_t(f.Int(tag::kAlignment));
    a->paraCount5643 = int16_t(f.Int(tag::kKeepLines));
    a->paraFlag5610 = f.Int(tag::kHyphenate) != 0;
    a->paraFlag5618 = f.Int(tag::kNoHyphenateCaps) != 0;
    ClearParaSetFlags(a);
}

int32_t TextGetParaAttrs(::IPexIwCallback*, ::ElemHandle element, int32_t position, TextParaAttrs* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextGetParaAttrs");
        if (!story)
            return 0;
        const int32_t raw = VisibleToRaw(story, std::max(position, 0));
        TString::ParagraphInfo info;
        if (!story->GetParagraphInfo(-1, raw, &info) || info.length <= 0)
            return 0;
        const int32_t count = std::min(info.start + info.length - raw, story->PositionCount() - raw);
        if (count <= 0)
            return 0;
        if (out) {
            ParaFormat format;
            GetParaFormat(story->ParaTagsAt(raw), &format);
            FillParaAttrs(format, out);
        }
        return count - story->CountSoftHyphens(raw, count);
    });
}

Object* ColorOf(Object* paint) {
    auto* procedure = ObjectCast<Procedure>(paint);
    return procedure ? procedure->GetObjectProp(PropName(Prop::kColor), 0) : nullptr;
}

// Black, made once through the interface's own colour operation and kept;
// made again when the object model no longer knows it (its runtime was
// reset).
void* DefaultTextColor(::IPexIwCallback* self) {
    static Object* cached = nullptr;
    if (cached && IsValidObject(cached))
        return cached;
    cached = nullptr;
    if (!self || !self->vtbl->IWINewCMYKColor)
        return nullptr;
    auto* made = static_cast<Object*>(self->vtbl->IWINewCMYKColor(self, 0, 0, 0, 0x10000));
    if (made && IsValidObject(made))
        cached = RetainObj(made);
    return cached;
}

void* TextGetColor(::IPexIwCallback* self, ::ElemHandle element, int32_t position, int32_t* count) {
    if (count)
        *count = 0;
    return CbkGuarded<void*>(nullptr, [&]() -> void* {
        CharFormat format;
        const int32_t run = RunFormatAt(element, position, &format, "IWITextGetColor");
        if (count)
            *count = run;
        if (run <= 0)
            return nullptr;
        Object* fill = format.Obj(tag::kTextFill);
        if (fill)
            return ColorOf(fill);
        return format.Obj(tag::kTextStroke) ? nullptr : DefaultTextColor(self);
    });
}

void* TextGetStrokeColor(::IPexIwCallback*, ::ElemHandle element, int32_t position, int32_t* count) {
    if (count)
        *count = 0;
    return CbkGuarded<void*>(nullptr, [&]() -> void* {
        CharFormat format;
        const int32_t run = RunFormatAt(element, position, &format, "IWITextGetStrokeColor");
        if (count)
            *count = run;
        Object* stroke = run > 0 ? format.Obj(tag::kTextStroke) : nullptr;
        return stroke ? ColorOf(stroke) : nullptr;
    });
}

}  // namespace callbacktextattrs_detail

void FillTextAttrSlots(IPexIwCallbackVtbl& t) {
    using namespace callbacktextattrs_detail;
    t.IWIInitCharAttrs = InitCharAttrs;
    t.IWIInitParaAttrs = InitParaAttrs;
    t.IWITextGetCharAttrs = TextGetCharAttrs;
    t.IWITextGetParaAttrs = TextGetParaAttrs;
    t.IWITextGetColor = TextGetColor;
    t.IWITextGetStrokeColor = TextGetStrokeColor;
}

}  // namespace iw
