/*
 * Builds, measures and prints text effects, each a tag set whose interned kind name picks the
 * branch taken when it is set up, measured, noted or printed. NewTEffect stores a kind's defaults,
 * and a line effect then gets its offset, thickness and colour from SetupLineEffect, scaled to a
 * text size. For printing, NoteResources announces templates and colours, and WritePS either
 * builds a call of a prolog procedure or draws through the request's sink. Those procedures come
 * from TextEffectsProlog, so its template numbers and the ones in NoteResources must stay in step.
 * The selection size hook and the prolog text are static, shared by all effects.
 */
#include "text/content/TEffect.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NumberText.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Db/Block.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VeltoManager.h"
#include "fonts/KVXFont.h"

namespace iw {

IW_REGISTER_CLASS(TEffect);

namespace teffect_detail {

// Interned names are unique for a given text, so comparing pointers is enough. A null kind matches
// no name, so an effect without a kind falls through the if chains below.
bool KindIs(const MName* kind, std::string_view name) {
    return kind && kind == MNameIntern(name);
}

void PutFixed(TEffect* effect, TagId id, Fixed value) {
    const TagValue v = TagValue::Fixed(value);
    effect->PutTag(id, &v);
}

void PutObject(TEffect* effect, TagId id, Object* value) {
    const TagValue v = TagValue::Obj(value);
    effect->PutTag(id, &v);
}

void PutBool(TEffect* effect, TagId id, bool value) {
    const TagValue v = TagValue::Bool(value);
    effect->PutTag(id, &v);
}

constexpr Fixed kDefaultLineEffectSize = 24 * kFixedOne;
// 10 % of full strength.
constexpr uint16_t kHighlightTint = 6553;

}  // namespace teffect_detail

MName* TEffect::GetKind() const {
    TagValue v;
    GetTag(tag::kEffectKind, &v);
    return ObjectCast<MName>(v.AsObject());
}

// An effect whose kind is missing or unknown answers false, unlike a null effect, so false alone
// does not prove a line effect.
bool TEffect::IsCharEffect(const TEffect* effect) {
    using teffect_detail::KindIs;
    if (!effect)
        return true;
    MName* kind = effect->GetKind();
    return KindIs(kind, "InlineEffect") || KindIs(kind, "ShadowEffect") || KindIs(kind, "ZoomEffect");
}

namespace teffect_detail {
// The text size of the manager's selection, from the text containers'
// layer above (0 when it tells none); plain storage, so that the static
// initialiser that installs it is never undone.
SelectionTextSizeHook g_selectionTextSize = nullptr;
}  // namespace teffect_detail

void SetSelectionTextSizeHook(SelectionTextSizeHook hook) { teffect_detail::g_selectionTextSize = hook; }

// Takes the first size that is not 0: a 0 from the hook or from the default font counts as "no
// answer" and lets the next source try. A null manager goes straight to 24.0.
Fixed TEffect::CurrentTextSize(VeltoManager* manager) {
    if (!manager)
        return teffect_detail::kDefaultLineEffectSize;
    // The first text container of the selection: the font size at its
    // text's selection start, times its copyfit scale.
    if (SelectionTextSizeHook hook = teffect_detail::g_selectionTextSize) {
        if (const Fixed size = hook(manager); size != 0)
            return size;
    }
    // The document's current text attributes.
    if (Object* defaults = manager->GetValue(MNameIntern("TextAttrsDflts"))) {
        if (auto* font = ObjectCast<KVXFont>(GetTagObject(defaults, tag::kFont)); font && font->GetSize() != 0)
            return font->GetSize();
    }
    return teffect_detail::kDefaultLineEffectSize;
}

// The four tags are written whatever the kind, so a second call leaves nothing of the former
// geometry. For the same reason a zoom or inline effect passed in would lose its own two values to
// offset 0 and thickness 1.0.
void TEffect::SetupLineEffect(TEffect* effect, VeltoManager* manager, Color6* color, Fixed size) {
    using namespace teffect_detail;
    if (!effect)
        return;
    Fixed s = size;
    if (s <= 0)
        s = manager ? CurrentTextSize(manager) : kDefaultLineEffectSize;
    MName* kind = effect->GetKind();
    Fixed offset = 0;
    Fixed thickness = kFixedOne;
    bool overprint = true;
    // Declared outside the branches because the tinted colour made for a highlight is still needed
    // after its guard has gone out of scope.
    OPtr<Object> paint(color);
    if (KindIs(kind, "UnderlineEffect")) {
        offset = -2 * kFixedOne;
    } else if (KindIs(kind, "StrikethroughEffect")) {
        offset = s / 4;
    } else if (KindIs(kind, "HighlightEffect")) {
        // The line is stroked centred on its offset, so a raised offset with a full-size thickness
        // covers the text: at size 12.0 an offset of 3.0 and a thickness of 12.0 reach from -3.0
        // to 9.0, and an offset of 4.0 from -2.0 to 10.0.
        offset = GetEditionCode() != 0 ? s / 3 : s / 4;
        thickness = s;
        overprint = false;
        if (color) {
            NewGuard<TintColor6> tint(NewTintColor6());
            tint->Init(color, kHighlightTint);
            paint = tint.get();
        }
    }
    PutObject(effect, tag::kEffectColor, paint.get());
    PutFixed(effect, tag::kEffectValueA, offset);
    PutFixed(effect, tag::kEffectValueB, thickness);
    PutBool(effect, tag::kEffectOverprint, overprint);
}

namespace teffect_detail {

Fixed GetFixedTag(const TEffect* e, TagId id) {
    TagValue v;
    e->GetTag(id, &v);
    return v.AsFixed();
}

Object* GetObjectTag(const TEffect* e, TagId id) {
    TagValue v;
    e->GetTag(id, &v);
    return v.AsObject();
}

bool IsLineKind(const MName* kind) {
    return KindIs(kind, "UnderlineEffect") || KindIs(kind, "StrikethroughEffect") || KindIs(kind, "HighlightEffect");
}

// 24 characters are ample: the longest int64_t takes 20 with its sign. to_chars writes no
// terminator, hence the end pointer in the return.
std::string Decimal(int64_t v) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

}  // namespace teffect_detail

// 1.5 gives "1.500000", and the smallest step, 1/65536, gives "0.000015". The widest value,
// -32768.000000, needs 13 characters, well within the buffer.
std::string SixDecimals(Fixed value) {
    char buffer[48];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(value), std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

// An object that is no Color6 is treated like none at all. The braces defer the colour: the prolog
// procedure receives it as an operand and can run it when it needs it. iwspot is the catch-all for
// whatever DescribeColor reports as neither RGB nor CMYK.
std::string EffectColorProc(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    if (!c)
        return "{}";
    std::string operands;
    const int16_t kind = DescribeColor(c, &operands, 1, false);
    const char* op = kind == kColorTextRgb || kind == kColorTextNamedRgb ? " setrgbcolor"
                     : kind == kColorTextCmyk                              ? " setcmykcolor"
                                                                           : " iwspot";
    return "{" + operands + op + "}";
}

// The returned reference is to one static string that the next call clears and refills, so a
// caller that keeps the text must copy it.
const std::string& TextEffectsProlog() {
    // The templates the print pre-pass asks for (NoteResources: 64, then 67
    // and 66), read afresh so that another template source is followed.
    static std::string prolog;
    prolog.clear();
    for (int32_t number : {64, 67, 66}) {
        std::string text;
        RunPostResource(text, number);
        prolog += text;
        prolog += "\n";
    }
    return prolog;
}

// 69468 / 65536 is 1.06. The extra 0.06 is the same share of the text size that EffectOutset adds
// to the right of and below a shadow.
Fixed TEffect::AdvanceFactor() const {
    return teffect_detail::KindIs(GetKind(), "ShadowEffect") ? 69468 : kFixedOne;
}

// out may be null when just the factor is wanted. A kind not handled here reaches nowhere beyond
// the glyphs and has factor 1.0. A shadow's factor is 1.0 here too; its 1.06 comes from
// AdvanceFactor, so the two results can't stand in for each other.
Fixed TEffect::EffectOutset(EffectOutsetRect* out, Fixed size) const {
    using namespace teffect_detail;
    EffectOutsetRect r;
    Fixed factor = kFixedOne;
    MName* kind = GetKind();
    const Fixed a = GetFixedTag(this, tag::kEffectValueA);
    const Fixed b = GetFixedTag(this, tag::kEffectValueB);
    if (KindIs(kind, "InlineEffect")) {
        TagValue n;
        GetTag(tag::kEffectCount, &n);
        // Each ring adds both widths: 3.0 and 1.0 with two rings reach 8.0 on each side. The
        // product is formed in 64 bits and clamped, since a large count would overflow a Fixed.
        const auto all = static_cast<Fixed>(
            std::clamp<int64_t>((static_cast<int64_t>(a) + b) * n.AsInt(), INT32_MIN, INT32_MAX));
        r = {all, all, all, all};
    } else if (KindIs(kind, "ShadowEffect")) {
        // 3932 / 65536 is 0.06, so text of 24.0 gets about 1.44 at the right and bottom; left and
        // top stay 0.
        const Fixed d = FixedMul(size, 3932);
        r.bottom = d;
        r.right = d;
    } else if (KindIs(kind, "ZoomEffect")) {
        // The larger distance is reserved on all four sides: 20.0 and 5.0 give 20.0 everywhere.
        const Fixed all = std::max(a, b);
        r = {all, all, all, all};
        factor = GetFixedTag(this, tag::kEffectScale);
    } else if (IsLineKind(kind)) {
        // A stroke straddles its path, so half the thickness goes to each side.
        r.bottom = b / 2;
        r.top = b / 2;
    }
    if (out)
        *out = r;
    return factor;
}

bool TEffect::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    for (TagId id : {tag::kEffectColor, tag::kEffectColor2}) {
        Object* c = teffect_detail::GetObjectTag(this, id);
        if (!c)
            continue;
        if (c == color)
            return true;
        // A stored colour may itself be built from others, so after the identity test the question
        // is passed down to it. Objects that are no MpObject can't be asked and are skipped.
        if (auto* mp = dynamic_cast<MpObject*>(c); mp && mp->UsesColor(color, flags, redraw, docMan))
            return true;
    }
    return false;
}

int32_t TEffect::Compare(const Object* other) const {
    if (!other)
        return 1;
    if (GetClassId() != other->GetClassId())
        return GetClassId() < other->GetClassId() ? -1 : 1;
    // The class ids are equal at this point, which is what makes this cast valid.
    const auto* o = static_cast<const TEffect*>(other);
    if (TagCount() != o->TagCount())
        return TagCount() < o->TagCount() ? -1 : 1;
    // Walking this object's tags alone is enough: the counts are equal, so if the other holds each
    // of these ids it can't have an extra one. Tags are looked up by id, not by index.
    for (int32_t i = 0; i < TagCount(); ++i) {
        TagValue mine;
        const TagId id = GetTagAt(i, &mine);
        TagValue theirs;
        if (!(const_cast<TEffect*>(o)->TagState(id) & kTagPresent))
            return -1;
        o->GetTag(id, &theirs);
        int32_t c = 0;
        if (IsObjectTag(id))
            c = CompareObjects(mine.AsObject(), theirs.AsObject());
        else if (mine.AsInt() != theirs.AsInt())
            c = mine.AsInt() < theirs.AsInt() ? -1 : 1;
        if (c != 0)
            return c;
    }
    return 0;
}

// Character effects replace the contents of out with their call. Line effects send everything to
// the emitter and leave just the newline; without an emitter they draw nothing.
void TEffect::WritePS(const EffectPSRequest& request, std::string* out) const {
    using namespace teffect_detail;
    if (!out)
        return;
    MName* kind = GetKind();
    const Fixed a = GetFixedTag(this, tag::kEffectValueA);
    const Fixed b = GetFixedTag(this, tag::kEffectValueB);
    Object* first = GetObjectTag(this, tag::kEffectColor);
    Object* second = GetObjectTag(this, tag::kEffectColor2);
    if (KindIs(kind, "ShadowEffect")) {
        *out = request.show + " stsh";
    } else if (KindIs(kind, "InlineEffect")) {
        TagValue n;
        GetTag(tag::kEffectCount, &n);
        *out = EffectColorProc(second) + " " + EffectColorProc(first) + " " + SixDecimals(a) + " " + SixDecimals(b) +
               " " + Decimal(n.AsInt()) + " 45 inlin";
    } else if (KindIs(kind, "ZoomEffect")) {
        *out = EffectColorProc(first);
        for (int i : {2, 1, 0, 3})
            *out += " " + FixedToText(request.box[i]);
        // The scale goes out as a percentage, so 1.0 becomes "100.000000". Scales of 328.0 and
        // more would not fit a Fixed once multiplied and are held at its limit.
        const Fixed percent = static_cast<Fixed>(
            std::clamp<int64_t>(static_cast<int64_t>(GetFixedTag(this, tag::kEffectScale)) * 100, INT32_MIN, INT32_MAX));
        *out += " " + EffectColorProc(second) + " " + SixDecimals(a) + " " + SixDecimals(b) + " " +
                SixDecimals(percent) + " extrude";
    } else if (IsLineKind(kind) && request.emitter) {
        EffectPSSink& e = *request.emitter;
        // The path is written first, then width, colours and overprint are set, and "S" strokes it
        // with them. With x 100.0, shift 5.0 and width 50.0 the line runs from 105.0 to 155.0.
        try {
            e.SetState(0, nullptr, 0);
            e.SetState(15, nullptr, request.state15);
            e.SetState(8, nullptr, 0);
            const Fixed x0 = request.x + request.shift;
            const Fixed y = request.y + a;
            e.Write(FixedToText(x0) + " " + FixedToText(y) + " m\r\n");
            e.Write(FixedToText(x0 + request.width) + " " + FixedToText(y) + " L\r\n");
            e.SetState(6, nullptr, b);
            e.SetState(2, first, 0);
            TagValue over;
            GetTag(tag::kEffectOverprint, &over);
            e.SetState(3, nullptr, over.AsBool() ? 1 : 0);
            e.SetState(4, second, 0);
            e.Write("S\n");
            // The second colour and overprint are put back after the stroke so that they don't
            // carry over to what is drawn next.
            if (second)
                e.SetState(4, nullptr, 0);
            e.SetState(3, nullptr, 0);
            e.SetState(1, nullptr, 0);
        } catch (...) {
            // State 1 ends the drawing, so it has to be sent on failure as well before the
            // exception goes on.
            e.SetState(1, nullptr, 0);
            throw;
        }
        out->clear();
    }
    *out += "\n";
}

// The guard owns the effect until Hand passes it to the caller, so an exception from one of the
// puts doesn't leak it. A line effect's zeros are placeholders until SetupLineEffect runs.
TEffect* NewTEffect(MName* kind) {
    using namespace teffect_detail;
    NewGuard<TEffect> effect(NewObject<TEffect>());
    PutObject(effect.get(), tag::kEffectKind, kind);
    if (KindIs(kind, "InlineEffect")) {
        PutFixed(effect.get(), tag::kEffectValueA, 3 * kFixedOne);
        PutFixed(effect.get(), tag::kEffectValueB, kFixedOne);
        const TagValue rings = TagValue::Int(1);
        effect->PutTag(tag::kEffectCount, &rings);
    } else if (KindIs(kind, "ZoomEffect")) {
        PutFixed(effect.get(), tag::kEffectValueA, 20 * kFixedOne);
        PutFixed(effect.get(), tag::kEffectValueB, 20 * kFixedOne);
        PutFixed(effect.get(), tag::kEffectScale, kFixedOne);
    } else if (KindIs(kind, "UnderlineEffect") || KindIs(kind, "StrikethroughEffect") ||
               KindIs(kind, "HighlightEffect")) {
        PutFixed(effect.get(), tag::kEffectValueA, 0);
        PutFixed(effect.get(), tag::kEffectValueB, 0);
        PutBool(effect.get(), tag::kEffectOverprint, true);
    }
    return effect.Hand();
}

}  // namespace iw

namespace iw {

// Works in place: the adjusted colours overwrite the stored ones, and a second call would adjust
// the adjusted colours again. Call it on a copy if the effect's own colours are still needed.
void TEffect::ApplyLensEffects() {
    using teffect_detail::KindIs;
    MName* kind = GetKind();
    if (!kind || KindIs(kind, "ShadowEffect"))
        return;
    auto adjust = [this](TagId id) {
        auto* color = ObjectCast<Color6>(GetTagObject(this, id));
        if (!color)
            return;
        OPtr<Color6> adjusted(ApplyLensEffectsToColor(color, nullptr, 0));
        // A null result means there is nothing to change, and the tag keeps its colour.
        if (adjusted)
            PutTagObject(this, id, adjusted.get());
    };
    adjust(tag::kEffectColor);
    if (KindIs(kind, "InlineEffect") || KindIs(kind, "ZoomEffect"))
        adjust(tag::kEffectColor2);
}

// With declare, template 64 is requested even for line effects and for an effect without a kind;
// without it, just the colours are noted.
void TEffect::NoteResources(PSEmitter* emitter, Block* jobBlock, bool declare) {
    using teffect_detail::KindIs;
    if (!emitter)
        return;
    if (declare)
        emitter->NeedResource(64);
    MName* kind = GetKind();
    auto note = [emitter](Object* color) {
        if (color)
            emitter->NoteColor(color);
    };
    if (KindIs(kind, "ShadowEffect")) {
        if (jobBlock)
            note(jobBlock->FindColorOfKind(2));
    } else if (KindIs(kind, "InlineEffect")) {
        if (declare)
            emitter->NeedResource(67);
        // The colours are noted in the order WritePS emits them: second before first for inline,
        // first before second for zoom.
        note(GetTagObject(this, tag::kEffectColor2));
        note(GetTagObject(this, tag::kEffectColor));
    } else if (KindIs(kind, "ZoomEffect")) {
        if (declare)
            emitter->NeedResource(66);
        note(GetTagObject(this, tag::kEffectColor));
        note(GetTagObject(this, tag::kEffectColor2));
    } else if (kind) {
        note(GetTagObject(this, tag::kEffectColor));
    }
}

}  // namespace iw
