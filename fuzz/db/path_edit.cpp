// Fuzz target: random point records through the point edits, restructuring,
// the outline tests, segment reshape and the calligraphic outline. Nothing
// may crash or read out of bounds; every result keeps its count within the
// path limit.
//
// Input: byte 0 the path flags, byte 1 a selector, then 16-byte point
// records: kind, marks, handle modes, a spare byte, then anchor, in-handle
// and out-handle as 16-bit whole-point coordinates with a 16-bit fraction
// shared by all six (12 bytes + 2).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Db/PathOutlines.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"

namespace path_edit_fuzz {

int16_t Word(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

iw::Path* BuildFuzzPath(const uint8_t* data, size_t size) {
    iw::Path* path = iw::NewPath();
    path->SetPathFlags(static_cast<uint16_t>(data[0] & 0x7));
    const size_t n = (size - 2) / 16;
    for (size_t i = 0; i < n && i < 300; ++i) {
        const uint8_t* r = data + 2 + i * 16;
        iw::PathPoint p;
        p.kind = r[0];
        p.marks = r[1];
        p.handleModes = static_cast<uint8_t>(r[2] & 0x3F);
        const iw::Fixed frac = static_cast<uint16_t>(r[14] | (r[15] << 8));
        auto coord = [&](int k) { return static_cast<iw::Fixed>(Word(r + 2 + 2 * k) * 0x10000 / 4 + frac / 4); };
        p.anchor = {coord(1), coord(2)};
        p.in = {coord(3), coord(4)};
        p.out = {coord(5), coord(0)};
        path->AppendPoint(p);
    }
    return path;
}

void Check(iw::Path* p) {
    if (p->GetPointCount() < 0 || p->GetPointCount() > iw::kMaxPathPoints)
        std::abort();
}

}  // namespace path_edit_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    try {
        iw::OPtr<iw::Path> path(path_edit_fuzz::BuildFuzzPath(data, size));
        const uint8_t selector = data[1];
        path->IsSimpleOutline();
        iw::OPtr<iw::Path> copy(static_cast<iw::Path*>(path->Clone()));
        copy->RecomputeAll();
        copy->RemoveDuplicatePoints();
        copy->Cleanup();
        copy->ReverseDirection();
        copy->CloseIfEndsMeet(iw::kFixedOne);
        path_edit_fuzz::Check(copy.get());
        {
            iw::OPtr<iw::Object> pieces(path->SplitAtSelection());
            iw::OPtr<iw::List> sub(path->SplitSubpaths());
            iw::OPtr<iw::List> marked(path->SplitAtMarkedSegments());
        }
        if (path->GetPointCount() > 0) {
            const int16_t at = static_cast<int16_t>(selector % path->GetPointCount());
            iw::OPtr<iw::Path> edit(static_cast<iw::Path*>(path->Clone()));
            const iw::PathPoint& p = path->Points()[at];
            edit->SmoothPoint(at, static_cast<int16_t>(selector & 3), p.out.x, p.out.y);
            edit->SetHandle(at, (selector & 4) != 0, p.in);
            edit->DeleteSelectedPoints();
            edit->AppendPath(path.get(), static_cast<int16_t>(1 + (selector & 3)), iw::kFixedOne);
            path_edit_fuzz::Check(edit.get());
            if (path->SegmentCount() > 0) {
                iw::CubicPts c;
                path->GetSegment(static_cast<int16_t>(at % path->SegmentCount()), c.p);
                const iw::Fixed t = static_cast<iw::Fixed>(selector) << 8;
                iw::CubicPts out;
                iw::ReshapeCubic(c, t, iw::CubicPointAt(c, t), p.in, &out);
            }
        }
        iw::OPtr<iw::Path> outline = iw::CalligraphicOutline(path.get(), (selector & 1) ? 0 : 5 * iw::kFixedOne,
                                                              static_cast<iw::Fixed>(selector) * iw::kFixedOne);
        path_edit_fuzz::Check(outline.get());
    } catch (const iw::ExceptionRec&) {
    }
    return 0;
}
