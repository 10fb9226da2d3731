/*
 * Turns an old effect record, a kind plus a list of settings, into a fill, a stroke and a TEffect.
 * Settings arrive through InitWith and SetSettings, or from a stream through FileFields followed
 * by FileElements. The Make methods and EffectOutset switch on the kind and read settings by fixed
 * index, so the same index means different things under different kinds. The named property
 * setters instead look settings up by type and rank through NthOfType. Both routes depend on the
 * order of the list, so inserting or moving a setting changes what each of them finds.
 */
#include "text/content/TextEffs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(TextEffs);

namespace {

void PutFixedTag(TEffect* e, TagId id, Fixed v) {
    const TagValue value = TagValue::Fixed(v);
    e->PutTag(id, &value);
}
void PutObjectTag(TEffect* e, TagId id, Object* o) {
    const TagValue value = TagValue::Obj(o);
    e->PutTag(id, &value);
}

// The product is formed in 64 bits and clamped, so a whole number beyond the 16.16 range saturates
// instead of wrapping: 40000 becomes INT32_MAX, just under 32768.0.
Fixed Whole(int32_t v) { return static_cast<Fixed>(std::clamp<int64_t>(int64_t(v) * kFixedOne, INT32_MIN, INT32_MAX)); }
// Percent to 16.16 fraction, with the same clamping: 150 gives 1.5.
Fixed Hundredths(int32_t v) { return static_cast<Fixed>(std::clamp<int64_t>(int64_t(v) * kFixedOne / 100, INT32_MIN, INT32_MAX)); }

}  // namespace

void TextEffs::InitWith(Object* color) {
    first_.reset();
    second_.reset();
    scale_ = kFixedOne;
    kind_ = valueA_ = valueB_ = valueC_ = 0;
    flagA_ = flagB_ = 0;
    settings_.clear();
    if (color) {
        kind_ = 6;
        auto setting = [](int16_t type, int32_t value, Object* object = nullptr) {
            Setting s;
            s.words[0] = type;
            s.value = value;
            s.object = object;
            return s;
        };
        // The order is what the kind 6 readers expect: 1 stroke colour, 2 stroke width, 3 fill
        // flags, 4 fill on, 5 stroke flags, 6 stroke on. There is no setting 7, so MakeStroke
        // reads its miter angle as 0.
        SetSettings({setting(4, 0), setting(1, 0, color), setting(3, kFixedOne), setting(2, 0), setting(2, 1),
                     setting(2, 0), setting(2, 1)});
    }
}

void TextEffs::SetSettings(std::vector<Setting> settings) {
    // The element count is set before the list is replaced, so when it fails the raise leaves
    // settings_ as it was.
    if (!SetElemCount(static_cast<int32_t>(settings.size())))
        Raise(err::kMemory);
    settings_ = std::move(settings);
}

// The fill takes the caller's colour, never one from the settings. Kinds 4 and 122 are among those
// that answer null: 4 is drawn by its stroke alone, 122 by its TEffect.
Object* TextEffs::MakeFill(Object* color) const {
    uint16_t flags = 0;
    switch (kind_) {
    case 1: case 2: case 3: case 5: case 123:
        break;
    case 6:
        if (ValueAt(4) == 0)
            return nullptr;
        flags = static_cast<uint16_t>(ValueAt(3));
        break;
    default:
        return nullptr;
    }
    NewGuard<BasicFill> fill(NewBasicFill());
    fill->SetColorAndFlags(color, flags);
    return fill.Hand();
}

// Kinds 2 and 4 stroke in the caller's colour, kinds 6 and 123 in the colour held by setting 1.
// Only kind 2 uses the text size.
Object* TextEffs::MakeStroke(Object* color, Fixed size) const {
    Fixed width = 0;
    Fixed miter = 2 * kFixedOne;
    uint16_t flags = 0;
    Object* paint = color;
    switch (kind_) {
    case 2:
        // One twentieth of the size, but at least 0.5: size 12 gives 0.6, size 8 would give 0.4
        // and gets 0.5.
        width = std::max(size / 20, kFixedOne / 2);
        break;
    case 4:
        // About 0.15 in 16.16, whatever the text size.
        width = 9830;
        break;
    case 6: {
        if (ValueAt(6) == 0)
            return nullptr;
        paint = ObjectAt(1);
        width = ValueAt(2);
        // Setting 7 is an angle in 16.16 degrees, and the miter limit is 1 / sin(angle / 2): 60
        // degrees gives 2. The floor of 0.02 avoids dividing by zero and caps the result at 50,
        // which is also what a missing setting 7 yields.
        const double half = FixedToDouble(ValueAt(7)) / 2 * 3.14159265358979323846 / 180;
        miter = DoubleToFixed(std::min(50.0, 1 / std::max(std::sin(half), 0.02)));
        flags = static_cast<uint16_t>(ValueAt(5));
        break;
    }
    case 123:
        // A plain stroke is made only when the two widths agree.
        if (ValueAt(2) != ValueAt(3))
            return nullptr;
        paint = ObjectAt(1);
        width = Whole(ValueAt(3));
        break;
    default:
        return nullptr;
    }
    NewGuard<BasicLine> line(NewBasicLine());
    line->Set(paint, nullptr, width, 0, 1, miter, flags);
    return line.Hand();
}

TEffect* TextEffs::MakeTEffect(Object* color) const {
    switch (kind_) {
    case 5:
        return NewTEffect(MNameIntern("ShadowEffect"));
    case 122: {
        NewGuard<TEffect> e(NewTEffect(MNameIntern("ZoomEffect")));
        PutObjectTag(e.get(), tag::kEffectColor, color);
        PutObjectTag(e.get(), tag::kEffectColor2, ObjectAt(1));
        PutFixedTag(e.get(), tag::kEffectValueA, Whole(ValueAt(2)));
        PutFixedTag(e.get(), tag::kEffectValueB, Whole(ValueAt(3)));
        PutFixedTag(e.get(), tag::kEffectScale, Hundredths(ValueAt(4)));
        return e.Hand();
    }
    case 123: {
        NewGuard<TEffect> e(NewTEffect(MNameIntern("InlineEffect")));
        // The colours go the other way round than for kind 122: here the setting's colour is the
        // first and the caller's the second.
        PutObjectTag(e.get(), tag::kEffectColor, ObjectAt(1));
        PutObjectTag(e.get(), tag::kEffectColor2, color);
        PutFixedTag(e.get(), tag::kEffectValueA, Whole(ValueAt(2)));
        PutFixedTag(e.get(), tag::kEffectValueB, Whole(ValueAt(3)));
        const TagValue rings = TagValue::Int(ValueAt(4));
        e->PutTag(tag::kEffectCount, &rings);
        return e.Hand();
    }
    default:
        return nullptr;
    }
}

Fixed TextEffs::EffectOutset(EffectOutsetRect* out, Fixed size) const {
    EffectOutsetRect r;
    Fixed factor = kFixedOne;
    switch (kind_) {
    case 2:
        r = {size / 20, size / 20, size / 20, size / 20};
        break;
    case 3:
    case 6:
        // Half the width, since a stroke is centred on the outline and only its outer half adds
        // reach.
        if (ValueAt(6) != 0) {
            const Fixed half = ValueAt(2) / 2;
            r = {half, half, half, half};
        }
        // Kind 3 replaces the horizontal reach, whatever the stroke gave; top and bottom keep the
        // stroke's half width or 0.
        if (kind_ == 3) {
            r.right = size / 5;
            r.left = size / 10;
        }
        break;
    case 5:
        // Six percent of the size, widened to 64 bits because size * 3 could overflow.
        r.bottom = static_cast<Fixed>(int64_t(size) * 3 / 50);
        r.right = r.bottom;
        break;
    case 122: {
        factor = Hundredths(ValueAt(4));
        const int32_t dx = ValueAt(2);
        const int32_t dy = ValueAt(3);
        // The sign picks the side and the other side stays 0: dy = -3 gives bottom 3.0, dy = 3
        // gives top 3.0.
        if (dy < 0)
            r.bottom = Whole(-dy);
        else
            r.top = Whole(dy);
        if (dx < 0)
            r.left = Whole(-dx);
        else
            r.right = Whole(dx);
        break;
    }
    case 123: {
        // Half of both widths together times the ring count: widths 2 and 1 with 3 rings reach 4.5
        // on every side.
        const Fixed all = static_cast<Fixed>(
            std::clamp<int64_t>((int64_t(ValueAt(2)) + ValueAt(3)) * ValueAt(4) * kFixedOne / 2, INT32_MIN, INT32_MAX));
        r = {all, all, all, all};
        break;
    }
    default:
        break;
    }
    if (out)
        *out = r;
    return factor;
}

bool TextEffs::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    for (const Setting& s : settings_) {
        if (s.words[0] != 1 || !s.object)
            continue;
        if (s.object.get() == color)
            return true;
        // A colour may itself be built on other colours, so the question is passed on to it.
        if (auto* mp = dynamic_cast<MpObject*>(s.object.get()); mp && mp->UsesColor(color, flags, redraw, docMan))
            return true;
    }
    return false;
}

// One body serves reading and writing: the fields go through local arrays, which are copied back
// only on reading. The order of the calls is the record's layout.
void TextEffs::FileFields(NoteableStream& stream) {
    stream.ObjectRefOf(first_);
    stream.ObjectRefOf(second_);
    stream.Long(&scale_);
    int16_t shorts[3] = {kind_, valueA_, valueB_};
    stream.Shorts(3, shorts);
    uint8_t bytes[2] = {flagA_, flagB_};
    stream.Bytes(2, bytes);
    int16_t tail[2] = {static_cast<int16_t>(settings_.size()), valueC_};
    stream.Shorts(2, tail);
    if (stream.IsReading()) {
        kind_ = shorts[0];
        valueA_ = shorts[1];
        valueB_ = shorts[2];
        flagA_ = bytes[0] != 0;
        flagB_ = bytes[1] != 0;
        valueC_ = tail[1];
        // The count of settings in use may not exceed the element array, because FileElements cuts
        // the list to it and must never lengthen it.
        if (tail[0] < 0 || tail[0] > GetElemCount())
            Raise(err::kBadData);
        countRead_ = tail[0];
    }
}

// Reading needs FileFields first, for countRead_. The whole element array is read, unused elements
// included, and the surplus dropped afterwards, so the stream ends up past the full array.
void TextEffs::FileElements(NoteableStream& stream) {
    if (stream.IsReading())
        settings_.assign(static_cast<size_t>(GetElemCount()), Setting{});
    for (Setting& s : settings_) {
        // A collecting pass visits only the references; the plain values are skipped, and the
        // types already in memory decide.
        if (!stream.IsCollecting())
            stream.Shorts(6, s.words);
        // The type decides whether the last word is a reference.
        if (s.words[0] == 1) {
            stream.ObjectRefOf(s.object);
        } else if (!stream.IsCollecting()) {
            stream.LongC(&s.value);
        }
    }
    if (stream.IsReading())
        settings_.resize(static_cast<size_t>(countRead_));
}

void TextEffs::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<TextEffs&>(other);
    std::swap(first_, o.first_);
    std::swap(second_, o.second_);
    std::swap(scale_, o.scale_);
    std::swap(kind_, o.kind_);
    std::swap(valueA_, o.valueA_);
    std::swap(valueB_, o.valueB_);
    std::swap(flagA_, o.flagA_);
    std::swap(flagB_, o.flagB_);
    std::swap(valueC_, o.valueC_);
    std::swap(countRead_, o.countRead_);
    std::swap(settings_, o.settings_);
}

TextEffs* NewTextEffs(Object* color) {
    NewGuard<TextEffs> made(NewObject<TextEffs>());
    made->InitWith(color);
    return made.Hand();
}

// ---- Resources and named properties

void TextEffs::NoteResources(PSEmitter* emitter, bool declare) {
    // Colours are noted even when declare is off; only the resource keys depend on it.
    if (!emitter)
        return;
    for (const Setting& setting : settings_)
        if (setting.words[0] == 1 && setting.object)
            emitter->NoteColor(setting.object.get());
    if (!declare)
        return;
    if (kind_ == 5)
        emitter->NeedResource(64);
    else if (kind_ == 122)
        emitter->NeedResource(66);
    else if (kind_ == 123)
        emitter->NeedResource(67);
}

void TextEffs::CollectPSUsage(PSEmitter* emitter, FixedRect*, int32_t flag) { NoteResources(emitter, flag != 0); }

// For kind 6 as InitWith builds it, type 2 ranks 1 to 4 are settings 3 to 6, and type 0 ranks 1
// and 2 are settings 0 and 1.
TextEffs::Setting* TextEffs::NthOfType(int16_t type, int32_t n) {
    for (Setting& setting : settings_) {
        const int16_t t = setting.words[0];
        const bool match = type == 0 ? (t == 1 || t == 4) : t == type;
        if (match && --n == 0)
            return &setting;
    }
    return nullptr;
}

namespace {

// Compares pointers, which works because equal names intern to the same MName.
bool Named(const MName* name, const char* text) { return name && name == MNameIntern(text); }

}  // namespace

void TextEffs::SetIntProp(MName* name, int32_t index, int32_t value) {
    if (kind_ == 6 && index == 1 && Named(name, "width"))
        if (Setting* s = NthOfType(3, 1))
            s->value = value;
}

void TextEffs::SetShortProp(MName* name, int32_t index, int16_t value) {
    const bool flag = index != 0;
    Setting* target = nullptr;
    int32_t stored = value;
    if (kind_ == 6) {
        // Switching a part's visibility or overprint off whatever the value.
        if (Named(name, "visible"))
            target = NthOfType(2, flag ? 4 : 2);
        else if (Named(name, "overprint"))
            target = NthOfType(2, flag ? 3 : 1);
        // Also set when the name matched nothing; target is then null and nothing is written.
        stored = 0;
    } else if (kind_ == 122 && !flag) {
        if (Named(name, "offsetx"))
            target = NthOfType(2, 1);
        else if (Named(name, "offsety"))
            target = NthOfType(2, 2);
        else if (Named(name, "percentage"))
            target = NthOfType(2, 3);
    } else if (kind_ == 123 && flag) {
        if (Named(name, "width"))
            target = NthOfType(2, 1);
        else if (Named(name, "count"))
            target = NthOfType(2, 3);
    }
    if (target)
        target->value = stored;
}

void TextEffs::SetObjectProp(MName* name, int32_t index, Object* value) {
    const bool flag = index != 0;
    Setting* target = nullptr;
    if (kind_ == 6 && Named(name, "color")) {
        target = NthOfType(0, flag ? 2 : 1);
        // Type 2 rank 2 is the fill's on switch and rank 4 the stroke's, the ones MakeFill and
        // MakeStroke test. Setting a colour later does not switch the part on again.
        if (!value)
            if (Setting* on = NthOfType(2, flag ? 4 : 2))
                on->value = 0;
    } else if (kind_ == 122 && !flag) {
        if (Named(name, "color"))
            target = NthOfType(0, 2);
        else if (Named(name, "color2"))
            target = NthOfType(0, 1);
    } else if (kind_ == 123 && Named(name, "color")) {
        target = NthOfType(0, flag ? 2 : 1);
    }
    if (target)
        target->object = value;  // the old one released, the new one retained
}

}  // namespace iw
