// Fuzz target: random point records through the point edits, restructuring,
// the outline tests, segment reshape, the calligraphic outline, hit and
// selection tests, part-code transforms, the pen click, the knife point and
// (on short paths, so that the time stays bounded) the path operations.
// Nothing may crash or read out of bounds; every result keeps its count
// within the path limit.
//
// Input: byte 0 the path flags, byte 1 a selector, then 16-byte point
// records: kind, marks, handle modes, a spare byte, then anchor, in-handle
// and out-handle as 16-bit whole-point coordinates with a 16-bit fraction
// shared by all six (12 bytes + 2).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Db/PathOutlines.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Render/DrawInfo.h"
#include "fuzz/fresh_runtime.h"

namespace path_edit_fuzz {

// Low byte first, then reinterpreted as signed: the bytes FE FF give -2.
int16_t Word(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Needs at least two bytes, which the entry point checks: with fewer, `size - 2` would wrap to a
// huge record count. A trailing partial record is ignored, so 40 bytes give two points. The caller
// takes ownership of the path.
iw::Path* BuildFuzzPath(const uint8_t* data, size_t size) {
    iw::Path* path = iw::NewPath();
    path->SetPathFlags(static_cast<uint16_t>(data[0] & 0x7));
    const size_t n = (size - 2) / 16;
    for (size_t i = 0; i < n && i < 300; ++i) {
        const uint8_t* r = data + 2 + i * 16;
        iw::PathPoint p;
        // Kind and marks are taken unmasked, so the code under test also meets values that no
        // editing command would be expected to set.
        p.kind = r[0];
        p.marks = r[1];
        p.handleModes = static_cast<uint8_t>(r[2] & 0x3F);
        const iw::Fixed frac = static_cast<uint16_t>(r[14] | (r[15] << 8));
        // Words are read as quarter units, which keeps coordinates within about +-8192 and leaves
        // headroom for sums and differences in 16.16. Word 6 with fraction 0x8000 gives 0x18000 +
        // 0x2000, or 1.625.
        auto coord = [&](int k) { return static_cast<iw::Fixed>(Word(r + 2 + 2 * k) * 0x10000 / 4 + frac / 4); };
        p.anchor = {coord(1), coord(2)};
        p.in = {coord(3), coord(4)};
        // Index 0 is the word at bytes 2 and 3, so the out-handle's y shares byte 2 with the
        // handle modes. This is how six coordinates and the fraction fit in 16 bytes.
        p.out = {coord(5), coord(0)};
        path->AppendPoint(p);
    }
    return path;
}

// The lower bound matters as well as the limit: a count that overflowed a signed 16-bit integer
// would show up as negative.
void Check(iw::Path* p) {
    if (p->GetPointCount() < 0 || p->GetPointCount() > iw::kMaxPathPoints)
        std::abort();
}

// Swallows the drawing calls, so the drag feedback and handle collection do their geometry without
// needing a real output.
class NullEnv final : public iw::DrawEnv {
public:
    void DrawHandle(int16_t, iw::Fixed, iw::Fixed) override {}
    void FramePolygon(const iw::FixedPoint*, int32_t) override {}
    void FramePath(iw::Element*, const iw::FixedMatrix*, int32_t) override {}
};

// The hit and selection tests at the path's own handles, the part-code
// transforms, the drag feedback, the marks, the pen click and the knife.
void HitAndDrag(iw::Path* path, uint8_t selector) {
    // An empty path has no point to pick, and the remainders by `n` below would divide by zero.
    const int16_t n = path->GetPointCount();
    if (n == 0)
        return;
    // A copy taken before any transform: the clone moves below, while the pen and knife positions
    // still use the point's original coordinates.
    const iw::PathPoint p = path->Points()[selector % n];
    iw::OPtr<iw::Path> edit(static_cast<iw::Path*>(path->Clone()));
    iw::Fixed t = 0;
    // Zero to seven whole units, so exact hits with no tolerance are covered as well.
    const iw::Fixed tolerance = (selector & 7) * iw::kFixedOne;
    const int32_t hit = edit->HitTestParam(p.out.x, p.out.y, tolerance, nullptr, &t);
    // A rectangle of no width or height, which turns the selection test into a click at the
    // in-handle.
    const iw::FixedRect at{p.in.x, p.in.y, p.in.x, p.in.y};
    // Passed by address to SelectTest and later by value to PenClick, so the pen sees whatever the
    // selection test left in it.
    int32_t options = (selector & 0x80) ? 0x20000100 : 0;
    bool changed = false;
    const int32_t code = edit->SelectTest(static_cast<int16_t>(selector % 8), &at, tolerance, nullptr, &options,
                                          &changed);
    iw::FixedPoint where;
    edit->GetPartLocationAt(hit, t, &where);
    iw::TransformRecord move;
    iw::MtxSetTranslate(move.matrix, p.anchor.x / 7, p.out.y / 5);
    NullEnv env;
    // Starts inverted, with its first corner beyond its second, so it encloses nothing before the
    // handles are collected.
    iw::FixedRect box{1, 1, 0, 0};
    // The feedback is drawn before the same part and move are applied, so it works from the path
    // as it stood before the drag.
    edit->DrawPartDrag(code, 0, move, &env, false);
    edit->Transform(move, code, 0);
    Check(edit.get());
    // Combines a multiple of 0x1000, from one to four, with a one-based point number. Selector 6
    // on a path of 4 points gives 0x3000 + 2 + 1 = 0x3003.
    const int32_t handle = ((selector & 3) + 1) * 0x1000 + (selector % n) + 1;
    edit->Transform(move, handle, 0);
    edit->Transform(move, iw::SegmentPartCode(static_cast<int16_t>(selector % n), t) | 0x200000, 0);
    edit->CollectHandles(&box, &env);
    edit->NoteMarksDrawn();
    iw::Path::PenClickResult pen;
    // The copy is examined only when the call reports success, as with the knife below.
    if (edit->PenClick(static_cast<int16_t>(selector & 3), p.in.x, p.in.y, tolerance, options, selector & 0x40, &pen))
        Check(pen.copy.get());
    iw::Path::KnifeRecord knife;
    knife.kind = static_cast<int16_t>(selector & 3);
    knife.x = p.out.x;
    knife.y = p.out.y;
    knife.tolerance = tolerance;
    if (edit->SplitAt(knife))
        Check(knife.copy.get());
}

// The path operations on the path and a moved copy in a document; each
// command is undone again.
void Operations(iw::Path* path, uint8_t selector) {
    // Declared first so that it is destroyed last, after the command, the selection and both paths
    // that refer to it.
    iw::DocMan doc;
    iw::OPtr<iw::List> selection(iw::NewList());
    iw::OPtr<iw::Path> a(static_cast<iw::Path*>(path->Clone()));
    iw::OPtr<iw::Path> b(static_cast<iw::Path*>(path->Clone()));
    iw::TransformRecord shift;
    // A small offset, so that the two outlines tend to cross rather than coincide.
    iw::MtxSetTranslate(shift.matrix, 3 * iw::kFixedOne, 2 * iw::kFixedOne);
    b->Transform(shift, iw::kPartWhole, 0);
    for (iw::Path* e : {a.get(), b.get()}) {
        doc.InsertElement(e, doc.GetDefaultLayer(), iw::kAppendIndex);
        selection->Append(e);
    }
    iw::PathOpContext context;
    context.document = &doc;
    context.selection = selection.get();
    context.currentLayer = doc.GetDefaultLayer();
    context.keepSources = (selector & 0x20) != 0;
    iw::OPtr<iw::AssocCmd> done;
    // The remainder picks the operation and single bits of the same byte pick its variant:
    // selector 14 gives case 0 with bit 8 set, a union, while selector 0 gives an intersection.
    switch (selector % 7) {
    case 0:
        done = iw::UnionIntersectOp(context, (selector & 8) ? iw::kPathOpUnion : iw::kPathOpIntersect);
        break;
    case 1:
        done = iw::CutWithTopOp(context, (selector & 8) ? iw::kPathOpPunch : iw::kPathOpClip);
        break;
    case 2:
        // Bit 8 takes precedence over bit 16: selector 9 removes overlap, 16 reverses the
        // direction and 2 corrects it.
        done = iw::AlterEachPathOp(context, (selector & 8)    ? iw::kPathOpRemoveOverlap
                                           : (selector & 16) ? iw::kPathOpReverseDirection
                                                             : iw::kPathOpCorrectDirection);
        break;
    case 3:
        done = iw::DividePathsOp(context);
        break;
    case 4:
        // Selector 214 lands here (214 % 7 is 4) with bit 0x10 set, giving an inset of -2 units, 2
        // for both two-bit choices and a count argument of 1 + 3 = 4.
        done = iw::InsetPathOp(context, (selector & 0x10 ? -2 : 2) * iw::kFixedOne, selector & 3, 253212,
                               static_cast<int16_t>(1 + (selector >> 6)), selector & 3);
        break;
    case 5:
        done = iw::ExpandStrokeOp(context, iw::kFixedOne, selector & 3, 253212, (selector >> 2) & 3);
        break;
    default: {
        iw::OPtr<iw::Path> knife(iw::NewRectPath(iw::FixedRect{0, 0, 9 * iw::kFixedOne, 9 * iw::kFixedOne}));
        done = iw::KnifeCut(context, knife.get(), selector & 8, selector & 16);
        break;
    }
    }
    // An operation may hand back no command, and then there is nothing to undo.
    if (done)
        done->Undo();
}

}  // namespace path_edit_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Declared outside the try block, so the paths made inside it are gone, even after an
    // exception, when its destructor counts live objects.
    iw::fuzz::FreshRuntime fresh;
    try {
        iw::OPtr<iw::Path> path(path_edit_fuzz::BuildFuzzPath(data, size));
        const uint8_t selector = data[1];
        path->IsSimpleOutline();
        iw::OPtr<iw::Path> copy(static_cast<iw::Path*>(path->Clone()));
        // These edits run in sequence on one clone, each on the previous one's result, and leave
        // `path` unedited for the tests below.
        copy->RefreshAutoHandles();
        copy->RemoveDuplicatePoints();
        copy->Cleanup();
        copy->ReverseDirection();
        copy->CloseIfEndsMeet(iw::kFixedOne);
        path_edit_fuzz::Check(copy.get());
        {
            // The results are only held so that they are released at the end of this scope; a
            // piece that leaked would be caught by the runtime's count.
            iw::OPtr<iw::Object> pieces(path->SplitAtSelection());
            iw::OPtr<iw::List> sub(path->SplitSubpaths());
            iw::OPtr<iw::List> marked(path->SplitAtMarkedSegments());
        }
        if (path->GetPointCount() > 0) {
            const int16_t at = static_cast<int16_t>(selector % path->GetPointCount());
            iw::OPtr<iw::Path> edit(static_cast<iw::Path*>(path->Clone()));
            // A reference into the path's own points, so the edits below must go to the clone and
            // not to `path`.
            const iw::PathPoint& p = path->Points()[at];
            // The two edits that use the index `at` come before the deletion, which can shrink the
            // clone and leave the index out of range.
            edit->SmoothPoint(at, static_cast<int16_t>(selector & 3), p.out.x, p.out.y);
            edit->SetHandle(at, (selector & 4) != 0, p.in);
            edit->DeleteSelectedPoints();
            edit->AppendPath(path.get(), static_cast<int16_t>(1 + (selector & 3)), iw::kFixedOne);
            path_edit_fuzz::Check(edit.get());
            // A path can have points but no segment, and the remainder below needs a count above
            // zero.
            if (path->SegmentCount() > 0) {
                iw::CubicPts c;
                path->GetSegment(static_cast<int16_t>(at % path->SegmentCount()), c.p);
                // Runs from 0 to 0xFF00, just short of 1.0: selector 128 gives 0x8000, the middle
                // of the parameter range.
                const iw::Fixed t = static_cast<iw::Fixed>(selector) << 8;
                iw::CubicPts out;
                iw::ReshapeCubic(c, t, iw::CubicPointAt(c, t), p.in, &out);
            }
        }
        path_edit_fuzz::HitAndDrag(path.get(), selector);
        // A limit on time, not validity: the operations take two copies of the path, and their
        // cost grows quickly with its points.
        if (path->GetPointCount() <= 40)
            path_edit_fuzz::Operations(path.get(), selector);
        // Odd selectors pass zero and even ones five units, so the degenerate outline is tried as
        // often as the ordinary one.
        iw::OPtr<iw::Path> outline = iw::CalligraphicOutline(path.get(), (selector & 1) ? 0 : 5 * iw::kFixedOne,
                                                              static_cast<iw::Fixed>(selector) * iw::kFixedOne);
        path_edit_fuzz::Check(outline.get());
    } catch (const iw::ExceptionRec&) {
    }
    return 0;
}
