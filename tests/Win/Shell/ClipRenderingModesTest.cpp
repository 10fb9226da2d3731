// Which elements the renderings draw (the layer rules, hidden layers, the
// selection mode of view flag 0x4000), the writers' failure flag, and the
// document a plain or enhanced metafile for a drag or file carries in its
// comment records: read back into the same elements, never in a clipboard
// metafile, and written in pieces of at most 2048 bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Shell/ClipRenderings.h"
#include "import/EMFRdr.h"
#include "platform/gfx.h"

namespace iw::cliprenderingmodes_test {
namespace {

// Draws small documents of black squares and checks the results by probing single pixels of a
// bitmap or by walking the records of a metafile. The ClipRenderingModes fixture sets up the
// runtime, a DocMan and the helpers that place squares, whose coordinates Pt turns from points
// into 16.16 fixed numbers. EmbeddedDocument builds on it with a clipboard document and a
// registered writer and reader, so that the document can go into a metafile and come back. View
// flags, preferences, registrations and the clipboard write state are shared, so some tests put
// them back between steps.
constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// Metafile numbers are little-endian. The checked at() raises an exception when a record is cut
// short, instead of reading past the end.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// An element whose drawing sets the writers' failure flag, as a writer or
// drawing step that fails without raising does.
class FailingElement : public Element {
    IW_OBJECT_CLASS(FailingElement, classid::kElement)
public:
    // The box has the same 20 by 20 points as the bounds the test draws, so the element lies fully
    // inside the drawn area.
    bool GetBBox(int16_t, FixedRect* out) override {
        *out = FixedRect{0, 0, Pt(20), Pt(20)};
        return true;
    }
    void Draw(DrawInfo&) override { GetClipboardWriteState().writerFailed = true; }
};

class ClipRenderingModes : public ::testing::Test {
protected:
    // The runtime and the port come first, because the colour and the document are created on top
    // of them.
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
        doc = std::make_unique<DocMan>();
    }
    // The reverse of SetUp: colour, clipboard document and DocMan are let go before the port and
    // the runtime they were made under are shut down.
    void TearDown() override {
        black = nullptr;
        header = nullptr;
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    // Adds a black square without an outline, so that ink covers just the given area. The result
    // is a borrowed pointer: the parent that took the path keeps it alive once p is gone.
    Path* Box(DocMan* d, Element* parent, double x0, double y0, double x1, double y1) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x1), Pt(y1)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        // Without a DocMan, as for the clipboard document, the path goes straight into its parent.
        if (d)
            d->InsertElement(p.get(), parent, kAppendIndex);
        else
            p->AddTo(parent, kAppendIndex);
        return p.get();
    }
    // A foreground layer is appended; a background layer goes in at index 0, before the layers
    // already there. The pointer returned is borrowed from the document.
    Layer* AddLayer(DocMan* d, uint16_t flags) {
        OPtr<MString> name(NewMString("layer"));
        OPtr<Layer> layer(NewLayer(flags, name.get()));
        d->InsertElement(layer.get(), nullptr, (flags & kLayerForeground) ? kAppendIndex : 0);
        return layer.get();
    }
    // Bitmap rows count from the top while the tests think in page coordinates, which rise from
    // the bottom: in a bitmap 10 high, 5 from the bottom is row 4. One colour byte is enough,
    // since the squares are black.
    static bool Dark(const plat::Bitmap& b, int32_t x, int32_t yFromBottom) {
        const plat::Color c = b.pixel(x, b.height() - 1 - yFromBottom);
        return (c & 0xFF) < 0x80;
    }

    // Held here rather than in the tests so that TearDown can release it at the right moment.
    OPtr<Object> header;
    OPtr<Color6> black;
    std::unique_ptr<DocMan> doc;
};

TEST_F(ClipRenderingModes, LayerRulesDecideWhatDraws) {
    // Each layer holds one square in its own column; a column is dark when
    // its layer drew.
    struct LayerCase {
        const char* what;
        uint16_t flags;
    };
    const LayerCase layers[] = {
        {"visible foreground", kLayerVisible | kLayerForeground},
        {"hidden foreground", kLayerForeground},
        {"visible background", kLayerVisible},
        {"hidden background", 0},
    };
    // Layer i gets the columns from i * 20 to i * 20 + 10, which leaves a gap of ten points before
    // the next one.
    for (int32_t i = 0; i < 4; ++i)
        Box(doc.get(), AddLayer(doc.get(), layers[i].flags), i * 20, 0, i * 20 + 10, 10);
    // The guides and pages layers never draw.
    for (int32_t i = 0; i < doc->GetLayers()->Count(); ++i) {
        // These boxes span all four columns and the gaps between them, so a pixel in a gap, such
        // as x = 15, turns dark if one of these layers draws.
        auto* layer = static_cast<Layer*>(doc->GetLayers()->At(i));
        if (layer->IsGuidesLayer() || layer->IsPagesLayer())
            Box(doc.get(), layer, 0, 0, 80, 10);
    }
    struct Case {
        bool includeHidden, background;
        bool drawn[4];
    };
    // The background flag chooses one kind of layer or the other, not both together. Asking for
    // hidden layers adds the hidden ones of the chosen kind.
    const Case cases[] = {
        {false, false, {true, false, false, false}},
        {true, false, {true, true, false, false}},
        {false, true, {false, false, true, false}},
        {true, true, {false, false, true, true}},
    };
    const FixedRect bounds{0, 0, Pt(80), Pt(10)};
    for (const Case& c : cases) {
        const plat::Bitmap b = DrawElementsToBitmap(doc->AccessBlock(), doc.get(), false, true, bounds, 0,
                                                    c.includeHidden, kClipBitmapDrawMode, c.background, false);
        // The probes below use points as pixel positions, which holds only while 80 points give 80
        // pixels, as they do at a resolution of 0.
        ASSERT_EQ(b.width(), 80);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(Dark(b, i * 20 + 5, 5), c.drawn[i])
                << layers[i].what << (c.includeHidden ? ", hidden asked" : "")
                << (c.background ? ", background" : ", foreground");
        EXPECT_FALSE(Dark(b, 15, 5)) << "the guides and pages layers never draw";
    }
}

// Three squares are told apart by column: the selected one in front at x = 5, an unselected
// neighbour at 25 and the selected one on a background layer at 45.
TEST_F(ClipRenderingModes, SelectionModeDrawsOnlyTheSelection) {
    Layer* front = doc->GetDefaultLayer();
    Layer* back = AddLayer(doc.get(), kLayerVisible);
    Path* chosen = Box(doc.get(), front, 0, 0, 10, 10);
    Box(doc.get(), front, 20, 0, 30, 10);
    Path* behind = Box(doc.get(), back, 40, 0, 50, 10);
    doc->GetOrderList()->SetSelected(chosen, true);
    doc->GetOrderList()->SetSelected(behind, true);
    const FixedRect bounds{0, 0, Pt(60), Pt(10)};
    // Two elements are selected by now, yet the mode is still off: it follows the view flag, not
    // the presence of a selection.
    EXPECT_FALSE(SelectionModeOf(doc.get()));
    // The bit is added to the flags already there, so the other view settings stay as they were.
    PutTagInt(doc->GetHeader(), tag::kHeaderViewFlags,
              GetTagInt(doc->GetHeader(), tag::kHeaderViewFlags) | kSelectionOnlyViewFlag);
    ASSERT_TRUE(SelectionModeOf(doc.get()));
    EXPECT_FALSE(ElementOnBackgroundLayer(chosen));
    EXPECT_TRUE(ElementOnBackgroundLayer(behind));
    struct Case {
        bool background, all;
        bool chosen, unselected, behind;
    };
    // With all set, both kinds of layer draw in one picture; without it, background picks one
    // kind. The unselected square stays out in each case.
    for (const Case& c : {Case{false, false, true, false, false}, Case{true, false, false, false, true},
                          Case{false, true, true, false, true}}) {
        const plat::Bitmap b = DrawElementsToBitmap(doc->AccessBlock(), doc.get(), false, true, bounds, 0, false,
                                                    kClipBitmapDrawMode, c.background, c.all);
        SCOPED_TRACE(std::string(c.background ? "background" : "foreground") + (c.all ? ", all layers" : ""));
        EXPECT_EQ(Dark(b, 5, 5), c.chosen);
        EXPECT_EQ(Dark(b, 25, 5), c.unselected);
        EXPECT_EQ(Dark(b, 45, 5), c.behind);
    }
}

// The child lies at 0 to 10 within a group moved by 20, so the page shows it at 20 to 30. A
// selected element is drawn without its group, and the group's transform must still count.
TEST_F(ClipRenderingModes, SelectedElementsUnderATransformedParentDrawInPageSpace) {
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), doc->GetDefaultLayer(), kAppendIndex);
    Path* child = Box(doc.get(), group.get(), 0, 0, 10, 10);
    FixedMatrix shift = kIdentityMatrix;
    MtxSetTranslate(shift, Pt(20), 0);
    group->AccessTransform(&shift, false);
    FixedMatrix toPage = kIdentityMatrix;
    child->GetMatrix(&toPage, nullptr, false);
    // If the group did not move its member, the pixel checks below would say nothing about
    // transforms, so the test stops here.
    ASSERT_EQ(toPage.tx, Pt(20)) << "the group moves its members";
    doc->GetOrderList()->SetSelected(child, true);
    PutTagInt(doc->GetHeader(), tag::kHeaderViewFlags, kSelectionOnlyViewFlag);
    const FixedRect bounds{0, 0, Pt(40), Pt(10)};
    const plat::Bitmap b = DrawElementsToBitmap(doc->AccessBlock(), doc.get(), false, true, bounds, 0, false,
                                                kClipBitmapDrawMode, false, false);
    EXPECT_FALSE(Dark(b, 5, 5));
    EXPECT_TRUE(Dark(b, 25, 5)) << "drawn where the page shows it";
    FixedRect before{}, after{};
    child->GetBBox(0, &before);
    // The second drawing also tests the first: had the first moved the element itself by 20, it
    // would now appear at 40 to 50, outside the bounds, and x = 25 would be light.
    const plat::Bitmap again = DrawElementsToBitmap(doc->AccessBlock(), doc.get(), false, true, bounds, 0, false,
                                                    kClipBitmapDrawMode, false, false);
    child->GetBBox(0, &after);
    EXPECT_EQ(before.x0, after.x0) << "a copy is moved, not the element";
    EXPECT_TRUE(Dark(again, 25, 5));
    EXPECT_FALSE(Dark(again, 5, 5));
}

TEST_F(ClipRenderingModes, TheWritersFailureFlagGivesNothing) {
    OPtr<FailingElement> failing(NewObject<FailingElement>());
    doc->InsertElement(failing.get(), doc->GetDefaultLayer(), kAppendIndex);
    const FixedRect bounds{0, 0, Pt(20), Pt(20)};
    const plat::Bitmap b = DrawElementsToBitmap(doc->AccessBlock(), doc.get(), false, true, bounds, 0, false,
                                                kClipBitmapDrawMode, false, false);
    // The drawing step returns normally and sets nothing but the flag, so the empty bitmap shows
    // that the flag is looked at after drawing.
    EXPECT_TRUE(b.empty()) << "outside the render-all conversion the error is swallowed";
    // The flag lives in the shared write state and is cleared by hand, so that the failure does
    // not carry over into later drawing.
    GetClipboardWriteState().writerFailed = false;
}

// Gives the metafile tests a document to embed, and Comments to find it again in the finished
// bytes.
class EmbeddedDocument : public ClipRenderingModes {
protected:
    void SetUp() override {
        // The base must run first, since it resets the runtime in which the writer and the reader
        // are then registered.
        ClipRenderingModes::SetUp();
        // The embedded document is written and read under this type, so both directions need an
        // entry.
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        RegisterReader(classid::kReader, MNameIntern("DataTypeIPTC"), NewKVX2Rdr());
        header = OPtr<Object>(NewClipboardDocument());
        block = ClipboardBlock(header.get());
        // Enough elements that the document takes several comment records.
        for (int32_t i = 0; i < 60; ++i)
            Box(nullptr, block->GetDefaultLayer(), i, i, i + 5, i + 5);
    }
    // The comments of a metafile, in order.
    static std::vector<std::vector<uint8_t>> Comments(const std::vector<uint8_t>& m, bool enhanced) {
        std::vector<std::vector<uint8_t>> out;
        if (enhanced) {
            // An enhanced record starts with its type and its size in bytes. Type 70 is a comment,
            // with its byte count at 8 and its data at 12. A size below 8 cannot be a record and
            // would keep the loop from advancing.
            for (size_t at = 0; at + 8 <= m.size();) {
                const uint32_t type = Le32(m, at), size = Le32(m, at + 4);
                if (size < 8)
                    break;
                if (type == 70)
                    out.emplace_back(m.begin() + at + 12, m.begin() + at + 12 + Le32(m, at + 8));
                at += size;
            }
        } else {
            // The records of a plain metafile start after 12 leading bytes and the 18-byte header,
            // and give their size in 16-bit words. The smallest record, the one that ends the
            // file, has three words, so less than 6 bytes stops the walk.
            for (size_t at = 12 + 18; at + 6 <= m.size();) {
                const size_t bytes = size_t{Le32(m, at)} * 2;
                if (bytes < 6)
                    break;
                // Function 0x0626 is an escape and escape 15 is a comment. Its own byte count at 8
                // is used rather than the record size, which may include a padding byte.
                if (Le16(m, at + 4) == 0x0626 && Le16(m, at + 6) == 15)
                    out.emplace_back(m.begin() + at + 10, m.begin() + at + 10 + Le16(m, at + 8));
                at += bytes;
            }
        }
        return out;
    }
    // Borrowed from header and valid as long as the fixture holds that.
    Block* block = nullptr;
};

TEST_F(EmbeddedDocument, AMetafileForADragOrFileCarriesTheDocument) {
    for (const bool enhanced : {false, true}) {
        SCOPED_TRACE(enhanced ? "enhanced" : "plain");
        SetPrefByName(enhanced ? "IncludeDocInEMF" : "IncludeDocInWMF", "Yes");
        const std::vector<uint8_t> m = RenderMetafile(header.get(), doc.get(), enhanced, false);
        const auto comments = Comments(m, enhanced);
        // Two markers and at least two pieces; with a single piece the size checks below would not
        // show how the document is split.
        ASSERT_GE(comments.size(), 4u) << "the markers and the document in several pieces";
        EXPECT_EQ(std::string(comments.front().begin(), comments.front().end()), "KVX1-Begin");
        EXPECT_EQ(std::string(comments.back().begin(), comments.back().end()), "KVX1-End");
        // The first and last comments are the markers. With five comments the pieces are 1 to 3:
        // pieces 1 and 2 must be full, and piece 3 may be shorter.
        for (size_t i = 1; i + 1 < comments.size(); ++i) {
            EXPECT_LE(comments[i].size(), kEmbeddedDocChunk);
            if (i + 2 < comments.size()) {
                EXPECT_EQ(comments[i].size(), kEmbeddedDocChunk) << "only the last piece is shorter";
            }
        }
        if (!enhanced) {
            EXPECT_EQ(Le16(m, 12 + 18 + 4), 0x0626) << "the first record after the header";
        }
        // The bytes between the markers read back into the same elements.
        const std::vector<uint8_t> bytes = EmbeddedDocBytes(m, enhanced);
        ASSERT_FALSE(bytes.empty());
        Handle h = HandleNew(static_cast<int32_t>(bytes.size()), false);
        std::memcpy(HandleDeref(h), bytes.data(), bytes.size());
        OPtr<PCStream> stream(NewPCStream(h));
        OPtr<Object> read = FindReaderByType(classid::kReader, MNameIntern("DataTypeIPTC"), stream.get());
        // The stream was made over the handle, so it is closed before the handle is disposed of.
        stream->Close();
        HandleDispose(h);
        Block* readBlock = ClipboardBlock(read.get());
        ASSERT_NE(readBlock, nullptr);
        FixedRect a = kEmptyFixedRect, b = kEmptyFixedRect;
        block->GetElementBounds(true, true, false, &a, nullptr);
        readBlock->GetElementBounds(true, true, false, &b, nullptr);
        // The count and two edges of the bounds stand for the whole document: 60 squares, the
        // first starting at 0 and the last ending at 59 + 5 = 64 points.
        EXPECT_EQ(readBlock->GetDefaultLayer()->GetCount(), block->GetDefaultLayer()->GetCount());
        EXPECT_EQ(a.x0, b.x0);
        EXPECT_EQ(a.y1, b.y1);
        // The header counts every word or byte of the metafile.
        if (enhanced) {
            // The enhanced header holds the file size in bytes at offset 48. The plain header
            // holds it in words at its offset 6 and does not count the 12 bytes in front of it.
            EXPECT_EQ(Le32(m, 48), m.size());
        } else {
            EXPECT_EQ(size_t{Le32(m, 12 + 6)} * 2, m.size() - 12);
        }
    }
}

TEST_F(EmbeddedDocument, OurEnhancedMetafileOpensAsItsDocumentOrAsItsPicture) {
    // With the document included, the metafile reader hands back that
    // document: the same elements where they were.
    SetPrefByName("IncludeDocInEMF", "Yes");
    const std::vector<uint8_t> m = RenderMetafile(header.get(), doc.get(), true, false);
    bool embedded = false;
    // The reader reports through the last argument whether it returned the embedded document or a
    // picture.
    OPtr<Object> read = ReadMetafileBytes(m.data(), m.size(), &embedded);
    EXPECT_TRUE(embedded);
    Block* readBlock = ClipboardBlock(read.get());
    ASSERT_NE(readBlock, nullptr);
    EXPECT_EQ(readBlock->GetDefaultLayer()->GetCount(), block->GetDefaultLayer()->GetCount());
    FixedRect a = kEmptyFixedRect, b = kEmptyFixedRect;
    block->GetElementBounds(true, true, false, &a, nullptr);
    readBlock->GetElementBounds(true, true, false, &b, nullptr);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y1, b.y1);
    // Without it, the picture: one group holding the drawing's image.
    SetPrefByName("IncludeDocInEMF", "No");
    const std::vector<uint8_t> plain = RenderMetafile(header.get(), doc.get(), true, false);
    // The variable is still true from the first read, so the check below also shows that the
    // reader sets it to false. Assigning to read lets go of the first document, and readBlock must
    // not be used after this.
    read = ReadMetafileBytes(plain.data(), plain.size(), &embedded);
    EXPECT_FALSE(embedded);
    Block* picture = ClipboardBlock(read.get());
    ASSERT_NE(picture, nullptr);
    // The counts are asserted before the elements are fetched, so that no element is asked for
    // that is not there.
    ASSERT_EQ(picture->GetDefaultLayer()->GetCount(), 1);
    Element* group = picture->GetDefaultLayer()->GetElem(0);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_TRUE(group->GetElem(0)->IsKindOf(classid::kImageImport));
}

TEST_F(EmbeddedDocument, ClipboardMetafilesAndThePreferenceOffCarryNone) {
    const FixedRect bounds{0, 0, Pt(100), Pt(100)};
    for (const bool enhanced : {false, true}) {
        SCOPED_TRACE(enhanced ? "enhanced" : "plain");
        const char* pref = enhanced ? "IncludeDocInEMF" : "IncludeDocInWMF";
        // The preference is on for the clipboard case, so what keeps the document out is the
        // clipboard argument, the fifth one.
        SetPrefByName(pref, "Yes");
        const auto clip = DrawElementsToMetafile(header.get(), doc.get(), true, bounds, true, enhanced, nullptr);
        // An empty metafile would have no comments either, so it is ruled out first.
        ASSERT_FALSE(clip.empty());
        EXPECT_TRUE(Comments(clip, enhanced).empty()) << "a clipboard metafile never carries the document";
        SetPrefByName(pref, "No");
        const auto off = DrawElementsToMetafile(header.get(), doc.get(), true, bounds, false, enhanced, nullptr);
        EXPECT_TRUE(Comments(off, enhanced).empty());
        // In selection mode the picture is the selection, not the document.
        SetPrefByName(pref, "Yes");
        PutTagInt(doc->GetHeader(), tag::kHeaderViewFlags, kSelectionOnlyViewFlag);
        const auto selection = DrawElementsToMetafile(header.get(), doc.get(), true, bounds, false, enhanced, nullptr);
        EXPECT_TRUE(Comments(selection, enhanced).empty());
        // The flag is cleared so that the enhanced round does not begin in selection mode.
        PutTagInt(doc->GetHeader(), tag::kHeaderViewFlags, 0);
    }
}

// A failed write of the embedded document abandons the metafile with
// error 44 and leaves no comment; the rendering then answers nothing.
void ExpectAbandoned(DocMan* doc, Object* header, std::function<void(MStream&, Object*)> writer) {
    SetPrefByName("IncludeDocInWMF", "Yes");
    // This takes the place of the working writer that SetUp registered for the same type.
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), std::move(writer));
    MetafileComments comments;
    try {
        // The embedding step is called directly first, because its error can be seen only here;
        // the full rendering further down turns it into an empty result.
        EmbedDocInMetafile(comments, doc, header);
        ADD_FAILURE() << "the failed write abandons the metafile";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kMetafileAbandoned);
    }
    EXPECT_TRUE(comments.empty()) << "no marker is left behind";
    // The flag is cleared so that the rendering below must fail through the writer itself and not
    // through what the first call left set.
    GetClipboardWriteState().writerFailed = false;
    const FixedRect bounds{0, 0, Pt(100), Pt(100)};
    EXPECT_TRUE(DrawElementsToMetafile(header, doc, true, bounds, false, false, nullptr).empty());
}

TEST_F(EmbeddedDocument, AWriterRaisingAbandonsTheMetafileWithError44) {
    // The writer raises a different error, which must reach the caller as the metafile's own.
    ExpectAbandoned(doc.get(), header.get(), [](MStream&, Object*) { Raise(err::kBadData); });
}

TEST_F(EmbeddedDocument, TheWritersFailureFlagAbandonsTheMetafileWithError44) {
    // This writer returns normally, so the failure can be noticed only by looking at the flag
    // after the write.
    ExpectAbandoned(doc.get(), header.get(),
                    [](MStream&, Object*) { GetClipboardWriteState().writerFailed = true; });
}

TEST_F(EmbeddedDocument, AnEnhancedDescriptionEndsWithTwoZeroCharacters) {
    // The length is given because the text contains a zero character, at which the constructor
    // would otherwise stop: 9 + 1 + 7 = 17 characters.
    const std::u16string description(u"Inkwright\0Drawing", 17);
    const FixedRect bounds{0, 0, Pt(100), Pt(100)};
    const auto m = DrawElementsToMetafile(header.get(), doc.get(), true, bounds, true, true, &description);
    ASSERT_GT(m.size(), 108u);
    const uint32_t chars = Le32(m, 60), offset = Le32(m, 64);
    // The count includes the two closing zeros: 17 + 2 = 19 characters, or 38 bytes. They start
    // right after the 108 bytes of fixed header fields, and the closing zeros lie at 142 and 144.
    EXPECT_EQ(chars, description.size() + 2);
    ASSERT_EQ(offset, 108u);
    EXPECT_EQ(Le16(m, offset + 2 * description.size()), 0);
    EXPECT_EQ(Le16(m, offset + 2 * description.size() + 2), 0);
    EXPECT_EQ(Le16(m, offset), u'I');
    // Enhanced records are multiples of four bytes. Header and description end at 108 + 38 = 146,
    // so the record has to be padded, to 148 at least.
    EXPECT_EQ(Le32(m, 4) % 4, 0u);
    EXPECT_EQ(Le32(m, 48), m.size());
}

}  // namespace
}  // namespace iw::cliprenderingmodes_test
