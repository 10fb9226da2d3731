// Text along a path after edits and after reading: the whole text is
// composed again glyph by glyph (there is no line-by-line refit on a
// path), the previous line table kept for the redraw, and linked texts
// that follow shifted or recomposed.

#include <algorithm>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "Core/Render/DrawPort.h"
#include "text/lines/LineFitting.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace path_text_editing_detail {

// The glyph boxes of the whole text and the overflow marker's square (ten
// screen units about it), in page space.
FixedRect OnPathDamage(TFOnPath* t) {
    FixedRect box{};
    t->GetRangeBounds(&box, 0, 32000);
    const FixedPoint marker = t->PageMarkerPoints().overflow;
    FixedPoint d{};
    PortInverseTransformDelta(0, 10 * kFixedOne, d);
    const Fixed half = std::max<Fixed>(FixedVectorLength(d.x, d.y), kFixedOne);
    FixedRect around{marker.x - half, marker.y - half, marker.x + half, marker.y + half};
    if (FixedRectIsEmpty(box))
        return around;
    FixedRectUnion(box, around, box);
    return box;
}

}  // namespace path_text_editing_detail

int32_t TFOnPath::TextChanged(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                              bool caretVisible) {
    using namespace path_text_editing_detail;
    (void)caretVisible;
    FixedRect local{};
    if (!damage)
        damage = &local;
    *damage = kEmptyFixedRect;
    if (!GetText())
        return 0;
    FixedRect before = OnPathDamage(this);
    const int32_t oldEnd = GetTagInt(this, tag::kEndChar);
    if (LineTable* lines = Lines()) {
        OPtr<LineTable> old(static_cast<LineTable*>(lines->Clone()));
        PutTagObject(this, tag::kPreviousLines, old.get());
    } else {
        RemoveTag(tag::kPreviousLines);
    }
    Recompose(-1, 0);
    FixedRect after = OnPathDamage(this);
    FixedRectUnion(before, after, *damage);
    const int32_t end = GetTagInt(this, tag::kEndChar);
    const int32_t delta = inserted - removed;
    if (end - oldEnd == delta && position < oldEnd) {
        int32_t guard = 0;
        for (TextFormatter* f = Next(); delta != 0 && f && f != this && guard < 100000; f = f->Next(), ++guard) {
            PutTagInt(f, tag::kFirstChar, GetTagInt(f, tag::kFirstChar) + delta);
            PutTagInt(f, tag::kEndChar, GetTagInt(f, tag::kEndChar) + delta);
            if (LineTable* lines = f->Lines())
                lines->ShiftFirst(0, static_cast<int16_t>(delta));
        }
        return 1;
    }
    if (TextFormatter* next = Next(); next && GetTagInt(next, tag::kFirstChar) != end) {
        PutTagInt(next, tag::kFirstChar, end);
        PutTagBool(next, tag::kRecompose, true);
    }
    return 2;
}

bool TFOnPath::MarkPathComposition() {
    Object* defaults = GetTagObject(this, tag::kBlockAttrs);
    if (!defaults || GetTagBool(defaults, tag::kPathTextComposing))
        return false;
    PutTagBool(defaults, tag::kPathTextComposing, true);
    return true;
}

Object* TFOnPath::ResolveAfterRead(bool* flag) {
    Object* answer = TextInPath::ResolveAfterRead(flag);
    if (IsJapaneseEdition() && MarkPathComposition())
        Recompose(-1, 0);
    return answer;
}

}  // namespace iw
