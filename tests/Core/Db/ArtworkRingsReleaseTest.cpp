// A tiled or lens fill whose own artwork holds a figure filled with that
// same fill (no style between) is held by that figure once the document
// lets go of it: releasing the document, built in memory or opened from its
// container, releases the ring too, and the live-object registry counts as
// many objects as before the document was made. What is still held from
// outside (a figure of the artwork, a fill sharing the artwork, the fill
// itself) stays whole, and goes at the next release of a document once
// nothing holds it any more. Copying into another document copies the ring
// once. While a read is unsettled (its objects may be half read) rings are
// not looked for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/StreamTestSupport.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"

namespace iw {
namespace {
namespace artwork_rings {

class ArtworkRingsReleaseTest : public testing::PropListModelTest {};

enum class Ring {
    kTile,          // a tile member filled with the tiled fill itself
    kLens,          // a snapshot member filled with the lens itself
    kThroughStyle,  // a tile member based on a style whose fill is the tile
};

const char* Name(Ring ring) {
    return ring == Ring::kTile ? "tile" : ring == Ring::kLens ? "lens" : "through a style";
}

OPtr<Path> Rect(int32_t x, int32_t y, int32_t size) {
    return OPtr<Path>(
        NewRectPath(FixedRect{x * kFixedOne, y * kFixedOne, (x + size) * kFixedOne, (y + size) * kFixedOne}));
}

// A document whose one layer holds a square filled with the fill (directly,
// or through the style), and the parts of the ring. The parts are held by
// the document only.
struct RingDocument {
    OPtr<Object> root;
    Procedure* fill = nullptr;
    Element* art = nullptr;      // the fill's artwork
    Element* looping = nullptr;  // the artwork's member that leads back to the fill
};

// The parts of the ring of a document made as Built makes it, found from
// the square on its layer.
RingDocument Parts(OPtr<Object> root) {
    RingDocument d;
    d.root = std::move(root);
    auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(d.root.get())->GetBlock());
    auto* layer = static_cast<Layer*>(block->GetLayerList()->At(block->GetLayerList()->Count() - 1));
    d.fill = ObjectCast<Procedure>(layer->GetElem(0)->GetAttr(PropKey(Key::kFill)));
    d.art = d.fill ? ObjectCast<Element>(d.fill->GetObjectProp(PropName(Prop::kTile), 0)) : nullptr;
    d.looping = d.art && d.art->GetCount() == 2 ? d.art->GetElem(1) : nullptr;
    return d;
}

RingDocument Built(Ring ring) {
    auto [header, block, layer] = test::NewOneLayerDocument();
    OPtr<Group> art(NewGroup());
    OPtr<Path> plain = Rect(0, 0, 10);
    OPtr<BasicFill> black(test::Fill(0, 0, 0, 65535));
    test::SetFill(plain.get(), black.get());
    art->InsertElem(plain.get(), kAppendIndex);
    OPtr<Path> looping = Rect(10, 10, 10);
    art->InsertElem(looping.get(), kAppendIndex);
    OPtr<Procedure> fill;
    if (ring == Ring::kLens) {
        OPtr<LensFill> lens(NewLensFill());
        OPtr<Color6> red(NewColor6());
        red->SetRGB(65535, 0, 0);
        lens->InitNew(kLensTransparency, red.get(), kFixedOne / 2, 0, 0, kLensSnapshot, false);
        lens->SetSnapshot(art.get());
        fill = OPtr<Procedure>(lens.get());
    } else {
        OPtr<TileFill> tile(NewTileFill());
        tile->SetObjectProp(PropName(Prop::kTile), 0, art.get());
        fill = OPtr<Procedure>(tile.get());
    }
    OPtr<Path> square = Rect(0, 0, 40);
    test::AttrListOf(square.get());
    test::AttrListOf(looping.get());
    if (ring == Ring::kThroughStyle) {
        OPtr<StylePropLst> style(NewStylePropLst(NewMString("Tiled")));
        block->GetStyleList()->Append(style.get());
        style->MDict::Set(PropKey(Key::kFill), fill.get());
        test::AttrListOf(looping.get())->SetParent(style.get());
        test::AttrListOf(square.get())->SetParent(style.get());
    } else {
        test::SetFill(looping.get(), fill.get());
        test::SetFill(square.get(), fill.get());
    }
    layer->InsertElem(square.get(), kAppendIndex);
    return Parts(OPtr<Object>(header.get()));
}

RingDocument Read(Ring ring) {
    std::vector<uint8_t> saved;
    {
        RingDocument built = Built(ring);
        saved = test::SaveKVX5(built.root.get(), 0);
    }
    return Parts(test::OpenContainer(saved));
}

size_t Live() {
    return Runtime::Get().LiveObjectCount();
}

// Makes and releases a plain document: its block's release is where rings
// nothing holds any more go.
void ReleaseAnotherDocument() {
    auto [header, block, layer] = test::NewOneLayerDocument();
    (void)block;
    (void)layer;
}

TEST_F(ArtworkRingsReleaseTest, ReleasingTheDocumentReleasesTheRing) {
    for (const Ring ring : {Ring::kTile, Ring::kLens, Ring::kThroughStyle}) {
        for (const bool read : {false, true}) {
            SCOPED_TRACE(std::string(Name(ring)) + (read ? ", read" : ", built"));
            // A first document enters the process's shared objects (names,
            // interned colours); what is alive after it is the baseline.
            { RingDocument first = read ? Read(ring) : Built(ring); }
            const size_t before = Live();
            {
                RingDocument d = read ? Read(ring) : Built(ring);
                ASSERT_NE(d.looping, nullptr);
                // The ring is there: the artwork's member is filled with the
                // fill that holds the artwork.
                EXPECT_EQ(d.looping->GetAttr(PropKey(Key::kFill)), d.fill);
                if (ring != Ring::kThroughStyle) {
                    EXPECT_TRUE(d.looping->GetAttrList()->FindOwn(PropKey(Key::kFill), nullptr));
                }
            }
            EXPECT_EQ(Live(), before);
        }
    }
}

// What a holder outside the ring still holds is left whole when the
// document goes (an undo step holding a figure, a copy of the fill sharing
// its artwork as a transformed tile does, a clipboard holding the fill); once
// the holder lets go, the next document's release takes the ring.
TEST_F(ArtworkRingsReleaseTest, WhatIsStillHeldStaysWholeAndGoesOnceLetGo) {
    enum class Holder { kFigure, kSharingFill, kFill };
    const struct {
        Holder holder;
        const char* label;
    } holders[] = {
        {Holder::kFigure, "a figure of the artwork"},
        {Holder::kSharingFill, "a fill sharing the artwork"},
        {Holder::kFill, "the fill"},
    };
    for (const Ring ring : {Ring::kTile, Ring::kLens}) {
        for (const auto& h : holders) {
            for (const bool read : {false, true}) {
                SCOPED_TRACE(std::string(Name(ring)) + ", " + h.label + (read ? ", read" : ", built"));
                { RingDocument first = read ? Read(ring) : Built(ring); }
                ReleaseAnotherDocument();
                const size_t before = Live();
                OPtr<Object> held;
                Procedure* fill = nullptr;
                Element* art = nullptr;
                Element* looping = nullptr;
                {
                    RingDocument d = read ? Read(ring) : Built(ring);
                    ASSERT_NE(d.looping, nullptr);
                    fill = d.fill;
                    art = d.art;
                    looping = d.looping;
                    if (h.holder == Holder::kFigure) {
                        held = looping;
                    } else if (h.holder == Holder::kFill) {
                        held = fill;
                    } else {
                        // A copy shares the artwork (as a tiled fill's
                        // transformed copy does).
                        held = fill->Clone();
                        ASSERT_EQ(static_cast<Procedure*>(held.get())->GetObjectProp(PropName(Prop::kTile), 0), art);
                    }
                }
                // The document is gone; what the holder reaches is whole.
                ASSERT_TRUE(Runtime::Get().IsLiveObject(fill));
                ASSERT_TRUE(Runtime::Get().IsLiveObject(art));
                ASSERT_TRUE(Runtime::Get().IsLiveObject(looping));
                EXPECT_EQ(fill->GetObjectProp(PropName(Prop::kTile), 0), art);
                ASSERT_EQ(art->GetCount(), 2);
                EXPECT_EQ(art->GetElem(1), looping);
                EXPECT_EQ(looping->GetAttr(PropKey(Key::kFill)), fill);
                EXPECT_NE(art->GetElem(0)->GetAttr(PropKey(Key::kFill)), nullptr);
                ReleaseAnotherDocument();
                EXPECT_TRUE(Runtime::Get().IsLiveObject(fill));
                EXPECT_EQ(looping->GetAttr(PropKey(Key::kFill)), fill);
                held.reset();
                ReleaseAnotherDocument();
                EXPECT_EQ(Live(), before);
            }
        }
    }
}

// Copying a square filled with the fill into another document copies the
// ring once: the copied artwork's member is filled with the copied fill,
// the original is untouched, and once both documents and the copy's
// scratch lists are let go everything is freed (it overflowed the stack,
// copying the fill inside its own artwork again and again).
// One copy of the square into another document, checked; both documents
// go, and the scratch lists of the copy are emptied.
void CopyIntoAnotherDocument(Ring ring, bool read) {
    RingDocument d = read ? Read(ring) : Built(ring);
    ASSERT_NE(d.looping, nullptr);
    auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(d.root.get())->GetBlock());
    auto* layer = static_cast<Layer*>(block->GetLayerList()->At(block->GetLayerList()->Count() - 1));
    {
        DocMan other;
        try {
            OPtr<Object> copied(layer->GetElem(0)->Duplicate(&other, other.AccessBlock(), nullptr, &other));
            auto* copy = ObjectCast<Element>(copied.get());
            ASSERT_NE(copy, nullptr);
            auto* fill = ObjectCast<Procedure>(copy->GetAttr(PropKey(Key::kFill)));
            ASSERT_NE(fill, nullptr);
            EXPECT_NE(fill, d.fill);
            auto* art = ObjectCast<Element>(fill->GetObjectProp(PropName(Prop::kTile), 0));
            ASSERT_NE(art, nullptr);
            EXPECT_NE(art, d.art);
            ASSERT_EQ(art->GetCount(), 2);
            EXPECT_NE(art->GetElem(1), d.looping);
            EXPECT_EQ(art->GetElem(1)->GetAttr(PropKey(Key::kFill)), fill);
            EXPECT_NE(art->GetElem(0)->GetAttr(PropKey(Key::kFill)), nullptr);
        } catch (const ExceptionRec& e) {
            ADD_FAILURE() << "error " << e.code();
        }
    }
    EXPECT_EQ(d.fill->GetObjectProp(PropName(Prop::kTile), 0), d.art);
    EXPECT_EQ(d.looping->GetAttr(PropKey(Key::kFill)), d.fill);
    d = RingDocument{};
    // The copy's lists stay in the scratch list until the next copy
    // operation empties it; the next document's release then takes the
    // copied ring.
    GetScratchPropLstList();
    ReleaseAnotherDocument();
}

TEST_F(ArtworkRingsReleaseTest, CopyingIntoAnotherDocumentCopiesTheRingOnce) {
    for (const Ring ring : {Ring::kTile, Ring::kLens}) {
        for (const bool read : {false, true}) {
            SCOPED_TRACE(std::string(Name(ring)) + (read ? ", read" : ", built"));
            CopyIntoAnotherDocument(ring, read);
            const size_t before = Live();
            CopyIntoAnotherDocument(ring, read);
            EXPECT_EQ(Live(), before);
        }
    }
}

// A filer whose read was refused keeps that read's objects (they may be half
// read) until it reads again or goes: until then no ring is looked for, and
// the rings left meanwhile go at the first document release after it.
TEST_F(ArtworkRingsReleaseTest, RingsWaitWhileAReadIsUnsettled) {
    { RingDocument first = Built(Ring::kTile); }
    ReleaseAnotherDocument();
    const size_t before = Live();
    EXPECT_FALSE(ReadsUnsettled());
    std::vector<uint8_t> cut;
    {
        auto [header, block, layer] = test::NewOneLayerDocument();
        cut = test::SaveKVX5(header.get(), 0);
    }
    // The header names a table past the end of what is left.
    cut.resize(cut.size() / 2);
    {
        OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(cut);
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        ASSERT_NE(reader.get(), nullptr);
        EXPECT_THROW(reader->Read(in.get()), ExceptionRec);
        EXPECT_TRUE(ReadsUnsettled());
        Procedure* fill = nullptr;
        Element* looping = nullptr;
        {
            RingDocument d = Built(Ring::kTile);
            fill = d.fill;
            looping = d.looping;
        }
        ASSERT_TRUE(Runtime::Get().IsLiveObject(fill));
        ASSERT_TRUE(Runtime::Get().IsLiveObject(looping));
        EXPECT_EQ(looping->GetAttr(PropKey(Key::kFill)), fill);
    }
    EXPECT_FALSE(ReadsUnsettled());
    ReleaseAnotherDocument();
    EXPECT_EQ(Live(), before);
    // A read that succeeds is settled once it is over.
    std::vector<uint8_t> saved;
    {
        RingDocument built = Built(Ring::kTile);
        saved = test::SaveKVX5(built.root.get(), 0);
    }
    {
        OPtr<Object> opened = test::OpenContainer(saved);
        EXPECT_FALSE(ReadsUnsettled());
    }
    EXPECT_EQ(Live(), before);
}

}  // namespace artwork_rings
}  // namespace
}  // namespace iw
