// Drawing into a plug-in's pixels through IWIDraw against the document's
// own offscreen rendering of the same area (the rasteriser's drawing, which
// the document's previews and rasterize command use), its refusals, grey
// targets and culling; the placed-graphic operations, new empty placed
// elements and the ungroup warning.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MName.h"
#include "Core/Props/PropLst.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "text/lines/GlyphPaths.h"

namespace iw::callback_draw_test {
namespace {

using testlit::F;

// Adds to the host fixture a pixel buffer owned by the test and a draw record that points into it.
// The record holds plain pointers, so a Target has to outlive each record made from it, and a
// copied Target would still describe the pixels of the first.
class CallbackDraw : public mutant_test::CallbackHostFixture {
protected:
    // A white ARGB target of w x h pixels, rows padded by 8 bytes.
    struct Target {
        // rowBytes is larger than four bytes per pixel: a 64-pixel row takes 264 bytes, not 256.
        // Drawing that steps by the width instead of rowBytes would drift by two pixels a row and
        // fail the comparisons.
        int32_t width, height, rowBytes;
        std::vector<uint8_t> bytes;
        PexDrawTarget record{};
        Target(int32_t w, int32_t h, uint32_t fill = 0xFFFFFFFFu) : width(w), height(h), rowBytes(4 * w + 8) {
            // The resize zeroes everything and the loop then fills the pixels only, so the padding
            // at the end of each row stays 0.
            bytes.resize(size_t(rowBytes) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(&bytes[size_t(y) * size_t(rowBytes) + size_t(x) * 4], &fill, 4);
            // Takes the address of the pixels, so it has to follow the resize, and bytes must not
            // grow afterwards.
            record = PexDrawTarget{w, h, rowBytes, PEX_PIXELS_ARGB32, bytes.data(), 72, 0};
        }
        // Reads the pixel as one integer, just as the constructor wrote it, so the top byte is
        // alpha and the low 24 bits are red, green and blue. No bounds check: x and y must lie
        // inside the target.
        uint32_t At(int32_t x, int32_t y) const {
            uint32_t p = 0;
            std::memcpy(&p, &bytes[size_t(y) * size_t(rowBytes) + size_t(x) * 4], 4);
            return p;
        }
    };

    // The record that maps the document box onto the target's canvas
    // rectangle at scale pixels per point.
    static PexDrawRecord RecordFor(Target& t, const FixedRect& box, double scale, int32_t style = 1) {
        PexDrawRecord r{};
        r.version = 0;
        r.target = &t.record;
        r.canvasLeft = 0;
        r.canvasTop = 0;
        r.canvasRight = t.width;
        r.canvasBottom = t.height;
        FixedMatrix m;
        // Fixed numbers carry 16 fraction bits, so a scale of 2.0 becomes 131072.
        const Fixed s = Fixed(scale * 65536);
        // Document y runs up and target y runs down, hence the negative y scale and the offset by
        // the target's height. For a box from 0 and a target 100 pixels high at scale 1, y 10
        // lands on row 90 and y 30 on row 70.
        MtxSetValues(m, s, 0, 0, -s, -FixedMul(box.x0, s), t.height * kFixedOne + FixedMul(box.y0, s));
        // The record has its own matrix type, filled byte for byte; this relies on both types
        // having the same layout.
        std::memcpy(&r.matrix, &m, sizeof m);
        r.style = style;
        r.styleFlag = 1;
        return r;
    }
    std::vector<Element*> LayerElements() {
        std::vector<Element*> out;
        for (int16_t i = 0; i < layer_->GetCount(); ++i)
            out.push_back(layer_->GetElem(i));
        return out;
    }
};

// Seeded scenes of overlapping coloured boxes, drawn by the document's
// rasteriser and by IWIDraw, must give the same pixels.
TEST_F(CallbackDraw, PixelsMatchTheDocumentsOwnRendering) {
    // Fixed seeds repeat the scenes from run to run. The distributions may give other boxes with
    // another standard library, which does no harm, as both renderings are made from the same
    // scene.
    for (uint32_t seed : {1u, 7u, 42u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> at(0, 180), size(5, 60);
        std::uniform_int_distribution<int> level(0, 65535);
        // Takes the first element until none is left, because each removal moves the others down
        // by one.
        while (layer_->GetCount() > 0)
            doc_->RemoveElement(layer_->GetElem(0), false, false);
        // Corners start below 180 and sizes stay below 60, so boxes can reach to almost 240 and be
        // cut off by the 200-point area. Clipping is compared along with overlap.
        for (int i = 0; i < 12; ++i) {
            const double x = at(random), y = at(random);
            Box(x, y, x + size(random), y + size(random), uint16_t(level(random)), uint16_t(level(random)),
                uint16_t(level(random)));
        }
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " scale " + std::to_string(scale));
            const FixedRect box{F(0), F(0), F(200), F(200)};
            const int32_t w = int32_t(200 * scale), h = int32_t(200 * scale);
            // The elements go into the list in layer order, which decides which box covers which
            // in the reference picture.
            OPtr<MList> list(NewMList());
            for (Element* e : LayerElements())
                list->Append(e);
            const plat::Bitmap expected = DrawElementsToBitmap(list.get(), box, Fixed(scale * 65536), w, h);
            ASSERT_FALSE(expected.empty());
            Target target(w, h);
            PexDrawRecord record = RecordFor(target, box, scale);
            ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &record), 1);
            // Differing pixels are counted and judged once, so a failure gives one number instead
            // of a message for each pixel. Alpha is masked out here and checked on its own at one
            // pixel below.
            int32_t differing = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if ((target.At(x, y) & 0xFFFFFF) != (expected.pixelValue(x, y) & 0xFFFFFF))
                        ++differing;
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(target.At(0, 0) >> 24, 0xFFu) << "the surface is opaque";
        }
    }
}

// A canvas rectangle inside the target draws there only, at the pixels the
// matrix gives for the whole target; the rest of the target is untouched.
TEST_F(CallbackDraw, CanvasRectangleDrawsOnlyWhereItLies) {
    Box(10, 10, 30, 30, 65535, 0, 0);
    Target target(100, 100, 0x00123456u);
    // The matrix is made for the whole target and the canvas is narrowed only afterwards, to
    // columns 20 to 39 and rows 60 to 94. If drawing started from the canvas corner instead, the
    // box would move by 20 and 60 to x 30..50, and the pixel at 25, 80 would not be red.
    PexDrawRecord record = RecordFor(target, FixedRect{0, 0, F(100), F(100)}, 1.0);
    record.canvasLeft = 20;
    record.canvasTop = 60;
    record.canvasRight = 40;
    record.canvasBottom = 95;
    ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &record), 1);
    // The box covers x 10..30 and, y down, 70..90.
    EXPECT_EQ(target.At(25, 80) & 0xFFFFFF, 0xFF0000u);
    // The target starts with alpha 0, so a pixel the call has handled can be told from one it left
    // alone even where the colour is the same.
    EXPECT_EQ(target.At(35, 80), 0xFF123456u) << "inside the canvas, outside the box: opaque, old colour";
    EXPECT_EQ(target.At(15, 80), 0x00123456u) << "left of the canvas rectangle";
    EXPECT_EQ(target.At(25, 50), 0x00123456u) << "above the canvas rectangle";
}

TEST_F(CallbackDraw, RefusalsLeaveThePixelsAlone) {
    // Covers the whole 64 by 64 target, so a refusal cannot be mistaken for a drawing that found
    // nothing there.
    Box(0, 0, 200, 200);
    struct Case {
        const char* what;
        void (*change)(PexDrawRecord&, PexDrawTarget&);
        int32_t answer;
    };
    // Each case spoils one thing in a record that is otherwise valid. The limits are tight: a
    // right edge of 65 on a 64-pixel target, and rows of 252 bytes where 256 are needed. The last
    // case is no refusal: a cull rectangle far from the box, which ends at 200, is a valid request
    // with nothing to draw, so it answers 1 and still leaves the pixels as they were.
    const Case cases[] = {
        {"version 1", [](PexDrawRecord& r, PexDrawTarget&) { r.version = 1; }, 0},
        {"no target", [](PexDrawRecord& r, PexDrawTarget&) { r.target = nullptr; }, 0},
        {"canvas past the right edge", [](PexDrawRecord& r, PexDrawTarget&) { r.canvasRight = 65; }, 0},
        {"negative canvas", [](PexDrawRecord& r, PexDrawTarget&) { r.canvasTop = -1; }, 0},
        {"empty canvas", [](PexDrawRecord& r, PexDrawTarget&) { r.canvasRight = r.canvasLeft; }, 0},
        {"rows too short", [](PexDrawRecord&, PexDrawTarget& t) { t.rowBytes = 4 * t.width - 4; }, 0},
        {"unknown pixel format", [](PexDrawRecord&, PexDrawTarget& t) { t.format = 7; }, 0},
        {"no pixels", [](PexDrawRecord&, PexDrawTarget& t) { t.pixels = nullptr; }, 0},
        {"unknown element handle",
         [](PexDrawRecord& r, PexDrawTarget&) { r.element = reinterpret_cast<PexElemRecord*>(intptr_t(0x1000)); }, 0},
        {"selection flag without selection", [](PexDrawRecord& r, PexDrawTarget&) { r.selection = 1; }, 0},
        {"cull rectangle meeting nothing",
         [](PexDrawRecord& r, PexDrawTarget&) {
             r.cull = 1;
             r.cullLeft = r.cullTop = F(5000);
             r.cullRight = r.cullBottom = F(5100);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target target(64, 64);
        PexDrawRecord record = RecordFor(target, FixedRect{0, 0, F(64), F(64)}, 1.0);
        // The record points at target.record, so a change made to either one is seen by the call.
        c.change(record, target.record);
        // Compared as raw bytes, row padding included, so a write past the end of a row is caught
        // too.
        const std::vector<uint8_t> before = target.bytes;
        EXPECT_EQ(cb_->vtbl->IWIDraw(cb_, &record), c.answer);
        EXPECT_TRUE(target.bytes == before);
    }
    EXPECT_EQ(cb_->vtbl->IWIDraw(cb_, nullptr), 0);
}

// Grey targets get the luminance of the drawing; outlines-only drawing
// leaves a filled box's inside white.
TEST_F(CallbackDraw, GreyTargetsAndOutlineStyle) {
    Box(10, 10, 50, 50, 0, 0, 65535);
    std::vector<uint8_t> grey(64 * 64, 255);
    // The grey rows are 64 bytes with no padding, one byte a pixel.
    PexDrawTarget target{64, 64, 64, PEX_PIXELS_GREY8, grey.data(), 72, 0};
    Target colour(64, 64);
    PexDrawRecord record = RecordFor(colour, FixedRect{0, 0, F(64), F(64)}, 1.0);
    ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &record), 1);
    // Only the target is exchanged; canvas, matrix and style stay, so both pictures show the same
    // drawing and can be compared pixel by pixel.
    record.target = &target;
    ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &record), 1);
    for (int32_t y = 0; y < 64; y += 3)
        for (int32_t x = 0; x < 64; x += 3) {
            const uint32_t p = colour.At(x, y);
            // The weights add up to 1000 and the 500 rounds to the nearest value. Pure blue gives
            // (255 * 114 + 500) / 1000 = 29, which is why the check inside the box below expects
            // less than 50.
            const uint32_t lum = (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114 + 500) / 1000;
            ASSERT_EQ(grey[size_t(y) * 64 + size_t(x)], lum) << x << "," << y;
        }
    EXPECT_LT(grey[30 * 64 + 30], 50) << "blue is dark";

    Target outline(64, 64);
    PexDrawRecord keyline = RecordFor(outline, FixedRect{0, 0, F(64), F(64)}, 1.0, PEX_DRAW_OUTLINES);
    ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &keyline), 1);
    EXPECT_EQ(outline.At(30, 30) & 0xFFFFFF, 0xFFFFFFu) << "outlines only";
    // Counts the rows where the box's left edge, at x 10, shows in column 10 or 11, since the line
    // may fall on either. The low byte is blue, 255 both in white and in the box's own fill, so
    // neither of them counts as dark. The box is 40 points high, about 40 rows, and the limit of
    // 30 leaves room at the ends.
    int32_t dark = 0;
    for (int32_t y = 0; y < 64; ++y)
        dark += (outline.At(10, y) & 0xFF) < 128 || (outline.At(11, y) & 0xFF) < 128 ? 1 : 0;
    EXPECT_GT(dark, 30) << "the left edge is drawn";
}

// One element or the selection alone is drawn when asked.
TEST_F(CallbackDraw, ElementAndSelection) {
    Path* left = Box(0, 0, 20, 64, 65535, 0, 0);
    Path* right = Box(40, 0, 64, 64, 0, 65535, 0);
    Target one(64, 64);
    PexDrawRecord record = RecordFor(one, FixedRect{0, 0, F(64), F(64)}, 1.0);
    // The left box stays on the layer, so white at 10, 30 shows that it was left out by the
    // request and not by its absence.
    record.element = reinterpret_cast<PexElemRecord*>(Handle(right));
    ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &record), 1);
    EXPECT_EQ(one.At(10, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(one.At(50, 30) & 0xFFFFFF, 0x00FF00u);

    doc_->SetSelectionElement(left, true);
    Target selected(64, 64);
    // Built anew, because the earlier record still names the right box and the first target.
    record = RecordFor(selected, FixedRect{0, 0, F(64), F(64)}, 1.0);
    record.selection = 1;
    ASSERT_EQ(cb_->vtbl->IWIDraw(cb_, &record), 1);
    EXPECT_EQ(selected.At(10, 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(selected.At(50, 30) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(CallbackDraw, PlacedGraphics) {
    // The kinds are 0 and 1; the numbers on either side of them give no element.
    EXPECT_EQ(cb_->vtbl->IWINewImportElem(cb_, 2), nullptr);
    EXPECT_EQ(cb_->vtbl->IWINewImportElem(cb_, -1), nullptr);
    ::ElemHandle image = cb_->vtbl->IWINewImportElem(cb_, 0);
    ::ElemHandle eps = cb_->vtbl->IWINewImportElem(cb_, 1);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(eps, nullptr);
    EXPECT_TRUE(Resolved(image)->IsKindOf(classid::kImageImport));
    EXPECT_EQ(Resolved(eps)->GetClassId(), classid::kEPSImport);

    // The placement matrix goes in and comes back; the source rectangle.
    FixedMatrix m;
    // Different scales and offsets, so values that changed places on the way in or out would fail
    // the byte comparison below.
    MtxSetValues(m, F(2), 0, 0, F(3), F(10), F(20));
    PexFixedMatrix in{}, out{};
    std::memcpy(&in, &m, sizeof m);
    EXPECT_EQ(cb_->vtbl->IWIImportSetMatrix(cb_, image, &in), 1);
    EXPECT_EQ(cb_->vtbl->IWIImportGetMatrix(cb_, image, &out), 1);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    Path* notPlaced = Box(0, 0, 5, 5);
    EXPECT_EQ(cb_->vtbl->IWIImportGetMatrix(cb_, Handle(notPlaced), &out), 0);
    PexFixedPoint a{}, b{};
    auto* placed = ObjectCast<Import>(Resolved(image));
    // a receives the corner with the lower coordinates and b the opposite one; one coordinate of
    // each is checked, 1 and 40.
    placed->SetBounds(FixedRect{F(1), F(2), F(30), F(40)});
    EXPECT_EQ(cb_->vtbl->IWIImportGetRect(cb_, image, &a, &b), 1);
    EXPECT_EQ(a.x, F(1));
    EXPECT_EQ(b.y, F(40));

    // Linked files: none, one too long to take, one that exists.
    char path[260] = "x";
    EXPECT_EQ(cb_->vtbl->IWIGetFileInfo(cb_, image, path), 0);
    EXPECT_EQ(cb_->vtbl->IWIImportGetName(cb_, image, path, sizeof path), 0);
    EXPECT_EQ(path[0], 0);
    // 260 characters with the slash and 261 bytes with the closing null, one more than the path
    // buffer holds. IWIGetFileInfo is given no buffer size, so the limit has to be kept when the
    // name is set.
    const std::string tooLong = "/" + std::string(259, 'a');
    EXPECT_EQ(cb_->vtbl->IWISetFileInfo(cb_, image, tooLong.c_str()), 0);
    const std::string file = (root_ / "picture.tif").native();
    // Three bytes are no complete picture; setting the link succeeds all the same.
    std::ofstream(file) << "II*";
    EXPECT_EQ(cb_->vtbl->IWISetFileInfo(cb_, image, file.c_str()), 1);
    EXPECT_EQ(cb_->vtbl->IWIGetFileInfo(cb_, image, path), 1);
    EXPECT_EQ(std::string(path), file);
    // The file's name alone has 11 characters, so the full path cannot fit in 8 bytes. The answer
    // is 0 and the buffer is left as an empty string, not as a shortened path that might name
    // another file.
    char small[8] = "zzzz";
    EXPECT_EQ(cb_->vtbl->IWIImportGetName(cb_, image, small, sizeof small), 0) << "does not fit: nothing copied";
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(cb_->vtbl->IWIImportGetName(cb_, image, path, sizeof path), 1);
    EXPECT_EQ(std::string(path), file);
    EXPECT_EQ(cb_->vtbl->IWIReservedSlot1(cb_), 0);
}

TEST_F(CallbackDraw, UngroupWarningsOnGroupsOnly) {
    Path* path = Box(0, 0, 5, 5);
    EXPECT_EQ(iw60_->vtbl->IWISetUngroupWarning(iw60_, Handle(path), "keep"), 0);
    OPtr<Group> group(NewGroup());
    ::ElemHandle h = Own(group.get());
    ASSERT_EQ(iw60_->vtbl->IWISetUngroupWarning(iw60_, h, "Keep these together"), 1);
    Object* value = nullptr;
    // One call stores the text under two keys, and both are looked up. Interned names are equal
    // when their addresses are, so comparing pointers is enough.
    ASSERT_TRUE(group->GetAttrList()->FindOwn(PropKey(Key::kUngroupWarning), &value));
    EXPECT_EQ(value, MNameIntern("Keep these together"));
    ASSERT_TRUE(group->GetAttrList()->FindOwn(PropKey(Key::kTransformAsUnitWarning), &value));
    EXPECT_EQ(value, MNameIntern("Keep these together"));
}

// Counts the calls to each outline procedure and keeps the vertical extent of the points seen. The
// limits start reversed so that the first point sets both; maxY - minY means nothing before that.
struct OutlineSteps {
    int moves = 0, lines = 0, curves = 0, closes = 0;
    int32_t minY = INT32_MAX, maxY = INT32_MIN;
    void See(const PexFixedPoint* p) {
        minY = std::min(minY, p->y);
        maxY = std::max(maxY, p->y);
    }
};

// The outline of "O" comes as two closed contours through the plug-in's
// procedures; a face that cannot make outlines answers 0x8004DEA0 and
// calls none of them.
TEST_F(CallbackDraw, GlyphOutlinesThroughThePluginsProcedures) {
    // The four procedures capture nothing and find their counters through the user pointer, which
    // the caller passes as &o or &none.
    auto move = [](const PexFixedPoint* p, void* user) -> int32_t {
        auto* s = static_cast<OutlineSteps*>(user);
        ++s->moves;
        s->See(p);
        return 1;
    };
    auto line = [](const PexFixedPoint* p, void* user) -> int32_t {
        auto* s = static_cast<OutlineSteps*>(user);
        ++s->lines;
        s->See(p);
        return 1;
    };
    // Only the end point is measured. Control points can lie outside the curve and would make the
    // letter look taller than it is.
    auto curve = [](const PexFixedPoint*, const PexFixedPoint*, const PexFixedPoint* p, void* user) -> int32_t {
        auto* s = static_cast<OutlineSteps*>(user);
        ++s->curves;
        s->See(p);
        return 1;
    };
    auto close = [](void* user) -> int32_t {
        ++static_cast<OutlineSteps*>(user)->closes;
        return 1;
    };
    OutlineSteps o;
    // This operation answers a result code, so 0 is success here, unlike the 1 most calls in these
    // tests expect.
    ASSERT_EQ(iw60_->vtbl->IWIGetGlyphOutline(iw60_, "DejaVu Sans", 0, F(100), 'O', &o, move, line, curve, close), 0);
    EXPECT_EQ(o.moves, 2);
    EXPECT_EQ(o.closes, 2);
    EXPECT_GT(o.curves, 4);
    // About the cap height of a 100-point face.
    EXPECT_GT(o.maxY - o.minY, F(60));
    EXPECT_LT(o.maxY - o.minY, F(90));
    // A maker that returns no paths plays the face without outlines, so no special font is needed.
    CharToPathsFn maker = [](KVXFont*, uint16_t) -> Object* { return nullptr; };
    SetCharToPathsHook(maker);
    OutlineSteps none;
    EXPECT_EQ(iw60_->vtbl->IWIGetGlyphOutline(iw60_, "DejaVu Sans", 0, F(100), 'O', &none, move, line, curve, close),
              PexResult(0x8004DEA0u));
    // Put back straight after the one call that needs it, so that later glyph requests get
    // outlines again. The last call below fails for its null face name, not for the hook.
    SetCharToPathsHook(CharToPaths);
    EXPECT_EQ(none.moves + none.lines + none.curves + none.closes, 0);
    EXPECT_EQ(iw60_->vtbl->IWIGetGlyphOutline(iw60_, nullptr, 0, F(100), 'O', &none, move, line, curve, close),
              PEX_E_BADARG);
}

// A copy of a document element and of one the plug-in made reach the
// program's clipboard.
TEST_F(CallbackDraw, CopyToClipboard) {
    Path* path = Box(0, 0, 10, 10);
    // Read first and compared as a difference, since earlier work may already have put something
    // on the clipboard. The refused handle comes before the good copy, so puts + 1 also shows that
    // the refusal added nothing.
    const int32_t puts = PasteBd::Get().PutCount();
    EXPECT_EQ(iw60_->vtbl->IWICopyToClipboard(iw60_, reinterpret_cast<::ElemHandle>(intptr_t(0x2000))), 0);
    ASSERT_EQ(iw60_->vtbl->IWICopyToClipboard(iw60_, Handle(path)), 1);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts + 1);
    EXPECT_NE(PasteBd::Get().Contents(), nullptr);
    ::ElemHandle made = cb_->vtbl->IWINewImportElem(cb_, 1);
    ASSERT_EQ(iw60_->vtbl->IWICopyToClipboard(iw60_, made), 1);
    EXPECT_EQ(Resolved(made)->GetParent(), layer_) << "given the current layer as its context";
}

TEST_F(CallbackDraw, FrameGadgetNeedsItsThreeClasses) {
    // The built-in classes do not include the frame gadget's.
    EXPECT_EQ(iw80_->vtbl->IWIHasFrameGadget(iw80_), 0);
}

// The C99 panel plug-in reads the document's structure and draws its
// thumbnail of the first page through IWIDraw: a box over the page's left
// half inks about half of the page's pixels.
TEST_F(CallbackDraw, APlugInDrawsItsOwnThumbnail) {
    // The companion interfaces were obtained from the host that is about to stop, so they are
    // released first, and the fixture's pointers are cleared so that none is left pointing at a
    // released object.
    for (::IPexUnknown** companion : {reinterpret_cast<::IPexUnknown**>(&iw60_), reinterpret_cast<::IPexUnknown**>(&iw80_),
                                      reinterpret_cast<::IPexUnknown**>(&iw90_)}) {
        (*companion)->vtbl->Release(*companion);
        *companion = nullptr;
    }
    // The host is stopped, the plug-in copied into its folder and the host started again, so that
    // the new start finds the file.
    StopModletHost(true);
    const char* plugins = std::getenv("IW_TEST_PLUGINS");
    // The folder of built plug-ins comes from the environment; without it the test fails here and
    // does not skip.
    ASSERT_NE(plugins, nullptr);
    std::filesystem::copy_file(std::filesystem::path(plugins) / "thumbnail_panel.m32",
                               root_ / "plugins" / "thumbnail_panel.m32");
    // The plug-in learns of the marker file through the environment and writes its findings there,
    // so both variables have to be set before the item runs.
    const std::filesystem::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    ::setenv("IW_SAMPLE_PANEL_AUTO", "1", 1);
    std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    // The menu hook captures nothing, so it reaches the local list through this static pointer,
    // which is set again on each run.
    static std::vector<std::pair<std::string, ::IPexDictionary*>>* seen = nullptr;
    seen = &entries;
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return std::string(); };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        seen->emplace_back(std::string(category) + "/" + name, entry);
        // Numbered after the entry is added, so the first item gets 1001 and no two items share a
        // number.
        out->commandId = uint16_t(1000 + seen->size());
    };
    // Set before the start, so that the menu items added while the host starts land in entries.
    SetModletShellHooks(hooks);
    StartModletHost(kModletStartFull);
    // The restart made the earlier callback pointer stale, so it is fetched again.
    cb_ = GetHostIwCallbackObject();
    ::IPexDictionary* item = nullptr;
    for (const auto& [path, entry] : entries)
        if (path == "Sample Panels/Document Thumbnail")
            item = entry;
    ASSERT_NE(item, nullptr);
    // The page is 200 x 100 at (100, 100); the box covers its left half.
    Box(100, 100, 200, 200, 0, 0, 0);
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_PANEL_AUTO");
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    // The marker holds two lines in a fixed order, first the document's structure and then the
    // thumbnail's size and ink count.
    std::string structure, thumbnail;
    std::getline(in, structure);
    std::getline(in, thumbnail);
    const int32_t layers = doc_->AccessBlock()->GetLayerList()->Count();
    EXPECT_EQ(structure, "layers " + std::to_string(layers) + " current " +
                             std::to_string(doc_->AccessBlock()->GetLayerList()->IndexOf(layer_)) +
                             " pages 1 page 100 100 300 200");
    // inked starts at a value no count can have, and all three numbers must be read. The count may
    // miss 116 * 116 = 13456 by 234, about two edge rows of 116 pixels, which allows for rounding
    // at the borders of the box.
    int inked = -2, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(thumbnail.c_str(), "thumbnail %dx%d inked %d", &w, &h, &inked), 3) << thumbnail;
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 180);
    // The page fits at 232 / 200 = 1.16 pixels per point: the half is
    // 116 x 116 pixels.
    EXPECT_NEAR(inked, 116 * 116, 2 * 116 + 2);
}

}  // namespace
}  // namespace iw::callback_draw_test
