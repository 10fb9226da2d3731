// Character and paragraph attributes of text for plug-ins: the two
// records' defaults, the attributes of the style run and of the paragraph
// at a position, the fill and stroke colours of a run, and character
// attributes and colours set on a range inside the plug-in's command. The
// records are a fixed view of the run's character tags and the
// paragraph's tags, read through the format records of text/content.
// Positions and returned counts are visible ones (soft hyphens skipped).

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/lines/Paragraph.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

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
    const int32_t raw = callbacktext_detail::CurrentRawPosition(element, story, position);
    format->Reset();
    int32_t run = story->RunLengthAt(raw, 1, format);
    run = std::min(run, story->PositionCount() - raw);
    if (run <= 0)
        return 0;
    return run - story->CountSoftHyphens(raw, run);
}

// The right-to-left edition: a position at the start of a visual run reads
// that run, its length the run's visible length.
int32_t VisualRunFormatAt(::ElemHandle element, int32_t position, CharFormat* format, const char* name) {
    TString* story = TextOfHandle(element, name);
    if (!story)
        return 0;
    int32_t raw = callbacktext_detail::CurrentRawPosition(element, story, position);
    int32_t length = 0;
    if (!callbacktext_detail::MidEastVisualRun(element, &raw, &length, story))
        return RunFormatAt(element, position, format, name);
    const int32_t visible = raw - story->CountSoftHyphens(0, raw);
    if (RunFormatAt(element, visible, format, name) <= 0 || length <= 0)
        return 0;
    return length - story->CountSoftHyphens(raw, length);
}

int32_t TextGetCharAttrs(::IPexIwCallback*, ::ElemHandle element, int32_t position, TextCharAttrs* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        CharFormat format;
        const int32_t run = IsRightToLeftEdition() ? VisualRunFormatAt(element, position, &format, "IWITextGetCharAttrs")
                                                   : RunFormatAt(element, position, &format, "IWITextGetCharAttrs");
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
    // The record may stand unaligned inside a larger one (the group
    // record): the values go in by copy.
    void* fixedOut[] = {&a->indentC,        &a->indentA,        &a->indentB,        &a->spaceBefore,
                        &a->spaceAfter,     &a->wordSpaceMin,   &a->wordSpaceOpt,   &a->wordSpaceMax,
                        &a->letterSpaceMin, &a->letterSpaceOpt, &a->letterSpaceMax, &a->paraValue5700,
                        &a->paraValue5724};
    for (size_t i = 0; i < std::size(fixedIds); ++i) {
        const int32_t value = f.FixedOf(fixedIds[i]);
        std::memcpy(fixedOut[i], &value, sizeof value);
    }
    a->alignment = int16_t(f.Int(tag::kAlignment));
    a->paraCount5643 = int16_t(f.Int(tag::kKeepLines));
    a->paraFlag5610 = f.Int(tag::kHyphenate) != 0;
    a->paraFlag5618 = f.Int(tag::kNoHyphenateCaps) != 0;
    ClearParaSetFlags(a);
}

int32_t ParaFormatAt(::ElemHandle element, int32_t position, ParaFormat* format, const char* name) {
    TString* story = TextOfHandle(element, name);
    if (!story)
        return 0;
    const int32_t raw = callbacktext_detail::CurrentRawPosition(element, story, position);
    TString::ParagraphInfo info;
    if (!story->GetParagraphInfo(-1, raw, &info) || info.length <= 0)
        return 0;
    const int32_t count = std::min(info.start + info.length - raw, story->PositionCount() - raw);
    if (count <= 0)
        return 0;
    GetParaFormat(story->ParaTagsAt(raw), format);
    return count - story->CountSoftHyphens(raw, count);
}

int32_t TextGetParaAttrs(::IPexIwCallback*, ::ElemHandle element, int32_t position, TextParaAttrs* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        ParaFormat format;
        const int32_t count = ParaFormatAt(element, position, &format, "IWITextGetParaAttrs");
        if (count > 0 && out)
            FillParaAttrs(format, out);
        return count;
    });
}

Object* ColorOf(Object* paint) {
    auto* procedure = ObjectCast<Procedure>(paint);
    return procedure ? procedure->GetObjectProp(PropName(Prop::kColor), 0) : nullptr;
}

// Black, made once through the interface's own colour operation and kept
// in the runtime's state (a reset of the runtime lets it go).
struct DefaultTextColorState : RuntimeState {
    OPtr<Object> color;
};
void* DefaultTextColor(::IPexIwCallback* self) {
    DefaultTextColorState& state = Runtime::Get().State<DefaultTextColorState>();
    if (state.color)
        return state.color.get();
    if (!self || !self->vtbl->IWINewCMYKColor)
        return nullptr;
    auto* made = static_cast<Object*>(self->vtbl->IWINewCMYKColor(self, 0, 0, 0, 0x10000));
    if (made && IsValidObject(made))
        state.color = OPtr<Object>(made);
    return state.color.get();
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

// --- Setting character attributes

// The presence bits of a pending character format.
enum : uint32_t {
    kHasFill = 0x2,
    kHasStroke = 0x4,
    kHasKeep = 0x10,
    kHasHyphenation = 0x20,
    kHasScale = 0x100,
    kHasShift = 0x200,
    kHasKerning = 0x400,
    kHasLeadingMode = 0x800,
    kHasLeading = 0x1000,
    kHasSize = 0x2000,
    kHasStyle = 0x4000,
    kHasFamily = 0x8000,
    kFamilyIsPsName = 0x10000,
    kHasCjkMode = 0x20000,
    kHasCjkVerticalScale = 0x40000,
    kHasCjkValue = 0x80000,
};

// What a set operation applies, kept while the text applies it run by run.
struct PendingCharFormat {
    uint32_t present = 0;
    Object* fill = nullptr;
    Object* stroke = nullptr;
    bool keep = false;
    bool hyphenation = false;
    Fixed scale = 0, shift = 0, kerning = 0, leading = 0, size = 0;
    int32_t leadingMode = 0, style = 0;
    std::string family;
    // The East Asian values (stored in the double-byte editions only).
    Fixed verticalScale = 0;
    int32_t cjkMode = 0, cjkValue = 0;
};
PendingCharFormat*& Pending() {
    static PendingCharFormat* pending = nullptr;
    return pending;
}

// A size closer than this to the run's (about a thousandth of a point)
// leaves the font as it is.
constexpr int64_t kSizeTolerance = 65;

// The tags the pending format changes in one run: the plain values as they
// are, then a new font when the size, style or family asked for differ
// from the run's font.
VDict* CharFormatApplier(VDict* runTags, Object*) {
    NewGuard<VDict> out(NewTagSet());
    const PendingCharFormat* pending = Pending();
    if (!pending)
        return out.Hand();
    const PendingCharFormat& f = *pending;
    if (f.present & kHasFill)
        PutTagObject(out.get(), tag::kTextFill, f.fill);
    if (f.present & kHasStroke)
        PutTagObject(out.get(), tag::kTextStroke, f.stroke);
    if (f.present & kHasKeep)
        PutTagInt(out.get(), tag::kNoBreak, f.keep ? 1 : 0);
    if (f.present & kHasHyphenation)
        PutTagInt(out.get(), tag::kNoHyphenate, f.hyphenation ? 1 : 0);
    if (f.present & kHasScale)
        PutTagFixed(out.get(), tag::kHorizontalScale, f.scale);
    if (f.present & kHasShift)
        PutTagFixed(out.get(), tag::kBaselineShift, f.shift);
    if (f.present & kHasKerning)
        PutTagFixed(out.get(), tag::kRangeKern, f.kerning);
    if (f.present & kHasLeadingMode)
        PutTagInt(out.get(), tag::kLeadingMode, f.leadingMode);
    if (f.present & kHasLeading)
        PutTagFixed(out.get(), tag::kLeading, f.leading);
    if (IsDoubleByteMode()) {
        if (f.present & kHasCjkMode)
            PutTagInt(out.get(), tag::kCjkGroupMode, f.cjkMode);
        if (f.present & kHasCjkVerticalScale)
            PutTagFixed(out.get(), tag::kCjkVerticalScale, f.verticalScale);
        if (f.present & kHasCjkValue)
            PutTagInt(out.get(), tag::kCjkField, f.cjkValue);
    }
    if (!(f.present & (kHasSize | kHasStyle | kHasFamily)))
        return out.Hand();
    auto* font = ObjectCast<KVXFont>(GetTagObject(runTags, tag::kFont));
    if (!font)
        return out.Hand();
    Fixed size = font->GetSize();
    int32_t style = font->GetStyle();
    bool changed = false;
    if ((f.present & kHasSize) && std::abs(int64_t(f.size) - size) > kSizeTolerance) {
        size = f.size;
        changed = true;
    }
    if ((f.present & kHasStyle) && f.style != style) {
        style = f.style;
        changed = true;
    }
    std::string family;
    if (f.present & kFamilyIsPsName) {
        char ps[260] = {};
        font->GetPostScriptName(ps, 0);
        family = ps;
    } else {
        family = font->GetFamilyText();
    }
    if ((f.present & kHasFamily) && f.family != family) {
        family = f.family;
        changed = true;
    }
    if (!changed || family.empty())
        return out.Hand();
    if (f.present & kFamilyIsPsName) {
        OPtr<KVXFont> found(FindKVXFontByPSName(MNameIntern(family), size));
        if (found) {
            PutTagObject(out.get(), tag::kFont, found.get());
            return out.Hand();
        }
        // "Family-BoldItalic": the family before the first "-", the style
        // from the words after it.
        int32_t derived = 0;
        if (family.find("Bold") != std::string::npos || family.find("Demi") != std::string::npos)
            derived |= 1;
        if (family.find("Italic") != std::string::npos || family.find("Oblique") != std::string::npos)
            derived |= 2;
        const std::string cut = family.substr(0, family.find('-'));
        OPtr<KVXFont> made(CreateKVXFont(classid::kKVXFont, MNameIntern(cut), derived, size));
        if (made && made->GetFamilyText() == cut) {
            PutTagObject(out.get(), tag::kFont, made.get());
            return out.Hand();
        }
    }
    OPtr<KVXFont> made(CreateKVXFont(classid::kKVXFont, MNameIntern(family), style, size));
    if (made)
        PutTagObject(out.get(), tag::kFont, made.get());
    return out.Hand();
}

// The pending format applied to the visible range of the element's text:
// a text in the document through a replacement of the range by a copy that
// carries the change, inside the plug-in's open command (one undo step;
// without a command nothing changes and the answer is 0); a text element
// the plug-in made and has not inserted, directly.
int32_t ApplyCharFormat(::ElemHandle element, int32_t position, int32_t count, const PendingCharFormat& format) {
    // While the modal text dialog is open, its selection takes the change
    // and the element and range are not used.
    if (DocMan* current = CbkGetDocManPermissive("IWITextSetCharAttrs"))
        if (Object* dialog = current->GetValue("ModalTextDialog")) {
            const PluginTextEditing& hooks = GetPluginTextEditing();
            if (!hooks.applyToDialog)
                return 0;
            struct Scope {
                explicit Scope(const PendingCharFormat& f) { Pending() = const_cast<PendingCharFormat*>(&f); }
                ~Scope() { Pending() = nullptr; }
            } scope(format);
            return hooks.applyToDialog(dialog, CharFormatApplier) ? 1 : 0;
        }
    TextFormatter* formatter = nullptr;
    TString* story = TextOfHandle(element, "IWITextSetCharAttrs", &formatter);
    if (!story)
        return 0;
    OPtr<TString> keep(story);
    const int32_t raw = callbacktext_detail::CurrentRawPosition(element, story, position);
    int32_t rawCount = callbacktext_detail::VisibleToRawCount(story, raw, count);
    rawCount = std::min(rawCount, story->PositionCount() - 1 - raw);
    struct Scope {
        explicit Scope(const PendingCharFormat& f) { Pending() = const_cast<PendingCharFormat*>(&f); }
        ~Scope() { Pending() = nullptr; }
    } scope(format);
    const bool inDocument = formatter && CbkInDocumentTree(formatter);
    if (!inDocument) {
        if (rawCount > 0)
            story->ApplyToRange(raw, rawCount, nullptr, 1, CharFormatApplier, formatter);
        else if (format.present & kHasKerning)
            story->SetKernAt(raw, format.kerning);
        return 1;
    }
    // Without an open command nothing changes, silently.
    if (!GetOpenPlugInCommand())
        return 0;
    DocMan* document = CbkGetDocMan("IWITextSetCharAttrs");
    if (!document)
        return 0;
    // An empty range without kerning holds nothing to change.
    if (rawCount <= 0 && !(format.present & kHasKerning))
        return 1;
    // A count of 0 changes only the manual kerning before the position,
    // kept with the character there.
    const int32_t replaced = rawCount > 0 ? rawCount : 1;
    if (raw + replaced > story->PositionCount() - 1)
        return 0;
    OPtr<TString> range(story->CopyRange(raw, replaced));
    if (!range)
        Raise(-108);
    if (rawCount > 0)
        range->ApplyToRange(0, rawCount, nullptr, 1, CharFormatApplier, formatter);
    else
        range->SetKernAt(0, format.kerning);
    range->DropEmptyLastParagraph();
    return callbacktext_detail::ReplaceInDocument(document, story, raw, replaced, range.get(), nullptr, formatter)
               ? 1
               : 0;
}

int32_t TextSetCharAttrs(::IPexIwCallback*, ::ElemHandle element, int32_t position, int32_t count,
                         const TextCharAttrs* a) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        if (!a)
            return 0;
        if (count < 0 || (count == 0 && !a->setRangeKerning)) {
            CbkDebugPrint("IWITextSetCharAttrs: Warning - setting 0 or negative number of characters.\n");
            return 0;
        }
        PendingCharFormat f;
        if (a->setFill) {
            f.present |= kHasFill;
            f.fill = static_cast<Object*>(a->fill);
        }
        if (a->setStroke) {
            f.present |= kHasStroke;
            f.stroke = static_cast<Object*>(a->stroke);
        }
        // Paints from the plug-in must be objects the model knows.
        if ((f.fill && !IsValidObject(f.fill)) || (f.stroke && !IsValidObject(f.stroke)))
            return 0;
        if (a->setKeepOnSameLine) {
            f.present |= kHasKeep;
            f.keep = a->keepOnSameLine != 0;
        }
        if (a->setHyphenationFlag) {
            f.present |= kHasHyphenation;
            f.hyphenation = a->hyphenationFlag != 0;
        }
        if (a->setHorizontalScale) {
            f.present |= kHasScale;
            f.scale = a->horizontalScale;
        }
        if (a->setLeadingMode) {
            f.present |= kHasLeadingMode;
            f.leadingMode = a->leadingMode;
        }
        if (a->setLeading) {
            f.present |= kHasLeading;
            f.leading = a->leading;
        }
        if (a->setBaselineShift) {
            f.present |= kHasShift;
            f.shift = a->baselineShift;
        }
        if (a->setRangeKerning) {
            f.present |= kHasKerning;
            f.kerning = a->rangeKerning;
        }
        if (a->setStyle) {
            f.present |= kHasStyle;
            f.style = a->styleIndex;
        }
        if (a->setPointSize) {
            f.present |= kHasSize;
            f.size = a->pointSize;
        }
        if (a->setFontName) {
            f.present |= kHasFamily;
            f.family = std::string(a->fontName, strnlen(a->fontName, sizeof a->fontName));
        }
        if (a->usePsName) {
            f.present |= kHasFamily | kFamilyIsPsName;
            f.family = std::string(a->psName, strnlen(a->psName, sizeof a->psName));
        }
        return ApplyCharFormat(element, position, count, f);
    });
}

// A basic fill of the colour, overprinting when the colour's black is
// above 0xFF00, as the characters' fill.
int32_t TextSetColor(::IPexIwCallback*, ::ElemHandle element, int32_t position, int32_t count, void* color) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        auto* ink = ObjectCast<Color6>(static_cast<Object*>(IsValidObject(color) ? color : nullptr));
        if (!ink)
            return 0;
        uint16_t cmyk[4] = {};
        ink->GetCMYK(cmyk);
        OPtr<BasicFill> fill(MakeBasicFill(ink, cmyk[3] > 0xFF00));
        PendingCharFormat f;
        f.present = kHasFill;
        f.fill = fill.get();
        return ApplyCharFormat(element, position, count, f);
    });
}

// The run's stroke (a copy) or a new basic stroke made through the
// interface's own stroke operations, with the colour, as the characters'
// stroke.
int32_t TextSetStrokeColor(::IPexIwCallback* self, ::ElemHandle element, int32_t position, int32_t count,
                           void* color) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        auto* ink = ObjectCast<Color6>(static_cast<Object*>(IsValidObject(color) ? color : nullptr));
        if (!ink)
            return 0;
        CharFormat format;
        RunFormatAt(element, position, &format, "IWITextSetStrokeColor");
        OPtr<Object> stroke;
        if (Object* current = format.Obj(tag::kTextStroke))
            stroke = OPtr<Object>(current->Clone());
        if (!stroke && self && self->vtbl->IWIInitBasicStrokeRec && self->vtbl->IWINewBasicStroke) {
            PexBasicStrokeRec record{};
            self->vtbl->IWIInitBasicStrokeRec(self, &record);
            stroke = OPtr<Object>(static_cast<Object*>(self->vtbl->IWINewBasicStroke(self, &record)));
        }
        auto* procedure = ObjectCast<Procedure>(stroke.get());
        if (!procedure)
            return 0;
        procedure->SetObjectProp(PropName(Prop::kColor), 0, ink);
        PendingCharFormat f;
        f.present = kHasStroke;
        f.stroke = stroke.get();
        return ApplyCharFormat(element, position, count, f);
    });
}

// --- Setting paragraph attributes

// A spacing triple strictly ordered: an equal minimum goes 0.05 down, an
// equal maximum 0.05 up (the plug-in's record is changed too).
constexpr Fixed kSpacingStep = 3276;
void OrderTriple(int32_t& low, int32_t optimum, int32_t& high) {
    if (low == optimum)
        low -= kSpacingStep;
    if (optimum == high)
        high += kSpacingStep;
}

// A step of the plug-in's command that merges paragraph tags into the
// paragraphs from first to last of a text, keeping each paragraph's own
// tags for the undo; the blocks showing the text are composed and redrawn
// either way. Memory only, never filed.
class ParaTagsStep final : public Command {
public:
    OPtr<TString> story;
    OPtr<TextFormatter> block;
    OPtr<VDict> tags;
    int32_t first = 0, last = 0;

    void Do() override {
        saved_.clear();
        for (int32_t i = first; i <= last; ++i)
            if (Paragraph* p = story->ParagraphAt(i))
                saved_.emplace_back(ObjectCast<VDict>(p->GetTags() ? p->GetTags()->Clone() : nullptr));
        const int32_t from = story->ParagraphStart(first);
        const int32_t to = std::min(story->ParagraphStart(last) + story->ParagraphAt(last)->Length() + 1,
                                    story->PositionCount());
        story->ApplyTags(from, to - from, tags.get(), nullptr, false);
        Redraw();
    }
    void Undo() override {
        for (int32_t i = first; i <= last && size_t(i - first) < saved_.size(); ++i)
            if (Paragraph* p = story->ParagraphAt(i); p && saved_[size_t(i - first)])
                p->SetFormat(saved_[size_t(i - first)].get(), nullptr);
        const TagValue whole = TagValue::Int(-1);
        story->PutTag(tag::kTextEditStart, &whole);
        Redraw();
    }

private:
    void Redraw() {
        DocMan* document = GetDocMan();
        if (!document || !block)
            return;
        block->Recompose(-1, 0);
        document->ElementChanged(block.get(), 0, true);
    }
    std::vector<OPtr<VDict>> saved_;
};

// The paragraph tags applied to every paragraph the visible range touches:
// in the document through a step of the plug-in's open command (one undo
// step; silently 0 without a command); a text element the plug-in has not
// inserted, directly.
int32_t ApplyParaTags(::ElemHandle element, int32_t position, int32_t count, VDict* tags) {
    TextFormatter* formatter = nullptr;
    TString* story = TextOfHandle(element, "IWITextSetParaAttrs", &formatter);
    if (!story || count <= 0)
        return 0;
    const int32_t raw = callbacktext_detail::CurrentRawPosition(element, story, position);
    int32_t rawCount = callbacktext_detail::VisibleToRawCount(story, raw, count);
    rawCount = std::max(1, std::min(rawCount, story->PositionCount() - raw));
    if (!formatter || !CbkInDocumentTree(formatter)) {
        story->ApplyTags(raw, rawCount, tags, nullptr, false);
        return 1;
    }
    if (!GetOpenPlugInCommand())
        return 0;
    DocMan* document = CbkGetDocMan("IWITextSetCharAttrs");
    if (!document)
        return 0;
    TString::ParagraphInfo first, last;
    if (!story->GetParagraphInfo(-1, raw, &first) || !story->GetParagraphInfo(-1, raw + rawCount - 1, &last))
        return 0;
    OPtr<ParaTagsStep> step(NewObject<ParaTagsStep>());
    step->Command::Init(classid::kCommand, document, MNameIntern("Paragraph Attributes"));
    step->story = story;
    step->block = formatter;
    step->tags = tags;
    step->first = first.index;
    step->last = last.index;
    return CbkRequireOpenCommand(step.get()) ? 1 : 0;
}

// The selected groups of a paragraph record as paragraph tags, the
// spacing triples ordered first (in the record too).
void BuildParaTags(TextParaAttrs* a, VDict* t) {
    if (a->setAlignment)
        PutTagInt(t, tag::kAlignment, a->alignment);
    if (a->setIndents) {
        PutTagFixed(t, tag::kFirstIndent, a->indentC);
        PutTagFixed(t, tag::kLeftIndent, a->indentA);
        PutTagFixed(t, tag::kRightIndent, a->indentB);
    }
    if (a->setSpacing) {
        PutTagFixed(t, tag::kSpaceBefore, a->spaceBefore);
        PutTagFixed(t, tag::kSpaceAfter, a->spaceAfter);
    }
    if (a->setWordSpacing) {
        OrderTriple(a->wordSpaceMin, a->wordSpaceOpt, a->wordSpaceMax);
        PutTagFixed(t, tag::kWordSpaceMin, a->wordSpaceMin);
        PutTagFixed(t, tag::kWordSpaceOpt, a->wordSpaceOpt);
        PutTagFixed(t, tag::kWordSpaceMax, a->wordSpaceMax);
    }
    if (a->setLetterSpacing) {
        OrderTriple(a->letterSpaceMin, a->letterSpaceOpt, a->letterSpaceMax);
        PutTagFixed(t, tag::kLetterSpaceMin, a->letterSpaceMin);
        PutTagFixed(t, tag::kLetterSpaceOpt, a->letterSpaceOpt);
        PutTagFixed(t, tag::kLetterSpaceMax, a->letterSpaceMax);
    }
    if (a->setParaValue5700)
        PutTagFixed(t, tag::kFlushZone, a->paraValue5700);
    if (a->setParaValue5724)
        PutTagFixed(t, tag::kRaggedWidth, a->paraValue5724);
    if (a->setParaFlag5610)
        PutTagInt(t, tag::kHyphenate, a->paraFlag5610 ? 1 : 0);
    if (a->setParaFlag5618)
        PutTagInt(t, tag::kNoHyphenateCaps, a->paraFlag5618 ? 1 : 0);
    if (a->setParaCount5643)
        PutTagInt(t, tag::kKeepLines, a->paraCount5643);
}

int32_t TextSetParaAttrs(::IPexIwCallback*, ::ElemHandle element, int32_t position, int32_t count,
                         TextParaAttrs* a) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        if (!a)
            return 0;
        if (count <= 0) {
            CbkDebugPrint("IWITextSetParaAttrs: Warning - setting 0 or negative number of characters.\n");
            return 0;
        }
        OPtr<VDict> tags(NewTagSet());
        BuildParaTags(a, tags.get());
        return ApplyParaTags(element, position, count, tags.get());
    });
}

// --- The document's current text attributes

VDict* CurrentTextAttrs(DocMan* document) {
    return document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr;
}

int32_t TextGetDefaultAttrs(::IPexIwCallback*, TextCharAttrs* charOut, TextParaAttrs* paraOut) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        VDict* current = CurrentTextAttrs(GetCurrentDocMan());
        if (!current)
            return 0;
        if (charOut) {
            CharFormat format;
            AccumulateCharFormat(current, &format);
            FillCharAttrs(format, charOut);
        }
        if (paraOut) {
            ParaFormat format;
            GetParaFormat(current, &format);
            FillParaAttrs(format, paraOut);
        }
        return 1;
    });
}

// The selected values merged into a copy of the document's current text
// attributes, which then become its current ones (its listeners told); the
// font only when style, size and family are all selected. Nothing changes
// on failure.
int32_t TextSetDefaultAttrs(::IPexIwCallback*, const TextCharAttrs* c, TextParaAttrs* p) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = GetCurrentDocMan();
        VDict* current = CurrentTextAttrs(document);
        if (!current)
            return 0;
        OPtr<VDict> copy(ObjectCast<VDict>(current->Clone()));
        if (!copy)
            Raise(-108);
        if (c) {
            if ((c->setFill && c->fill && !IsValidObject(c->fill)) ||
                (c->setStroke && c->stroke && !IsValidObject(c->stroke)))
                return 0;
            OPtr<VDict> t(NewTagSet());
            if (c->setFill)
                PutTagObject(t.get(), tag::kTextFill, static_cast<Object*>(c->fill));
            if (c->setStroke)
                PutTagObject(t.get(), tag::kTextStroke, static_cast<Object*>(c->stroke));
            if (c->setKeepOnSameLine)
                PutTagInt(t.get(), tag::kNoBreak, c->keepOnSameLine ? 1 : 0);
            if (c->setHyphenationFlag)
                PutTagInt(t.get(), tag::kNoHyphenate, c->hyphenationFlag ? 1 : 0);
            if (c->setHorizontalScale)
                PutTagFixed(t.get(), tag::kHorizontalScale, c->horizontalScale);
            if (c->setLeadingMode)
                PutTagInt(t.get(), tag::kLeadingMode, c->leadingMode);
            if (c->setLeading)
                PutTagFixed(t.get(), tag::kLeading, c->leading);
            if (c->setBaselineShift)
                PutTagFixed(t.get(), tag::kBaselineShift, c->baselineShift);
            if (c->setRangeKerning)
                PutTagFixed(t.get(), tag::kRangeKern, c->rangeKerning);
            if (c->setStyle && c->setPointSize && c->setFontName) {
                const std::string family(c->fontName, strnlen(c->fontName, sizeof c->fontName));
                OPtr<KVXFont> font(CreateKVXFont(classid::kKVXFont, MNameIntern(family), c->styleIndex, c->pointSize));
                if (font)
                    PutTagObject(t.get(), tag::kFont, font.get());
            }
            MergeTags(copy.get(), t.get());
        }
        if (p) {
            OPtr<VDict> t(NewTagSet());
            BuildParaTags(p, t.get());
            MergeTags(copy.get(), t.get());
        }
        document->SetValue("TextAttrsCur", copy.get());
        return 1;
    });
}

int32_t ApplyCjkCharValues(::ElemHandle element, int32_t position, int32_t count, const CjkCharValues& values) {
    PendingCharFormat f;
    if (values.setVerticalScale) {
        f.present |= kHasCjkVerticalScale;
        f.verticalScale = values.verticalScale;
    }
    if (values.setMode) {
        f.present |= kHasCjkMode;
        f.cjkMode = values.mode;
    }
    if (values.setValue) {
        f.present |= kHasCjkValue;
        f.cjkValue = values.value;
    }
    return ApplyCharFormat(element, position, count, f);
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
    t.IWITextSetCharAttrs = TextSetCharAttrs;
    t.IWITextSetParaAttrs = TextSetParaAttrs;
    t.IWITextGetDefaultAttrs = TextGetDefaultAttrs;
    t.IWITextSetDefaultAttrs = TextSetDefaultAttrs;
    t.IWITextSetColor = TextSetColor;
    t.IWITextSetStrokeColor = TextSetStrokeColor;
}

}  // namespace iw
