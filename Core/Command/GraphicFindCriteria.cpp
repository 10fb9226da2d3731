/*
 * Builds a match test for each kind of search and passes it to RunGraphicFind with the reporter,
 * document, scope and selection mode of the FindScope. The tests capture their parameters by value
 * and share no state between searches. Most of them split on TextOfElement: a text element is
 * judged run by run through ForEachTextRun and passes on its first matching run, while other
 * elements are judged by their own attributes. ShapesMatch compares whole artwork, calling itself
 * for the children of groups, composite paths and blends, and can report the map that carries the
 * pattern onto the element.
 */
#include "Core/Command/GraphicFindCriteria.h"

#include <cmath>

#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace findcriteria_detail {

// A null owner gives null, so a run without a tag set simply ends up with null attributes.
Object* TagObject(const Object* owner, TagId id) {
    if (!owner)
        return nullptr;
    TagValue v;
    owner->GetTag(id, &v);
    return v.AsObject();
}

// The position in this table is the kindIndex that FindElementKind takes: index 8, for example,
// gives kGroup. Reordering the entries changes what existing codes find, and a new entry needs a
// larger kElementKindCount.
constexpr int32_t kElementKinds[kElementKindCount] = {
    classid::kPath,         classid::kOval,     classid::kRectFigure, classid::kCompositePath,
    classid::kImageImport,  classid::kEPSImport, classid::kTextColumn, classid::kNewBlend,
    classid::kGroup,        classid::kClipGroup, classid::kEnvelope,   classid::kSymbolInstance};

// FindTextEffect reads this table at effect - 1, so code 3 gives entry 2, ShadowEffect. Its range
// check is written out as 1 to 6 and code 7 has a meaning of its own, so an added name needs a
// change there too.
constexpr const char* kEffectNames[] = {"HighlightEffect",     "InlineEffect",    "ShadowEffect",
                                        "StrikethroughEffect", "UnderlineEffect", "ZoomEffect"};

Object* Fill(Element* e) { return e->GetAttr(PropKey(Key::kFill)); }
Object* Stroke(Element* e) { return e->GetAttr(PropKey(Key::kStroke)); }

// The answer -1 means that the object is no CustomProc. Callers compare the answer with one
// kCustomKind constant.
int16_t CustomKind(Object* proc) {
    auto* custom = ObjectCast<CustomProc>(proc);
    return custom ? custom->InstructionKind() : int16_t(-1);
}

bool IsOverprinted(Object* proc) {
    auto* p = ObjectCast<MpObject>(proc);
    return p && p->GetShortProp(PropName(Prop::kOverprint), 0) != 0;
}

// Joins a run test and an element test into the one test the driver calls. For a text element the
// runs alone decide: its own fill and stroke are not looked at, and a text without runs does not
// match. An empty function counts as a test that fails.
FindMatch TextOrElement(std::function<bool(const TextRunAttrs&)> onRun, std::function<bool(Element*)> onElement) {
    return [onRun = std::move(onRun), onElement = std::move(onElement)](MList*, Element* e) {
        if (TString* text = TextOfElement(e))
            return onRun ? ForEachTextRun(text, onRun) : false;
        return onElement ? onElement(e) : false;
    };
}

// Compares the maps coefficient by coefficient, translation included, within 0.1. Shifts of 50 and
// 50.05 agree; shifts of 50 and 50.2 do not.
bool TransformsAgree(const ShapeMap& a, const ShapeMap& b) {
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 0.1)
            return false;
    return true;
}

// The outline of a figure in page space.
PHandle* PageOutline(Element* e) {
    // Each outline is taken through its own element's matrix, so a pattern and an element under
    // different parents are compared in one space.
    FixedMatrix toPage = kIdentityMatrix;
    e->GetMatrix(&toPage, nullptr, true);
    return ElemToPHandle(e, &toPage);
}

}  // namespace findcriteria_detail

namespace fcd = findcriteria_detail;

// ---- Shared tests

bool ColorMatches(Object* color, Object* target, bool withTints) {
    if (!color || !target)
        return false;
    if (color == target)
        return true;
    // Tints are followed one level deep. With red as the target, a tint whose base is red matches,
    // but a tint whose base is that tint does not.
    auto* tint = ObjectCast<TintColor6>(color);
    return withTints && tint && tint->GetBase() == target;
}

bool ProcedureUsesColor(Object* procedure, Object* target, bool withTints) {
    if (!procedure || !target)
        return false;
    // Text effects keep their colours in tags and not in procedure properties, so they are handled
    // before the cast to Procedure.
    if (procedure->IsKindOf(classid::kTEffect))
        return ColorMatches(fcd::TagObject(procedure, tag::kEffectColor), target, withTints) ||
               ColorMatches(fcd::TagObject(procedure, tag::kEffectColor2), target, withTints);
    auto* proc = ObjectCast<Procedure>(procedure);
    if (!proc)
        return false;
    // A colour list settles the question by itself: when there is one, slots 0 to 2 are not asked.
    // RecolorProcedure makes the same choice, and the two must stay in step.
    if (auto* list = ObjectCast<MList>(proc->GetObjectProp(PropName(Prop::kColorList), 0))) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (ColorMatches(list->At(i), target, withTints))
                return true;
        return false;
    }
    for (int16_t i = 0; i < 3; ++i) {
        // Reset for each slot, so that a colour left from the slot before is not tested again. The
        // last argument true reads the slot; RecolorProcedure passes false to write it.
        Object* c = nullptr;
        proc->AccessColor(&c, i, true);
        if (ColorMatches(c, target, withTints))
            return true;
    }
    return false;
}

// Two nulls are equal, so a pattern without a fill matches an element without a fill. One null
// against an object is unequal, which also keeps Compare away from null.
bool AttributesEqual(Object* a, Object* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->Compare(b) == 0;
}

TString* TextOfElement(Element* element) {
    auto* formatter = ObjectCast<TextFormatter>(element);
    return formatter ? formatter->GetText() : nullptr;
}

bool ForEachTextRun(TString* text, const std::function<bool(const TextRunAttrs&)>& visit) {
    if (!text)
        return false;
    // The last position is the text's final paragraph end, not a character.
    const int32_t total = text->PositionCount() - 1;
    int32_t position = 0;
    while (position < total) {
        // The run is cut at the last real character. With 6 positions total is 5, so a run that
        // reports 6 positions from 0 is visited with length 5.
        int32_t length = std::min(text->CharsToRunEnd(position), total - position);
        // A run that makes no progress ends the walk; without this the loop would stay at the same
        // position forever.
        if (length <= 0)
            break;
        TextRunAttrs run;
        run.start = position;
        run.length = length;
        run.tags = text->CharTagsAt(position);
        run.fill = fcd::TagObject(run.tags, tag::kTextFill);
        run.stroke = fcd::TagObject(run.tags, tag::kTextStroke);
        run.effect = fcd::TagObject(run.tags, tag::kTextEffect);
        run.secondEffect = fcd::TagObject(run.tags, tag::kInlineGraphic);
        run.font = fcd::TagObject(run.tags, tag::kFont);
        // When the run's font is not a KVXFont, style and size stay 0 and family stays empty, and
        // RunMatchesText compares those defaults.
        if (auto* font = ObjectCast<KVXFont>(run.font)) {
            run.style = font->GetStyle();
            run.size = font->GetSize();
            run.family = font->GetFamilyText();
        }
        if (visit(run))
            return true;
        position += length;
    }
    return false;
}

// The figure test runs first. If both elements are also groups, composite paths or blends of one
// class, the child by child test below replaces its result. The map is written on success alone;
// without kShapeOutline a figure pair leaves it untouched.
bool ShapesMatch(Element* pattern, Element* element, int16_t flags, ShapeMap* map) {
    if (!pattern || !element)
        return false;
    bool result = false;
    if (pattern->IsKindOf(classid::kFigure) && element->IsKindOf(classid::kFigure)) {
        result = true;
        if ((flags & kShapeFill) && !AttributesEqual(fcd::Fill(pattern), fcd::Fill(element)))
            result = false;
        if (result && (flags & kShapeStroke) && !AttributesEqual(fcd::Stroke(pattern), fcd::Stroke(element)))
            result = false;
        if (result && (flags & kShapeOutline)) {
            PHandle* a = fcd::PageOutline(pattern);
            PHandle* b = fcd::PageOutline(element);
            ShapeTransform transform;
            bool reversed = false;
            // The second form of the comparison is tried when the first one fails, so transform
            // belongs to the form that matched. A missing outline on either side is a mismatch.
            bool same = a && b && (PHandleMatchShape(a, b, false, transform, reversed) ||
                                   PHandleMatchShape(a, b, true, transform, reversed));
            // Both outlines are released on a match and on a mismatch alike; transform is a
            // separate local and stays usable below.
            PHandleFree(a);
            PHandleFree(b);
            result = same;
            if (same && map)
                *map = ShapeMap{{transform.m0, transform.m1, transform.m2, transform.m3, transform.tx, transform.ty}};
        }
    }
    const bool groups = pattern->GetClassId() == element->GetClassId() &&
                        (element->IsKindOf(classid::kGroup) || element->IsKindOf(classid::kCompositePath) ||
                         element->IsKindOf(classid::kNewBlend));
    if (groups) {
        const int16_t count = pattern->GetCount();
        // The child counts must be equal and above zero, so two empty groups do not match each
        // other.
        result = count == element->GetCount() && count > 0;
        ShapeMap first;
        for (int16_t i = 0; result && i < count; ++i) {
            ShapeMap m;
            // Children are paired by index, so the same artwork stacked in another order does not
            // match.
            result = ShapesMatch(pattern->GetElem(i), element->GetElem(i), flags, &m);
            // The first child's map is the reference for the others. Each child may match on its
            // own while having moved differently, and this comparison turns such a rearranged
            // group away.
            if (i == 0)
                first = m;
            else if (result && (flags & kShapeOutline))
                result = fcd::TransformsAgree(first, m);
        }
        // The map of the first child stands for the whole group, as the others were found to agree
        // with it.
        if (result && map)
            *map = first;
    }
    return result;
}

bool FillHasKind(Object* fill, int16_t kind, int16_t graduated) {
    // Includes the null test, so the cases below can ask about a missing fill.
    auto is = [&](int32_t id) { return fill && fill->IsKindOf(id); };
    switch (kind) {
        case 0:
            return !fill;
        case 1:
            return fill != nullptr;
        case 2:
            return is(classid::kBasicFill);
        case 3:
            return fcd::CustomKind(fill) == kCustomKindFill;
        case 4: {
            // A contour fill is kept out of the radial test, so sub-codes 0 and 1 pass over it and
            // sub-code 3 is the one that reports it.
            const bool radial = (is(classid::kRadialFill) || is(classid::kRadialFillX)) && !is(classid::kContourFill);
            const bool tapered = is(classid::kTaperedFill) || is(classid::kTaperedFillX);
            switch (graduated) {
                case 0:
                    return radial || tapered;
                case 1:
                    return radial;
                case 2:
                    return tapered;
                case 3:
                    return is(classid::kContourFill);
                default:
                    return false;
            }
        }
        case 5:
            return is(classid::kLensFill);
        case 6:
            return is(classid::kPatternFill);
        case 7:
            return is(classid::kPSFill);
        case 8:
            return fcd::CustomKind(fill) == kCustomKindTexture;
        case 9:
            return is(classid::kTileProc);
        default:
            return false;
    }
}

bool StrokeHasKind(Object* stroke, int16_t kind, Object* extra) {
    auto is = [&](int32_t id) { return stroke && stroke->IsKindOf(id); };
    auto prop = [&](Prop p) {
        auto* s = ObjectCast<MpObject>(stroke);
        return s ? s->GetObjectProp(PropName(p), 0) : nullptr;
    };
    switch (kind) {
        case 0:
            return !stroke;
        case 1:
            return stroke != nullptr;
        case 2:
            return is(classid::kBasicLine);
        case 3:
            return fcd::CustomKind(stroke) == kCustomKindRope;
        case 4:
            return is(classid::kPatternLine);
        case 5:
            return is(classid::kPSLine);
        case 6: {
            if (!is(classid::kBasicLine))
                return false;
            // An arrowhead given in extra is compared by identity and may sit at either end of the
            // line. The dash test below also compares by identity.
            Object* a1 = prop(Prop::kArrow1);
            Object* a2 = prop(Prop::kArrow2);
            return extra ? (a1 == extra || a2 == extra) : (a1 || a2);
        }
        case 7: {
            if (!is(classid::kBasicLine))
                return false;
            Object* dash = prop(Prop::kDash);
            return extra ? dash == extra : dash != nullptr;
        }
        case 8:
            return is(classid::kBrushStroke);
        default:
            return false;
    }
}

// A negative style and an empty family each mean no condition. The conditions that remain must
// hold together on the same run: a text with one run in the right family and another in the right
// size does not match.
bool RunMatchesText(const TextRunAttrs& run, const std::string& family, int32_t style,
                    const CriterionRange& size) {
    if (style >= 0 && run.style != style)
        return false;
    if (!MatchValueRange(run.size, size))
        return false;
    return family.empty() || run.family == family;
}

// ---- Criteria

int32_t FindColor(const FindScope& where, Color6* color, int16_t which, bool withTints) {
    // An unnamed colour is searched as the shared colour of its values.
    color = InternColor(color);
    // An effect colour belongs to neither bit, so it is tested whenever which is not zero. An
    // element that is not text has no effect to test.
    auto match = fcd::TextOrElement(
        [=](const TextRunAttrs& run) {
            return ((which & kFindStrokeBit) && ProcedureUsesColor(run.stroke, color, withTints)) ||
                   ((which & kFindFillBit) && ProcedureUsesColor(run.fill, color, withTints)) ||
                   (which && ProcedureUsesColor(run.effect, color, withTints));
        },
        [=](Element* e) {
            return ((which & kFindStrokeBit) && ProcedureUsesColor(fcd::Stroke(e), color, withTints)) ||
                   ((which & kFindFillBit) && ProcedureUsesColor(fcd::Fill(e), color, withTints));
        });
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindStyle(const FindScope& where, int32_t styleIndex) {
    if (!where.document)
        return 0;
    auto* styles = ObjectCast<MList>(where.document->GetValue("StyleList"));
    Object* style = styles && styleIndex >= 0 && styleIndex < styles->Count() ? styles->At(styleIndex) : nullptr;
    // An index outside the style list still runs the driver, with a test that matches nothing, so
    // the search goes through the selection mode as usual. A null document returns before that.
    if (!style)
        return RunGraphicFind(where.reporter, where.document, where.scope,
                              [](MList*, Element*) { return false; }, where.mode);
    // Paragraph tags are compared with the style through the value under tag 801 and not through
    // the style object itself. A style without that value can match by GetStyle alone.
    Object* styleName = fcd::TagObject(style, 801);
    return RunGraphicFind(
        where.reporter, where.document, where.scope,
        [=](MList*, Element* e) {
            bool own = false;
            if (e->GetStyle(&own) == style)
                return true;
            TString* text = TextOfElement(e);
            // The paragraph tags are read at the start of each run, so one paragraph in the style
            // is enough.
            return text && styleName && ForEachTextRun(text, [&](const TextRunAttrs& run) {
                       return CompareObjects(fcd::TagObject(text->ParaTagsAt(run.start), 801), styleName) == 0;
                   });
        },
        where.mode);
}

int32_t FindFillAndStroke(const FindScope& where, int16_t which) {
    if (!where.document)
        return 0;
    Object* fill = where.document->GetValue("FillProc");
    Object* stroke = where.document->GetValue("StrokeProc");
    MName* mixed = MultiValuedMarker();
    // A value that is mixed across the selection cannot be compared, so its bit is dropped. With
    // which 3 and a mixed stroke, 3 & ~2 leaves 1 and the fill alone is compared.
    if (fill == mixed)
        which = int16_t(which & ~kFindFillBit);
    if (stroke == mixed)
        which = int16_t(which & ~kFindStrokeBit);
    // Nothing left to compare: the selection stays as it is.
    if (!(which & (kFindFillBit | kFindStrokeBit)))
        return 0;
    return RunGraphicFind(
        where.reporter, where.document, where.scope,
        [=](MList*, Element* e) {
            // Both requested attributes must agree. A null document value finds the elements that
            // have no such attribute.
            if ((which & kFindFillBit) && !AttributesEqual(fcd::Fill(e), fill))
                return false;
            return !((which & kFindStrokeBit) && !AttributesEqual(fcd::Stroke(e), stroke));
        },
        where.mode);
}

int32_t FindFillKind(const FindScope& where, int16_t kind, int16_t graduated) {
    auto match = [=](MList*, Element* e) {
        // Containers are passed over; otherwise kind 0, no fill, would report a blend or group
        // whose own fill is null. FindStrokeKind does the same.
        if (e->IsKindOf(classid::kNewBlend) || e->IsKindOf(classid::kGroup))
            return false;
        if (TString* text = TextOfElement(e))
            return ForEachTextRun(text, [&](const TextRunAttrs& run) { return FillHasKind(run.fill, kind, graduated); });
        return FillHasKind(fcd::Fill(e), kind, graduated);
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindStrokeKind(const FindScope& where, int16_t kind, Object* extra) {
    auto match = [=](MList*, Element* e) {
        if (e->IsKindOf(classid::kNewBlend) || e->IsKindOf(classid::kGroup))
            return false;
        if (TString* text = TextOfElement(e))
            return ForEachTextRun(text, [&](const TextRunAttrs& run) { return StrokeHasKind(run.stroke, kind, extra); });
        return StrokeHasKind(fcd::Stroke(e), kind, extra);
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindStrokeWidth(const FindScope& where, const CriterionRange& width) {
    auto match = [=](MList* found, Element* e) {
        // The width comes from the element's own stroke, so the strokes of text runs take no part
        // here.
        auto* stroke = ObjectCast<MpObject>(fcd::Stroke(e));
        // An element that is already in the found list is turned down, so it is not matched twice.
        return stroke && MatchValueRange(stroke->GetIntProp(PropName(Prop::kWidth), 0), width) &&
               found->IndexOf(e) < 0;
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindText(const FindScope& where, const std::string& family, int32_t style, const CriterionRange& size) {
    auto match = [=](MList*, Element* e) {
        TString* text = TextOfElement(e);
        return text && ForEachTextRun(text, [&](const TextRunAttrs& run) { return RunMatchesText(run, family, style, size); });
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindTextEffect(const FindScope& where, int16_t effect) {
    // Codes outside 1 to 6 leave this null. Codes 0 and 7 are answered before it is used, and any
    // other code then matches nothing.
    MName* kindName = effect >= 1 && effect <= 6 ? MNameIntern(fcd::kEffectNames[effect - 1]) : nullptr;
    auto match = [=](MList*, Element* e) {
        TString* text = TextOfElement(e);
        return text && ForEachTextRun(text, [&](const TextRunAttrs& run) {
                   if (effect == 0)
                       return run.effect != nullptr || run.secondEffect != nullptr;
                   if (effect == 7)
                       return run.secondEffect != nullptr;
                   // The names are compared as pointers, which relies on the effect's kind being
                   // an interned name as well.
                   return kindName && run.effect && fcd::TagObject(run.effect, tag::kEffectKind) == kindName;
               });
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindByName(const FindScope& where, const std::string& name) {
    auto match = [=](MList*, Element* e) {
        auto* data = ObjectCast<Data>(e->GetAttr(PropKey(Key::kSetName)));
        // An element without a name entry does not match even an empty search name, while an entry
        // of zero bytes does.
        if (!data)
            return false;
        const int32_t n = data->GetByteCount();
        std::string text(static_cast<size_t>(std::max(n, 0)), '\0');
        if (n > 0)
            data->ReadBytes(0, n, text.data());
        // The name ends at the first zero byte: the 7 bytes of "Logo" and three zeros become
        // "Logo". If there is none, find returns npos and min keeps the full size.
        text.resize(std::min(text.find('\0'), text.size()));
        return text == name;
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindElementKind(const FindScope& where, int32_t kindIndex) {
    const int32_t id = kindIndex >= 0 && kindIndex < kElementKindCount ? fcd::kElementKinds[kindIndex] : -1;
    auto match = [=](MList*, Element* e) {
        if (id < 0)
            return false;
        // Other kinds accept derived classes through IsKindOf; kGroup asks for the exact class.
        return id == classid::kGroup ? e->GetClassId() == classid::kGroup : e->IsKindOf(id);
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindPathsByPointCount(const FindScope& where, const CriterionValue& count) {
    const CriterionRange range{count, CriterionValue{}};
    auto match = [=](MList*, Element* e) {
        return e->IsKindOf(classid::kPath) && MatchShortRange(e->GetPointCount(), range);
    };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindOpenPaths(const FindScope& where) {
    auto match = [](MList*, Element* e) { return e->IsKindOf(classid::kPath) && !e->IsClosed(); };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindGraphic(const FindScope& where, Element* pattern, int16_t flags) {
    // Of a list, the first element alone serves as the pattern. An empty list leaves no pattern,
    // and the test then fails for each element.
    if (pattern && pattern->IsKindOf(classid::kElemList))
        pattern = pattern->GetCount() > 0 ? pattern->GetElem(0) : nullptr;
    auto match = [=](MList*, Element* e) {
        // With no flag set ShapesMatch would accept any two figures, so that case is refused here.
        if (!pattern || !(flags & (kShapeFill | kShapeStroke | kShapeOutline)))
            return false;
        return ShapesMatch(pattern, e, flags, nullptr);
    };
    const int32_t found = RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
    // Released after the driver has returned, because the match test builds outlines while it
    // runs.
    PHandleFreeAll();
    return found;
}

int32_t FindHalftone(const FindScope& where) {
    auto match = [](MList*, Element* e) { return e->GetAttr(PropKey(Key::kHalftone)) != nullptr; };
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

int32_t FindOverprint(const FindScope& where) {
    // Either the fill or the stroke is enough, on a run as on an element.
    auto match = fcd::TextOrElement(
        [](const TextRunAttrs& run) { return fcd::IsOverprinted(run.stroke) || fcd::IsOverprinted(run.fill); },
        [](Element* e) { return fcd::IsOverprinted(fcd::Stroke(e)) || fcd::IsOverprinted(fcd::Fill(e)); });
    return RunGraphicFind(where.reporter, where.document, where.scope, match, where.mode);
}

}  // namespace iw
