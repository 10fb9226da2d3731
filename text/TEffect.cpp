/*
 * Makes text effects and works out the values of those drawn as a line or band along text. An
 * effect carries its kind as an interned name in one of its tags, and the other values are chosen
 * by that kind. NewTEffect puts the kind and starting values; SetupLineEffect reads the kind back
 * and overwrites color, offset, thickness and overprint, so the kind must be in place first.
 */
#include "text/TEffect.h"

#include <string_view>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Paint/Color6.h"

namespace iw {

IW_REGISTER_CLASS(TEffect);

namespace teffect_detail {

// Names are interned, so equal names are one object and comparing pointers is enough. A null kind
// matches nothing.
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

bool TEffect::IsCharEffect(const TEffect* effect) {
    using teffect_detail::KindIs;
    // A missing effect counts as a character effect; an effect without a kind, or of a kind not
    // listed below, does not.
    if (!effect)
        return true;
    MName* kind = effect->GetKind();
    return KindIs(kind, "InlineEffect") || KindIs(kind, "ShadowEffect") || KindIs(kind, "ZoomEffect");
}

Fixed TEffect::CurrentTextSize(VeltoManager*) {
    // The font size of the selected text or of the document's current text
    // attributes is the text composer's to tell; without it every line
    // effect is set up for the default size.
    return teffect_detail::kDefaultLineEffectSize;
}

void TEffect::SetupLineEffect(TEffect* effect, VeltoManager* manager, Color6* color, Fixed size) {
    using namespace teffect_detail;
    if (!effect)
        return;
    Fixed s = size;
    // A size of zero or less means that the caller has none to give.
    if (s <= 0)
        s = manager ? CurrentTextSize(manager) : kDefaultLineEffectSize;
    MName* kind = effect->GetKind();
    Fixed offset = 0;
    Fixed thickness = kFixedOne;
    bool overprint = true;
    OPtr<Object> paint(color);
    if (KindIs(kind, "UnderlineEffect")) {
        offset = -2 * kFixedOne;
    } else if (KindIs(kind, "StrikethroughEffect")) {
        // At size 12 a strikethrough gets offset 3. A highlight gets thickness 12 and offset 4
        // with a nonzero edition code, 3 otherwise. The underline's offset does not depend on the
        // size.
        offset = s / 4;
    } else if (KindIs(kind, "HighlightEffect")) {
        offset = GetEditionCode() != 0 ? s / 3 : s / 4;
        thickness = s;
        overprint = false;
        if (color) {
            NewGuard<TintColor6> tint(NewTintColor6());
            tint->Init(color, kHighlightTint);
            paint = tint.get();
        }
    }
    // A kind not named above still gets all four tags: the plain color, offset 0, thickness 1 and
    // overprint on.
    PutObject(effect, tag::kEffectColor, paint.get());
    PutFixed(effect, tag::kEffectValueA, offset);
    PutFixed(effect, tag::kEffectValueB, thickness);
    PutBool(effect, tag::kEffectOverprint, overprint);
}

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
        // The zeros stand only until SetupLineEffect derives values from a text size.
        PutFixed(effect.get(), tag::kEffectValueA, 0);
        PutFixed(effect.get(), tag::kEffectValueB, 0);
        PutBool(effect.get(), tag::kEffectOverprint, true);
    }
    return effect.Hand();
}

}  // namespace iw
