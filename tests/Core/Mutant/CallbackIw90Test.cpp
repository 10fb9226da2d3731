// The 9.0 operations through the host's table: envelope points doubled,
// arrowheads of open and closed paths, the artwork a symbol instance
// caches, the lens contents cache and its flush, the colour effects of
// pushed lenses, the file of a placed image, and the empty slot.

#include <cstring>
#include <string>

#include "CallbackHostFixture.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MString.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/Procedure.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/RasterizeElements.h"
#include "tools/MutantTool.h"

namespace iw::callback_iw90_test {
namespace {

using testlit::F;

// An empty subclass gives these tests their own suite name. The two callback tables cb_ and iw90_,
// the document, its layer and the helpers Box, Own, Handle and Resolved are inherited.
class CallbackIw90 : public mutant_test::CallbackHostFixture {};

// Asks for a doubled envelope and compares it with values read from the source: corner indices
// double, each weight is shared by two points, and the anchors must still trace the same outline.
TEST_F(CallbackIw90, EnvelopePointsDoubled) {
    OPtr<Envelope> envelope(NewEnvelope());
    envelope->InitDefaultShape(FixedRect{F(0), F(0), F(100), F(80)});
    ASSERT_EQ(envelope->GetPointCount(), 8);
    // Corners and weights are copied before the call, so the comparisons below hold the result
    // against the source as it was.
    const std::array<int32_t, 4> corners = envelope->GetCorners();
    const std::vector<Fixed> weights = envelope->GetFractions();
    ::ElemHandle made = iw90_->vtbl->IWIEnvAddPoints(iw90_, Own(envelope.get()));
    ASSERT_NE(made, nullptr);
    auto* doubled = ObjectCast<Envelope>(Resolved(made));
    ASSERT_NE(doubled, nullptr);
    EXPECT_NE(doubled, envelope.get());
    ASSERT_EQ(doubled->GetPointCount(), 16);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(doubled->GetCorners()[size_t(i)], 2 * corners[size_t(i)]);
    // Each old weight is split evenly between the two points that replace one, so new points 6 and
    // 7 both carry half of old weight 3.
    const std::vector<Fixed> halved = doubled->GetFractions();
    ASSERT_EQ(halved.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(halved[i], FixedDiv(weights[i / 2], 2 * kFixedOne)) << i;
    // Every old point keeps its place at twice its index; the new ones lie
    // between (the default shape's sides are straight).
    for (int16_t i = 0; i < 8; ++i) {
        EXPECT_EQ(doubled->Points()[2 * i].anchor.x, envelope->Points()[i].anchor.x);
        EXPECT_EQ(doubled->Points()[2 * i].anchor.y, envelope->Points()[i].anchor.y);
        // The modulo closes the outline: for i = 7 the new point 15 is expected between old points
        // 7 and 0.
        const FixedPoint a = envelope->Points()[i].anchor, b = envelope->Points()[(i + 1) % 8].anchor;
        // The sum is widened to 64 bits so that adding two Fixed values cannot overflow. The
        // tolerance is 2 raw Fixed units, which leaves room for rounding only.
        EXPECT_NEAR(doubled->Points()[2 * i + 1].anchor.x, (int64_t(a.x) + b.x) / 2, 2);
        EXPECT_NEAR(doubled->Points()[2 * i + 1].anchor.y, (int64_t(a.y) + b.y) / 2, 2);
    }
    EXPECT_EQ(envelope->GetPointCount(), 8) << "the source is untouched";
    EXPECT_EQ(iw90_->vtbl->IWIEnvAddPoints(iw90_, nullptr), nullptr);
    Path* notEnvelope = Box(0, 0, 10, 10);
    EXPECT_EQ(iw90_->vtbl->IWIEnvAddPoints(iw90_, Handle(notEnvelope)), nullptr);

    ::ElemHandle out = reinterpret_cast<::ElemHandle>(intptr_t(1));
    // The output starts as a non-null dummy, so finding null after the two refused calls shows
    // that a refusal clears it. Both a missing handle and an element that is no envelope count as
    // bad arguments.
    EXPECT_EQ(iw90_->vtbl->IWIEnvGetElem(iw90_, nullptr, &out), PEX_E_BADARG);
    EXPECT_EQ(iw90_->vtbl->IWIEnvGetElem(iw90_, Handle(notEnvelope), &out), PEX_E_BADARG);
    EXPECT_EQ(out, nullptr);
}

// The distorted result and a copy of the undistorted contents; a new
// original replaces the old one.
TEST_F(CallbackIw90, EnvelopeContents) {
    OPtr<Envelope> envelope(NewEnvelope());
    envelope->InitDefaultShape(FixedRect{F(0), F(0), F(100), F(80)});
    OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(10), F(90), F(70)}));
    // The contents have to be set before the result is asked for, since the distorted result is
    // made from them.
    envelope->SetOriginal(inside.get());
    ::ElemHandle h = Own(envelope.get());
    ::ElemHandle result = nullptr, original = nullptr;
    ASSERT_EQ(iw90_->vtbl->IWIEnvGetElem(iw90_, h, &result), 0);
    ASSERT_NE(Resolved(result), nullptr);
    // The result handle leads to the envelope's own object, unlike the original below, which is
    // handed out as a copy. Changing the resolved result would therefore change the envelope.
    EXPECT_EQ(Resolved(result), envelope->GetResult());
    ASSERT_EQ(iw90_->vtbl->IWIEnvGetOrigElem(iw90_, h, &original), 0);
    Element* copy = Resolved(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, envelope->GetOriginal()) << "a copy";
    OPtr<Path> other(NewRectPath(FixedRect{F(20), F(20), F(30), F(30)}));
    EXPECT_EQ(iw90_->vtbl->IWIEnvSetOrigElem(iw90_, h, Own(other.get())), 0);
    ASSERT_NE(envelope->GetOriginal(), nullptr);
    EXPECT_NE(envelope->GetOriginal(), other.get()) << "the envelope takes a clone";
    // The same handle h serves after the original was replaced, because the envelope itself is
    // still the same object.
    EXPECT_EQ(iw90_->vtbl->IWIEnvRebuild(iw90_, h), 0);
    // Null is refused as a new original, so this call is no way to empty an envelope.
    EXPECT_EQ(iw90_->vtbl->IWIEnvSetOrigElem(iw90_, h, nullptr), PEX_E_BADARG);
}

TEST_F(CallbackIw90, ArrowheadsOfOpenPathsOnly) {
    Path* closed = Box(0, 0, 10, 10);
    ::ElemHandle first = reinterpret_cast<::ElemHandle>(intptr_t(1)), second = first;
    // A closed path is not an error: the call succeeds and reports the lack of arrowheads by
    // setting both outputs to null. Both start as non-null dummies to make that visible.
    EXPECT_EQ(iw90_->vtbl->IWIGetArrowHeads(iw90_, Handle(closed), &first, &second), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(iw90_->vtbl->IWIGetArrowHeads(iw90_, nullptr, &first, &second), PEX_E_BADARG);

    // An open path whose stroke carries an arrowhead at its end.
    closed->SetClosed(false, true);
    OPtr<ArrowPath> arrow(NewArrowPath());
    // The join comes before the cap here: 1 is read back below as the join and 2 as the cap, while
    // IWIArrowElemParms returns the cap first.
    arrow->SetLineParams(true, false, 1, 2, F(4), nullptr);
    OPtr<BasicLine> line(NewBasicLine());
    // Only the kArrow2 property is filled, so the second output must get the arrowhead and the
    // first must stay null.
    line->SetObjectProp(PropName(Prop::kArrow2), 0, arrow.get());
    closed->SetAttr(PropKey(Key::kStroke), line.get());
    ASSERT_EQ(iw90_->vtbl->IWIGetArrowHeads(iw90_, Handle(closed), &first, &second), 0);
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(second, nullptr);
    Element* found = Resolved(second);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->IsKindOf(classid::kArrowPath));
    // Starting at -1, a value that none of the expected results has, exposes an output that was
    // never written.
    int32_t cap = -1, join = -1, miter = -1, flags = -1;
    EXPECT_EQ(iw90_->vtbl->IWIArrowElemParms(iw90_, second, &cap, &join, &miter, &flags), 0);
    EXPECT_EQ(cap, 2);
    EXPECT_EQ(join, 1);
    EXPECT_EQ(miter, F(4));
    EXPECT_EQ(flags, int32_t(kArrowFill));
}

// Follows the cache slot of one instance from empty to filled to emptied again, then checks that
// other kinds of element are refused.
TEST_F(CallbackIw90, SymbolInstancesCacheTheirArtwork) {
    // Without a symbol the instance has no artwork of its own, so whatever IWIGetSymbolElement
    // returns below can only come from the cache.
    OPtr<SymbolInstance> instance(NewSymbolInstance(nullptr));
    OPtr<Group> group(NewGroup());
    ::ElemHandle h = Own(instance.get());
    ::ElemHandle out = nullptr;
    EXPECT_EQ(iw90_->vtbl->IWIGetSymbolElement(iw90_, h, &out), PEX_E_FAILED) << "no symbol, no artwork";
    EXPECT_EQ(iw90_->vtbl->IWISymbolCacheElement(iw90_, h, Own(group.get())), 0);
    ASSERT_EQ(iw90_->vtbl->IWIGetSymbolElement(iw90_, h, &out), 0);
    // The cache hands back the very group that was stored, not a copy of it.
    EXPECT_EQ(Resolved(out), group.get());
    // A null element is valid here and clears the cache, after which the query fails as it did at
    // the start.
    EXPECT_EQ(iw90_->vtbl->IWISymbolCacheElement(iw90_, h, nullptr), 0);
    EXPECT_EQ(iw90_->vtbl->IWIGetSymbolElement(iw90_, h, &out), PEX_E_FAILED);
    Path* path = Box(0, 0, 5, 5);
    // An element of the wrong kind gives PEX_E_BADARG, which keeps it apart from PEX_E_FAILED for
    // an instance that has no artwork.
    EXPECT_EQ(iw90_->vtbl->IWISymbolCacheElement(iw90_, Handle(path), Own(group.get())), PEX_E_BADARG);
    EXPECT_EQ(iw90_->vtbl->IWIGetSymbolElement(iw90_, Handle(path), &out), PEX_E_BADARG);
}

TEST_F(CallbackIw90, LensContentsAreCachedUntilFlushed) {
    // The two boxes reach from 20 to 110 and from 80 to 170, so the lens at 50 to 140 overlaps a
    // part of each and has contents to transform.
    Box(20, 20, 110, 110, 0, 0, 65535);
    Box(80, 60, 170, 150, 0, 40000, 10000);
    Path* lensPath = Box(50, 50, 140, 140);
    OPtr<LensFill> made(NewLensFill());
    made->InitNew(int16_t(kLensInvert), nullptr, 0, 0, 0, 0, false);
    // Interning may return another object than the one passed in. The interned lens is therefore
    // the one set as the path's fill and given to the calls below.
    OPtr<LensFill> lens(static_cast<LensFill*>(InternProcedure(made.get())));
    lensPath->SetAttr(PropKey(Key::kFill), lens.get());
    ::ElemHandle first = nullptr, again = nullptr, fresh = nullptr;
    ASSERT_EQ(iw90_->vtbl->IWITransformedContents(iw90_, lens.get(), Handle(lensPath), &first), 0);
    ASSERT_EQ(iw90_->vtbl->IWITransformedContents(iw90_, lens.get(), Handle(lensPath), &again), 0);
    EXPECT_EQ(Resolved(first), Resolved(again)) << "cached";
    EXPECT_EQ(iw90_->vtbl->IWIFlushTransformedContents(iw90_), 0);
    ASSERT_EQ(iw90_->vtbl->IWITransformedContents(iw90_, lens.get(), Handle(lensPath), &fresh), 0);
    EXPECT_NE(Resolved(fresh), Resolved(first)) << "made again after the flush";
    EXPECT_EQ(iw90_->vtbl->IWIFlushTransformedContents(iw90_), 0);
    EXPECT_EQ(iw90_->vtbl->IWITransformedContents(iw90_, nullptr, Handle(lensPath), &fresh), PEX_E_BADARG);
    // A non-null pointer that is no lens is answered with PEX_E_FAILED, while the null lens above
    // is a bad argument.
    int not_a_lens = 0;
    EXPECT_EQ(iw90_->vtbl->IWITransformedContents(iw90_, &not_a_lens, Handle(lensPath), &fresh), PEX_E_FAILED);

    // The pushed lens inverts colours until popped.
    EXPECT_EQ(iw90_->vtbl->IWIPushTransform(iw90_, lens.get(), Handle(lensPath)), 0);
    // Inverting takes each channel from 65535, so 1000 becomes 64535. The call overwrites its
    // arguments, which is why they are set again after the pop.
    int32_t r = 65535, g = 0, b = 1000;
    EXPECT_EQ(iw90_->vtbl->IWILensTransformRGB(iw90_, &r, &g, &b), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 65535);
    EXPECT_EQ(b, 64535);
    EXPECT_EQ(iw90_->vtbl->IWIPopTransform(iw90_), 0);
    r = 65535, g = 0, b = 1000;
    EXPECT_EQ(iw90_->vtbl->IWILensTransformRGB(iw90_, &r, &g, &b), 0);
    EXPECT_EQ(r, 65535);
    // All three channels are required; one null pointer is enough for a refusal.
    EXPECT_EQ(iw90_->vtbl->IWILensTransformRGB(iw90_, &r, nullptr, &b), PEX_E_BADARG);
    EXPECT_EQ(iw90_->vtbl->IWIPopTransform(iw90_), 0) << "an empty stack pops nothing";
}

// Covers an element that is no image, an image without a stored name, one with a name, and a
// buffer too short for it.
TEST_F(CallbackIw90, ImportedImageLocation) {
    char buffer[260] = "junk";
    Path* path = Box(0, 0, 5, 5);
    EXPECT_EQ(iw90_->vtbl->IWIGetImportedImageLocation(iw90_, Handle(path), buffer, sizeof buffer), PEX_E_FAILED);
    EXPECT_EQ(iw90_->vtbl->IWIGetImportedImageLocation(iw90_, nullptr, buffer, sizeof buffer), PEX_E_BADARG);
    ::ElemHandle h = cb_->vtbl->IWINewImportElem(cb_, 0);
    auto* image = ObjectCast<ImageImport>(Resolved(h));
    ASSERT_NE(image, nullptr);
    // Failure does not mean an untouched buffer: for an image without a name the call fails and
    // still writes a text into it.
    EXPECT_EQ(iw90_->vtbl->IWIGetImportedImageLocation(iw90_, h, buffer, sizeof buffer), PEX_E_FAILED);
    EXPECT_EQ(std::string(buffer), GetStandardFontName(50)) << "no name: the standard name";
    OPtr<MString> name(NewMString("/photos/beach.tif"));
    // The location comes from this attribute of the image element; no file has to exist at that
    // path.
    image->SetAttr(PropKey(Key::kEmbedOriginalFileName), name.get());
    EXPECT_EQ(iw90_->vtbl->IWIGetImportedImageLocation(iw90_, h, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "/photos/beach.tif");
    // The path has 17 characters and needs 18 bytes with its terminator, so 6 bytes cannot hold
    // it. The call fails and leaves an empty string.
    char small[6] = "xxxxx";
    EXPECT_EQ(iw90_->vtbl->IWIGetImportedImageLocation(iw90_, h, small, sizeof small), PEX_E_FAILED);
    EXPECT_EQ(small[0], 0) << "never cut into the buffer";
}

// A placed image of a black box, traced through the program's auto-trace:
// a group of paths over the box.
TEST_F(CallbackIw90, AutoTraceOfAPlacedImage) {
    InstallModletToolHooks();
    Path* box = Box(20, 20, 80, 60);
    RasterizeSettings settings;
    settings.resolution = 144;
    OPtr<Element> image = RenderElementsToImage(doc_.get(), box, settings);
    ASSERT_NE(image.get(), nullptr);
    // The box leaves the document before its image goes in, so the image is the one thing on that
    // spot to trace.
    doc_->RemoveElement(box, false, false);
    doc_->InsertElement(image.get(), layer_, 0x7FFF);
    ::ElemHandle out = nullptr;
    ASSERT_EQ(iw90_->vtbl->IWIAutoTrace(iw90_, Handle(image.get()), &out), 0);
    ASSERT_NE(out, nullptr);
    auto* group = ObjectCast<Group>(Resolved(out));
    ASSERT_NE(group, nullptr);
    // The group must not be empty, since otherwise the bounds below would say nothing about the
    // trace.
    ASSERT_GT(group->GetCount(), 0);
    FixedRect traced{};
    group->GetBBox(0, &traced);
    // Tracing works from pixels, so each edge may be off by up to 2 points from the box that was
    // rendered.
    for (auto [got, want] : {std::pair{traced.x0, F(20)}, {traced.y0, F(20)}, {traced.x1, F(80)}, {traced.y1, F(60)}})
        EXPECT_NEAR(got, want, F(2));
}

TEST_F(CallbackIw90, EmptySlotKeepAliveAndAutoTrace) {
    // The empty slot still holds a function that can be called, and it answers with a fixed
    // failure status.
    EXPECT_EQ(iw90_->vtbl->IWIReservedSlot8(iw90_), PexResult(0x80004001u));
    EXPECT_EQ(iw90_->vtbl->MakeSafeTillExit(iw90_, nullptr), PEX_E_BADARG);
    Path* path = Box(0, 0, 5, 5);
    EXPECT_EQ(iw90_->vtbl->MakeSafeTillExit(iw90_, Handle(path)), 0);
    // The mark belongs to the element behind the handle, so it can be looked up with the path
    // itself.
    EXPECT_TRUE(CbkIsKept(path));
    ::ElemHandle out = reinterpret_cast<::ElemHandle>(intptr_t(1));
    EXPECT_EQ(iw90_->vtbl->IWIAutoTrace(iw90_, nullptr, &out), PEX_E_BADARG);
    EXPECT_EQ(out, nullptr);
    char file[260] = "junk";
    EXPECT_EQ(iw90_->vtbl->IWIGetFontFile(iw90_, nullptr, file), PEX_E_BADARG);
    int notAFont = 0;
    // A pointer that is no font is a bad argument just like null, and the refused calls leave an
    // empty string in place of the old text.
    EXPECT_EQ(iw90_->vtbl->IWIGetFontFile(iw90_, &notAFont, file), PEX_E_BADARG);
    EXPECT_EQ(file[0], 0);
}

}  // namespace
}  // namespace iw::callback_iw90_test
