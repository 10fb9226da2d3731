// TextBlock: the outline of one character and the conversion of the
// composed text into outline paths. A line's glyph outlines stand where
// line placement puts the characters, taken through the block's matrix.

#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "text/lines/GlyphPaths.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextBlock.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace text_block_convert_detail {

// The outlines of the characters [from, from + n) of a composed line, each
// under the line's matrix, appended to out.
void LineOutlines(TString* text, const LineDesc& line, const FixedMatrix& block, const VDict* defaults,
                  int32_t from, int32_t n, std::vector<OPtr<Element>>* out) {
    const PlacedLine placed = PlaceComposedLine(text, line, defaults);
    FixedMatrix lineMatrix = block;
    if (line.transform && line.transform->IsKindOf(classid::kXform)) {
        FixedMatrix own = static_cast<Xform*>(line.transform)->GetMatrix();
        MtxConcat(own, lineMatrix);
    }
    const std::u16string chars = text->Characters();
    Fixed x = placed.x;
    for (int32_t k = 0; k < static_cast<int32_t>(placed.advances.size()); ++k) {
        const int32_t position = line.first + k;
        const Fixed advance = placed.advances[static_cast<size_t>(k)];
        if (position >= from && position < from + n && position < static_cast<int32_t>(chars.size())) {
            const char16_t c = chars[static_cast<size_t>(position)];
            int32_t index = 0, offset = 0;
            Paragraph* paragraph = text->FindParagraph(position, &index, &offset);
            Object* font = nullptr;
            if (paragraph && c > 32 && c != 173) {
                CharFormat format;
                paragraph->GetCharFormatAt(offset, defaults, &format);
                font = format.Obj(tag::kFont);
            }
            if (font && font->IsKindOf(classid::kKVXFont)) {
                Object* made = GlyphOutlinePaths(static_cast<KVXFont*>(font), c);
                OPtr<Object> glyph(made);
                ReleaseObj(made);  // the maker's reference, now held by glyph
                if (auto* element = ObjectCast<Element>(glyph.get())) {
                    FixedMatrix place = kIdentityMatrix;
                    MtxSetTranslate(place, x, line.y);
                    TransformRecord record;
                    record.matrix = lineMatrix;
                    MtxConcat(place, record.matrix);  // the character's place, then the line's matrix
                    record.options = 12;
                    element->Transform(record, kPartWhole, 0);
                    out->push_back(OPtr<Element>(element));
                }
            }
        }
        x += advance;
    }
}

FixedMatrix BlockPageMatrix(TextBlock* block) {
    FixedMatrix m = kIdentityMatrix;
    block->GetMatrix(&m, nullptr, true);
    return m;
}

// An envelope's distortion of a text column: the outlines of its composed
// glyphs (as the Convert to Paths command takes them, from a composed view
// of the column), or, for a column that shows no glyph, its text bounds
// under its matrix as a closed path with its fill and stroke. Handed out
// retained.
Element* EnvelopeTextOutlines(Element* element) {
    TextBlock* block = AsTextBlock(element);
    if (!block || !block->GetText())
        return nullptr;
    OPtr<List> converted(ConvertTextToOutlines(element));
    if (converted && converted->Count() > 0)
        if (auto* outlines = ObjectCast<Element>(converted->At(0)))
            return static_cast<Element*>(RetainObj(outlines));
    FixedRect r{};
    block->GetTextBounds(&r, false);
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        r = block->Frame();
    const FixedMatrix m = BlockPageMatrix(block);
    const FixedPoint corners[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
    NewGuard<Path> path(NewObjectWith<Path>([&](Path& made) {
        made.SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        made.SetEvenOdd(false);
        for (const FixedPoint& c : corners) {
            const FixedPoint p = MtxTransformPoint(m, c.x, c.y);
            made.AppendPoint(MakeCornerPoint(p.x, p.y));
        }
    }));
    for (MName* key : {PropKey(Key::kFill), PropKey(Key::kStroke)})
        if (Object* paint = block->GetAttr(key))
            path->SetAttr(key, paint);
    return static_cast<Element*>(RetainObj(path.Hand()));
}

[[maybe_unused]] const bool kEnvelopeTextOutlinesInstalled =
    (SetEnvelopeTextOutlinesHook(EnvelopeTextOutlines), true);

}  // namespace text_block_convert_detail

using namespace text_block_convert_detail;

Object* TextBlock::GetCharOutline(int32_t position) {
    TString* text = GetText();
    const LineTable* lines = Lines();
    if (!text || !lines || position < 0)
        return nullptr;
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    for (int32_t i = 0; i < lines->CountLines(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        if (position < d.first || position >= d.first + d.count)
            continue;
        std::vector<OPtr<Element>> outlines;
        LineOutlines(text, d, BlockPageMatrix(this), defaults, position, 1, &outlines);
        return outlines.empty() ? nullptr : RetainObj(outlines.front().get());
    }
    return nullptr;
}

List* TextBlock::ConvertToPaths() {
    TString* text = GetText();
    if (!text)
        return nullptr;
    if (!Lines() || GetTagBool(this, tag::kRecompose))
        Recompose(-1, 0);
    const LineTable* lines = Lines();
    if (!lines || lines->CountLines() == 0)
        return nullptr;
    OPtr<VDict> release;
    VDict* defaults = GetTextDefaults(&release);
    const FixedMatrix m = BlockPageMatrix(this);
    NewGuard<List> result(NewList(classid::kElement));
    for (int32_t i = 0; i < lines->CountLines(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        // The line writer makes the glyphs with the runs' paint and the
        // segment's tab leader, placed as drawing and printing place them.
        char16_t leaderChar = 0;
        Fixed gap = 0;
        if ((d.flags & lineflag::kLeader) || ((d.flags & lineflag::kTabSegment) && i + 1 < lines->GetCount()))
            gap = TabGap(lines, i, lines->GetCount(), &leaderChar);
        OPtr<MList> sink(NewMList());
        text->LineToPaths(d.first, d.count, m, 0, defaults, sink.get(), gap, leaderChar, d);
        std::vector<OPtr<Element>> outlines;
        for (int32_t k = 0; k < sink->Count(); ++k)
            if (auto* element = ObjectCast<Element>(sink->At(k)))
                outlines.push_back(OPtr<Element>(element));
        if (outlines.empty())
            continue;
        if (outlines.size() == 1) {
            result->Append(outlines.front().get());
            continue;
        }
        // A line of several outlines becomes a group in front of the rest.
        NewGuard<Group> group(NewGroup());
        for (const OPtr<Element>& outline : outlines)
            group->InsertElem(outline.get(), kAppendIndex);
        result->Prepend(group.Hand());
    }
    if (result->Count() == 0)
        return nullptr;
    if (result->Count() > 1) {
        NewGuard<Group> all(NewGroup());
        for (int32_t i = 0; i < result->Count(); ++i)
            all->InsertElem(ObjectCast<Element>(result->At(i)), kAppendIndex);
        NewGuard<List> single(NewList(classid::kElement));
        single->Append(all.Hand());
        return single.Hand();
    }
    return result.Hand();
}

}  // namespace iw
