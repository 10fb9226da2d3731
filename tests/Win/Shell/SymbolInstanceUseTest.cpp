// An instance as the user meets it in a document: picked where its
// symbol's artwork is (not anywhere in its box), marked and snapped at its
// corners, scaled by its handles as one undoable step, put on the lens list
// when its artwork holds a lens, and turned into plain artwork when pasted
// into the editing document of its own symbol. Symbols imported from
// another document come with the symbols they use, in their folders, under
// names that clash with nothing, as one command that undo takes back to the
// same container bytes. The import and export dialogs list the library's
// symbols and hand back the chosen ones.
//
// Oracle for picking: the instance's expanded artwork, placed on its own in
// a second document, picked at the same seeded points.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/SymbolImportCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Command.h"
#include "Core/Paint/LensEffects.h"
#include "symbols/SymbolFiles.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/TileFill.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/Writer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DateTime.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawInfo.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/SymbolList.h"
#include "Win/Shell/SymbolFileDialogs.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"
#include "tests/support/DialogDriver.h"

namespace iw::symbol_instance_use_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// A null item, or one whose name tag holds no UString, gives an empty string, so a wrong item
// shows up as a failed comparison of names.
std::string NameOf(Object* item) {
    TagValue v;
    if (item)
        item->GetTag(tag::kName, &v);
    auto* text = ObjectCast<UString>(v.AsObject());
    return text ? text->GetString() : std::string();
}

// Gives the root library of the document. The import test at the end reads through
// PeekSymbolLibrary instead and allows for a null result there.
SymbolLibrary* LibraryOf(DocMan* doc) {
    return ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary());
}

// Takes bare pointers, so the callers keep their own OPtrs to the members until the group has been
// built. The order of the members is their order in the group.
OPtr<Group> GroupOf(std::initializer_list<Element*> members) {
    OPtr<Group> group(NewGroup());
    for (Element* m : members)
        group->AddElem(m, true);
    return group;
}

OPtr<SymbolClass> NewSymbol(const char* name, Element* contents) {
    OPtr<Object> text(NewUString(name));
    return OPtr<SymbolClass>(NewSymbolClass(text.get(), contents));
}

// The order of the two matrices matters, because the move must not be scaled. With scale 2 and a
// move of (200, 300), the point (60, 20) goes to (320, 340); moved first and scaled afterwards it
// would end at (520, 640).
FixedMatrix Placement(Fixed scale, Fixed tx, Fixed ty) {
    FixedMatrix scaling = kIdentityMatrix;
    MtxSetScale(scaling, scale, scale);
    FixedMatrix m = kIdentityMatrix;
    MtxSetTranslate(m, tx, ty);
    MtxConcat(scaling, m);  // scale first, then the move
    return m;
}

// Gives each test a writer and a reader, a scratch directory and one shared colour. Documents are
// not held here: each test opens its own and closes them before it ends.
class SymbolInstanceUse : public fwtest::LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        // Bytes() saves under this same name, so the two must be changed together. The reader goes
        // under a different name.
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        RegisterReader(classid::kReader, MNameIntern("DataTypeKVX4"), NewKVX2Rdr());
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process share the path, which is why TearDown removes the whole
        // directory.
        dir = fs::temp_directory_path() / ("iw-symuse-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        blue = OPtr<Color6>(testdoc::SharedCmyk(65535, 32768, 0, 0));
    }
    void TearDown() override {
        fs::remove_all(dir);
        // Released before the base class tears down. Left to the fixture's destructor, the colour
        // would outlive what the base set up.
        blue.reset();
        LanguageFrameworkTest::TearDown();
    }

    // A symbol of two squares with a gap between them: (0, 0, 20, 20) and
    // (40, 0, 60, 20).
    OPtr<SymbolClass> TwoSquares(const char* name = "Pair") {
        // The box around both squares is (0, 0, 60, 20), and x 20 to 40 of it is empty. A test
        // that needs a point inside the box but off the artwork takes it from there.
        OPtr<Element> left(testdoc::FilledRect(FixedRect{F(0), F(0), F(20), F(20)}, blue.get()));
        OPtr<Element> right(testdoc::FilledRect(FixedRect{F(40), F(0), F(60), F(20)}, blue.get()));
        return NewSymbol(name, GroupOf({left.get(), right.get()}).get());
    }

    // The matrix is set before the insertion, so the document meets the instance at its final
    // place. The result is a bare pointer whose local owner ends with this method: it is good only
    // as long as the document holds the element, and a command that swaps in a copy leaves it
    // pointing at the old one.
    SymbolInstance* Place(DocMan* doc, SymbolClass* symbol, const FixedMatrix& m) {
        OPtr<SymbolInstance> instance(NewSymbolInstance(symbol));
        instance->SetInstanceMatrix(m);
        doc->InsertElement(instance.get(), doc->GetDefaultLayer(), 0x7FFF);
        return instance.get();
    }

    // Saves the document through a fresh file and writer and reads the whole file back, so that
    // two states can be compared byte for byte. Callers give each state its own file name, which
    // keeps both files in the scratch directory until TearDown.
    std::string Bytes(DocMan* doc, const char* name) {
        const std::string path = (dir / name).string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        OPtr<Writer> writer(NewKVX4Wrt());
        WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), doc->GetHeader());
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    OPtr<Color6> blue;
};

// --- Picking

TEST_F(SymbolInstanceUse, APickFindsTheInstanceWhereItsArtworkIsAndNowhereElse) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<SymbolClass> symbol = TwoSquares();
    LibraryOf(doc.get())->AppendItem(symbol.get());
    // Doubled and moved, the squares cover x 200 to 240 and x 280 to 320, both over y 300 to 340.
    SymbolInstance* instance = Place(doc.get(), symbol.get(), Placement(2 * kFixedOne, F(200), F(300)));

    // The same artwork, expanded and placed alone in a second document.
    OPtr<DocMan> other = testdoc::NewNativeDocMan();
    // The artwork comes with the instance's matrix already applied, so it goes into the second
    // document without a placement of its own and can be picked at the same coordinates.
    OPtr<Element> artwork = instance->GetArtwork();
    ASSERT_TRUE(artwork);
    other->InsertElement(artwork.get(), other->GetDefaultLayer(), 0x7FFF);

    struct Case {
        const char* label;
        Fixed x, y;
        bool hit;
    };
    // The instance spans (200, 300) - (320, 340); the gap is x 240..280.
    const Case cases[] = {
        {"on the left square", F(210), F(320), true},
        {"on the right square", F(300), F(310), true},
        {"in the gap between the squares", F(260), F(320), false},
        {"beyond the box", F(330), F(320), false},
    };
    for (const Case& c : cases) {
        CurrentDocContextScope scope(doc.get());
        Element* picked = doc->GetOrderList()->PickAt(2, c.x, c.y, kFixedOne, false, false, false);
        EXPECT_EQ(picked == instance, c.hit) << c.label;
        // A pick inside the artwork must answer with the instance itself. A square or the group
        // from the symbol's contents would be an element that does not stand on the page.
        EXPECT_TRUE(picked == nullptr || picked == instance) << c.label << ": never a piece of the symbol";
    }
    // The fixed seed lets a failure be repeated with the same build. The ranges reach about 10
    // units past the box on each side, so points outside it are tried as well.
    std::mt19937 random(162);
    std::uniform_int_distribution<int> xs(190, 330), ys(290, 350);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // A whole unit plus a random fraction below one unit, so the points do not all sit on
        // whole coordinates.
        const Fixed x = F(xs(random)) + (random() & 0xFFFF), y = F(ys(random)) + (random() & 0xFFFF);
        bool picked = false, expected = false;
        {
            // Each pick runs with its own document as the current one. The inner blocks end the
            // first scope before the second begins.
            CurrentDocContextScope scope(doc.get());
            picked = doc->GetOrderList()->PickAt(2, x, y, kFixedOne / 4, false, false, false) == instance;
        }
        {
            CurrentDocContextScope scope(other.get());
            expected = other->GetOrderList()->PickAt(2, x, y, kFixedOne / 4, false, false, false) != nullptr;
        }
        hits += expected;
        ASSERT_EQ(picked, expected) << "at " << x / 65536.0 << ", " << y / 65536.0;
    }
    // Without this the loop would also pass if both documents never found anything. The squares
    // cover 3200 of roughly 8600 square units, so about 150 of the 400 points should hit, and 50
    // leaves ample room for chance.
    EXPECT_GT(hits, 50);
    other->Close();
    doc->Close();
}

// --- Marks, snapping and handle drags

struct PointCollector final : PointSink {
    // Keeps the points in the order they are reported, since the test below ties the index of each
    // point to a handle number.
    std::vector<FixedPoint> points;
    void ReportPoint(int16_t kind, Fixed x, Fixed y) override {
        EXPECT_EQ(kind, 5);
        points.push_back({x, y});
    }
};

TEST_F(SymbolInstanceUse, TheCornersAreTheMarksAndTheSnapPoints) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<SymbolClass> symbol = TwoSquares();
    LibraryOf(doc.get())->AppendItem(symbol.get());
    SymbolInstance* instance = Place(doc.get(), symbol.get(), Placement(3 * kFixedOne / 2, F(100), F(50)));
    // The box to compare with comes from the expanded artwork and not from the instance's own
    // marks, so the two are worked out separately. At scale 1.5 the squares span (100, 50) to
    // (190, 80).
    FixedRect expanded{};
    instance->GetArtwork()->GetBBox(0, &expanded);

    PointCollector marks;
    instance->ReportPoints(nullptr, &marks);
    ASSERT_EQ(marks.points.size(), 4u);
    for (const FixedPoint& p : marks.points) {
        // This accepts the corners in any order and would let the same corner through twice. The
        // handle loop below rules that out, because each point there has to answer with a
        // different part number.
        EXPECT_TRUE(p.x == expanded.x0 || p.x == expanded.x1) << p.x;
        EXPECT_TRUE(p.y == expanded.y0 || p.y == expanded.y1) << p.y;
    }
    // The handles as the pointer finds and drags them: hit at the page
    // corners through the instance's full matrix, located so that the
    // same matrix takes them back to those corners.
    FixedMatrix full = kIdentityMatrix;
    instance->GetMatrix(&full, nullptr, true);
    for (int16_t i = 0; i < 4; ++i) {
        const FixedPoint& p = marks.points[size_t(i)];
        const int32_t part = instance->HitTest(p.x, p.y, kFixedOne, &full, nullptr);
        // The order of the reported points is also the numbering of the handles: point 0 is the
        // first handle part, point 3 the last.
        ASSERT_EQ(part, kPartHandleBase + i) << i;
        bool found = false;
        FixedPoint own{};
        ASSERT_TRUE(instance->GetPartLocation(part, &found, &own));
        const FixedPoint back = MtxTransformPoint(full, own.x, own.y);
        // The tolerance is 2 steps of the fixed-point type, 2/65536 of a unit, which leaves room
        // for rounding on the way through the matrix and back.
        EXPECT_NEAR(back.x, p.x, 2) << i;
        EXPECT_NEAR(back.y, p.y, 2) << i;
    }
    // The middle of the box is far from every corner and also lies in the gap between the squares,
    // so no handle may claim it.
    EXPECT_EQ(instance->HitTest((expanded.x0 + expanded.x1) / 2, (expanded.y0 + expanded.y1) / 2, kFixedOne,
                                &full, nullptr),
              kPartNone);
    // A point dragged near a corner lands on it; one near the middle of
    // an edge does not move.
    FixedPoint near{expanded.x1 + kFixedOne, expanded.y0 - kFixedOne};
    // The point starts one unit off the corner on both axes, well within the reach of 3 units, and
    // must land on the corner exactly, with no tolerance.
    EXPECT_TRUE(doc->GetOrderList()->SnapToAnchors(nullptr, 3 * kFixedOne, &near));
    EXPECT_EQ(near.x, expanded.x1);
    EXPECT_EQ(near.y, expanded.y0);
    FixedPoint edge{(expanded.x0 + expanded.x1) / 2, expanded.y0 - kFixedOne};
    // SnapToAnchors changes the point it is given, so a copy is kept to show that a miss leaves it
    // alone. The nearest corner is 45 units away, far beyond the reach of 3.
    const FixedPoint before = edge;
    EXPECT_FALSE(doc->GetOrderList()->SnapToAnchors(nullptr, 3 * kFixedOne, &edge));
    EXPECT_EQ(edge.x, before.x);
    doc->Close();
}

TEST_F(SymbolInstanceUse, AHandleDragScalesAboutTheOtherCornerAsOneUndoableStep) {
    struct Case {
        const char* label;
        int handle;  // 1 (right, top), 2 (left, top), 3 (left, bottom), 4 (right, bottom)
        int32_t flags;
        Fixed dx, dy;
    };
    const Case cases[] = {
        {"right top outward", 1, 0, F(30), F(-10)},
        {"left top inward", 2, 0, F(10), F(5)},
        {"left bottom outward", 3, 0, F(-20), F(16)},
        {"right bottom from the centre", 4, 0x10, F(12), F(8)},
    };
    // Every case builds its own document, so each drag starts from the same box, (100, 100) to
    // (160, 120), and has only its own command to undo.
    for (const Case& c : cases) {
        OPtr<DocMan> doc = testdoc::NewNativeDocMan();
        OPtr<SymbolClass> symbol = TwoSquares();
        LibraryOf(doc.get())->AppendItem(symbol.get());
        SymbolInstance* instance = Place(doc.get(), symbol.get(), Placement(kFixedOne, F(100), F(100)));
        FixedRect box{};
        instance->GetBBoxXformed(false, nullptr, &box);
        const FixedMatrix matrixBefore = instance->GetInstanceMatrix();
        // The corner under the handle and the one that stays.
        const FixedPoint corners[4] = {{box.x1, box.y0}, {box.x0, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
        const FixedPoint moving = corners[c.handle - 1];
        // The array runs in handle order, so two steps on is the opposite corner: handle 1 (right,
        // top) gives index 2 (left, bottom), and handle 4 wraps round to index 1 (left, top).
        FixedPoint anchor = corners[(c.handle + 1) % 4];
        if (c.flags & 0x10)
            anchor = {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
        const FixedPoint moved{moving.x + c.dx, moving.y + c.dy};
        // The minimum and maximum keep the rectangle in order whichever corner is dragged. In the
        // first case (160, 100) moves to (190, 90) while (100, 120) stays, which gives (100, 90)
        // to (190, 120).
        FixedRect expected{std::min(anchor.x, moved.x), std::min(anchor.y, moved.y), std::max(anchor.x, moved.x),
                           std::max(anchor.y, moved.y)};
        if (c.flags & 0x10) {
            // From the centre both sides follow the drag.
            const Fixed hx = std::abs(moved.x - anchor.x), hy = std::abs(moved.y - anchor.y);
            expected = FixedRect{anchor.x - hx, anchor.y - hy, anchor.x + hx, anchor.y + hy};
        }

        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(instance);
        TransformRecord record;
        // The record holds only the movement of the pointer, as a translation. The mode below
        // names the handle, and the command works out the scaling from the two.
        MtxSetTranslate(record.matrix, c.dx, c.dy);
        TransformOptions options;
        // The cases count handles from 1 and the parts count from 0, so handle 1 is the part
        // kPartHandleBase, the same value HitTest reports for it.
        options.mode = kPartHandleBase + c.handle - 1;
        options.flags = c.flags;
        TransformOrRepeat(doc.get(), GetCommandName(1), list.get(), record, options, nullptr, nullptr, 0);

        // The command works on a copy it swaps in: the layer's element.
        auto* placed = ObjectCast<SymbolInstance>(doc->GetDefaultLayer()->GetElem(0));
        ASSERT_NE(placed, nullptr) << c.label;
        FixedRect after{};
        placed->GetBBoxXformed(false, nullptr, &after);
        // The scale is a rounded quotient that is multiplied by the size again, so the edges are
        // compared within 1/64 of a unit.
        const Fixed slack = kFixedOne / 64;
        EXPECT_NEAR(after.x0, expected.x0, slack) << c.label;
        EXPECT_NEAR(after.y0, expected.y0, slack) << c.label;
        EXPECT_NEAR(after.x1, expected.x1, slack) << c.label;
        EXPECT_NEAR(after.y1, expected.y1, slack) << c.label;
        EXPECT_EQ(symbol->GetContents()->GetBBox(0, &box), true);
        const FixedMatrix matrixAfter = placed->GetInstanceMatrix();

        ASSERT_NE(doc->UndoCommand(), nullptr) << c.label;
        // Fetched anew after the undo, and again after the redo, because each may put a different
        // object into the layer. The pointer from before the step must not be relied on.
        placed = ObjectCast<SymbolInstance>(doc->GetDefaultLayer()->GetElem(0));
        // Undo and redo are held to equal matrices, without the slack used above: they must bring
        // back the stored state and not compute it again.
        EXPECT_TRUE(MtxEqual(placed->GetInstanceMatrix(), matrixBefore)) << c.label << ": undo";
        ASSERT_NE(doc->RedoCommand(), nullptr) << c.label;
        placed = ObjectCast<SymbolInstance>(doc->GetDefaultLayer()->GetElem(0));
        EXPECT_TRUE(MtxEqual(placed->GetInstanceMatrix(), matrixAfter)) << c.label << ": redo";
        // The instance and the copy swapped for it both name the symbol, but only the one in the
        // document may count as a use.
        EXPECT_EQ(symbol->GetUseCount(), 1) << c.label;
        doc->Close();
    }
}

// --- Lenses

TEST_F(SymbolInstanceUse, AnInstanceShowingALensJoinsTheLensListOnce) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<Element> lensed(testdoc::FilledRect(FixedRect{F(0), F(0), F(30), F(30)}, blue.get()));
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    lens->InitNew(kLensTransparency, red.get(), kFixedOne / 2, 0, 0, 0, false);
    lensed->SetAttr(PropKey(Key::kFill), lens.get());
    OPtr<SymbolClass> withLens = NewSymbol("Lens", GroupOf({lensed.get()}).get());
    // The second symbol has no lens and is the control: its instance is drawn in the same passes
    // and must stay off the list.
    OPtr<SymbolClass> plain = TwoSquares();
    LibraryOf(doc.get())->AppendItem(withLens.get());
    LibraryOf(doc.get())->AppendItem(plain.get());
    SymbolInstance* a = Place(doc.get(), withLens.get(), Placement(kFixedOne, F(100), F(100)));
    SymbolInstance* b = Place(doc.get(), plain.get(), Placement(kFixedOne, F(300), F(100)));
    EXPECT_TRUE(a->ContentsHaveLensFill());
    EXPECT_FALSE(b->ContentsHaveLensFill());

    MList* lenses = doc->GetOrderList()->GetLensElements();
    // Counted after both instances are in the document and before either is drawn, so the one new
    // entry expected below has to come from drawing.
    const int32_t before = lenses->Count();
    // The second pass draws the same instances again. An instance already on the list must not be
    // added twice, or the count would be 2 above the start.
    for (int pass = 0; pass < 2; ++pass) {
        DrawInfo info;
        info.document = doc.get();
        a->Draw(info);
        b->Draw(info);
    }
    EXPECT_EQ(lenses->Count(), before + 1);
    EXPECT_GE(lenses->IndexOf(a), 0);
    EXPECT_LT(lenses->IndexOf(b), 0);
    // Kept while its symbol shows a lens.
    EXPECT_EQ(doc->GetOrderList()->PruneLensList(), before + 1);
    FixedRect area = a->GetLensArea(FixedRect{0, 0, F(10), F(10)});
    EXPECT_LE(area.x0, area.x1);
    doc->Close();
}

// --- Tile users

TEST_F(SymbolInstanceUse, AnElementTiledWithAnInstanceIsItsSymbolsTileUserWhileInTheDocument) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<SymbolClass> symbol = TwoSquares();
    LibraryOf(doc.get())->AppendItem(symbol.get());
    // This instance is never inserted as an element of a layer. The document reaches it only
    // through the fill of the tiled element, and it must still count as a use of the symbol.
    OPtr<SymbolInstance> inTile(NewSymbolInstance(symbol.get()));
    OPtr<TileFill> tile(NewTileFill());
    tile->SetObjectProp(PropName(Prop::kTile), 0, GroupOf({inTile.get()}).get());
    OPtr<Element> tiled(testdoc::FilledRect(FixedRect{F(100), F(100), F(300), F(300)}, blue.get()));
    // The fill is in place before the insertion, so it is the insertion that makes the element
    // known to the symbol as a tile user.
    tiled->SetAttr(PropKey(Key::kFill), tile.get());
    // The element as the document holds it (inserting may copy nothing).
    doc->InsertElement(tiled.get(), doc->GetDefaultLayer(), 0x7FFF);
    ASSERT_NE(symbol->GetTileUsers(), nullptr);
    EXPECT_GE(symbol->GetTileUsers()->IndexOf(tiled.get()), 0);
    EXPECT_EQ(symbol->GetUseCount(), 1) << "the instance in the tile counts once";
    // A second notice of the same element adds nothing.
    doc->NotifyWatchersChanged(tiled.get(), 0);
    EXPECT_EQ(symbol->GetTileUsers()->Count(), 1);
    EXPECT_EQ(symbol->GetUseCount(), 1);
    // A change of the symbol redraws the tiled element's box (in the
    // current document, as the program has it).
    doc->GetOrderList()->ClearRedrawArea();
    // The new contents are one small square in the same blue. What they look like does not matter
    // here, only which part of the page is marked for redrawing.
    OPtr<Element> red(testdoc::FilledRect(FixedRect{F(0), F(0), F(10), F(10)}, blue.get()));
    SetCurrentDocMan(doc.get());
    symbol->SetContents(GroupOf({red.get()}).get());
    // The current document is taken back at once, so that no pointer to this one remains after it
    // is closed.
    SetCurrentDocMan(nullptr);
    const std::vector<FixedRect> area = doc->GetOrderList()->GetRedrawArea();
    ASSERT_FALSE(area.empty());
    // The marked area may come in several rectangles, so they are joined into one box before the
    // comparison.
    FixedRect all = area.front();
    for (const FixedRect& r : area)
        all = FixedRect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
    // The box must cover the element, (100, 100) to (300, 300), give or take one unit on each
    // side. A larger area also passes.
    EXPECT_TRUE(all.x0 <= F(100) + kFixedOne && all.x1 >= F(300) - kFixedOne && all.y0 <= F(100) + kFixedOne &&
                all.y1 >= F(300) - kFixedOne)
        << all.x0 / 65536.0 << " " << all.y0 / 65536.0 << " " << all.x1 / 65536.0 << " " << all.y1 / 65536.0;
    // The test's own OPtr keeps the element alive after its removal, so it can still be looked up
    // in the list of users below.
    doc->RemoveElement(tiled.get(), true, true);
    EXPECT_LT(symbol->GetTileUsers()->IndexOf(tiled.get()), 0);
    EXPECT_EQ(symbol->GetUseCount(), 0);
    doc->Close();
}

// --- An instance into the editing document of a symbol

TEST_F(SymbolInstanceUse, IntoTheEditingDocumentOfItsOwnSymbolAnInstanceArrivesAsArtwork) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<SymbolClass> inner = TwoSquares("B");
    LibraryOf(doc.get())->AppendItem(inner.get());
    // B sits inside A's artwork, so A depends on B but B does not depend on A. The four cases
    // below follow from this one-way relation.
    OPtr<SymbolInstance> nested(NewSymbolInstance(inner.get()));
    OPtr<Element> square(testdoc::FilledRect(FixedRect{F(0), F(40), F(10), F(50)}, blue.get()));
    OPtr<SymbolClass> outer = NewSymbol("A", GroupOf({square.get(), nested.get()}).get());
    LibraryOf(doc.get())->AppendItem(outer.get());
    SymbolInstance* ofA = Place(doc.get(), outer.get(), Placement(kFixedOne, F(100), F(100)));
    SymbolInstance* ofB = Place(doc.get(), inner.get(), Placement(kFixedOne, F(300), F(100)));

    struct Case {
        const char* label;
        SymbolInstance* instance;
        SymbolClass* edited;
        bool staysInstance;
    };
    const Case cases[] = {
        {"A into A's document", ofA, outer.get(), false},
        {"A into the document of B, which A holds", ofA, inner.get(), false},
        {"B into B's document", ofB, inner.get(), false},
        {"B into A's document (B does not hold A)", ofB, outer.get(), true},
    };
    for (const Case& c : cases) {
        OPtr<SymbolDocMan> edit(SymbolDocMan::Create(doc.get(), c.edited));
        ASSERT_TRUE(edit) << c.label;
        CurrentDocContextScope scope(edit.get());
        // The duplicate is made for the block and the document of the editing session, and it is
        // at this step that the instance either stays one or turns into artwork.
        OPtr<Object> copy(c.instance->Duplicate(edit.get(), edit->AccessBlock(), nullptr, edit.get()));
        ASSERT_TRUE(copy) << c.label;
        // An instance may stay only where the edited symbol cannot come to hold itself. With A
        // kept inside B, B would hold A, which holds B again, and drawing either would never end.
        EXPECT_EQ(copy->IsKindOf(classid::kSymbolInstance), c.staysInstance) << c.label;
        if (!c.staysInstance) {
            FixedRect got{}, want{};
            static_cast<Element*>(copy.get())->GetBBox(0, &got);
            c.instance->GetBBox(0, &want);
            // The artwork must arrive where the instance stood, with the placement already
            // applied. The edges are compared exactly, since nothing but a copy should have
            // happened.
            EXPECT_EQ(got.x0, want.x0) << c.label;
            EXPECT_EQ(got.y1, want.y1) << c.label;
        }
        edit->Close();
    }
    doc->Close();
}

// --- Import

struct ImportedDocs {
    // Members are destroyed in reverse order, so the symbols declared below are let go before the
    // two documents.
    OPtr<DocMan> source, target;
    OPtr<SymbolClass> a, b, existing;
};

TEST_F(SymbolInstanceUse, AnImportBringsFoldersAndUsedSymbolsUnderFreeNamesAndUndoesToTheSameBytes) {
    ImportedDocs d;
    d.source = testdoc::NewNativeDocMan();
    d.target = testdoc::NewNativeDocMan();
    // Source: B at the top, A in the folder "Parts"; A's artwork holds an
    // instance of B.
    d.b = TwoSquares("B");
    LibraryOf(d.source.get())->AppendItem(d.b.get());
    OPtr<Object> partsName(NewUString("Parts"));
    OPtr<SymbolLibrary> parts(NewSymbolLibrary(partsName.get()));
    LibraryOf(d.source.get())->AppendItem(parts.get());
    OPtr<SymbolInstance> nested(NewSymbolInstance(d.b.get()));
    OPtr<Element> square(testdoc::FilledRect(FixedRect{F(0), F(40), F(10), F(50)}, blue.get()));
    d.a = NewSymbol("A", GroupOf({square.get(), nested.get()}).get());
    parts->AppendItem(d.a.get());
    // Target: a symbol of its own already named A.
    d.existing = TwoSquares("A");
    LibraryOf(d.target.get())->AppendItem(d.existing.get());
    Place(d.target.get(), d.existing.get(), Placement(kFixedOne, F(100), F(100)));

    SymbolLibrary* root = LibraryOf(d.target.get());
    const std::string bytesBefore = Bytes(d.target.get(), "before.iw10");
    // Held by an OPtr so that the object lives on. The check after the undo compares pointers,
    // which means something only while this date cannot be freed and its address used again.
    OPtr<Object> dateBefore(root->GetModified());
    // Only A is asked for. B has to come along because A's artwork holds an instance of it.
    ImportSymbolsCmd(d.target.get(), {d.a.get()}, d.source->AccessBlock(), d.source.get());

    // The root now holds the target's own A, the folder "Parts" and the copy of B, in this order.
    // B stood at the top of the source library, so its copy goes to the top here too.
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->At(0), d.existing.get());
    auto* folder = ObjectCast<SymbolLibrary>(root->At(1));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(NameOf(folder), "Parts");
    ASSERT_EQ(folder->Count(), 1);
    auto* copyOfA = ObjectCast<SymbolClass>(folder->At(0));
    ASSERT_NE(copyOfA, nullptr);
    // The copy is alone in its folder, yet it is renamed because of the A at the top of the
    // target. Names have to be free in the whole library and not just within one folder.
    EXPECT_EQ(NameOf(copyOfA), "Copy of A");
    EXPECT_EQ(copyOfA->GetLibrary(), folder);
    auto* copyOfB = ObjectCast<SymbolClass>(root->At(2));
    ASSERT_NE(copyOfB, nullptr);
    EXPECT_EQ(NameOf(copyOfB), "B");
    // The copied instance names the copy of B, not the source's B.
    SymbolInstance* copiedNested = nullptr;
    auto* contents = ObjectCast<Group>(copyOfA->GetContents());
    // If the contents are not a group the loop does not run, and the assertion after it reports
    // the missing instance.
    for (int16_t i = 0; contents && i < contents->GetCount(); ++i)
        if (auto* inst = ObjectCast<SymbolInstance>(contents->GetElem(i)))
            copiedNested = inst;
    ASSERT_NE(copiedNested, nullptr);
    EXPECT_EQ(copiedNested->GetSymbol(), copyOfB);
    EXPECT_EQ(LibraryOf(d.source.get())->Count(), 2) << "the source is not changed";
    EXPECT_EQ(parts->Count(), 1);

    // One undo has to take back the folder, both copies and the changed date together, since the
    // import counts as a single command.
    Command* undone = d.target->UndoCommand();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(root->Count(), 1);
    // The very date object from before the import must be back, not just an equal one.
    EXPECT_EQ(root->GetModified(), dateBefore.get());
    EXPECT_EQ(Bytes(d.target.get(), "after-undo.iw10"), bytesBefore);
    ASSERT_NE(d.target->RedoCommand(), nullptr);
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->At(1), folder) << "redo brings back the very folder";
    EXPECT_EQ(folder->At(0), copyOfA);

    // A second import: the folder is reused, every name taken gets the
    // copy prefix or a number.
    ImportSymbolsCmd(d.target.get(), {d.a.get()}, d.source->AccessBlock(), d.source.get());
    // Only one entry more at the top, as "Parts" is reused: the new entry is another copy of B.
    // The B brought by the first import is not shared with the second.
    ASSERT_EQ(root->Count(), 4);
    EXPECT_EQ(folder->Count(), 2);
    // "A" and "Copy of A" are both taken by now, so a number is added. For B only the plain name
    // is taken, so the prefix is enough.
    EXPECT_EQ(NameOf(folder->At(1)), "Copy of A(2)");
    EXPECT_EQ(NameOf(root->At(3)), "Copy of B");
    d.target->Close();
    d.source->Close();
}

// --- The dialogs

// Finds the shown dialog of the caption.
plat::WindowId ShownDialog(const std::string& caption) {
    // Gives 0 as long as no visible dialog has exactly this caption, so the steps below can use it
    // as the condition they wait for.
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == caption)
            return w;
    return 0;
}

// Cells run in rows from left to right, so with 2 columns index 2 is the first cell of the second
// row. The click goes to the middle of the cell, counted from the top of the list as it stands
// unscrolled.
void ClickCell(plat::WindowId dialog, int32_t index, uint32_t keys) {
    const plat::WindowId list = plat::dlgItem(dialog, kSymbolListItem);
    // At least one column, because a list narrower than a cell would otherwise make the divisions
    // below divide by zero.
    const int32_t columns = std::max(1, plat::clientRect(list).width() / kSymbolCellWidth);
    const int32_t x = (index % columns) * kSymbolCellWidth + kSymbolCellWidth / 2;
    const int32_t y = (index / columns) * kSymbolCellHeight + kSymbolCellHeight / 2;
    // Sent and not posted, so the selection has changed before the next click or button press
    // follows.
    plat::send(list, plat::Ev::ButtonDown, plat::VK_LBUTTON, keys, plat::makeLparam(x, y));
}

// Posted and not sent, so the step that calls this returns before the dialog acts on the button
// and closes.
void Press(plat::WindowId dialog, uint32_t id) {
    plat::post(dialog, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(dialog, id)));
}

TEST_F(SymbolInstanceUse, TheExportDialogListsTheTreeAndHandsBackTheChosenSymbols) {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    OPtr<SymbolClass> first = TwoSquares("First");
    OPtr<SymbolClass> second = TwoSquares("Second");
    OPtr<SymbolClass> third = TwoSquares("Third");
    SymbolLibrary* root = LibraryOf(doc.get());
    root->AppendItem(first.get());
    OPtr<Object> folderName(NewUString("Folder"));
    OPtr<SymbolLibrary> folder(NewSymbolLibrary(folderName.get()));
    root->AppendItem(folder.get());
    folder->AppendItem(second.get());
    root->AppendItem(third.get());

    struct Case {
        const char* label;
        std::vector<int32_t> clicks;  // cells, the later ones with Control
        uint32_t button;
        std::vector<SymbolClass*> chosen;
        intptr_t result;
    };
    // The cells follow the tree from the top, with the folder's content in the folder's place:
    // First is 0, Second 1, Third 2. Clicking 2 and then 1 must give Third before Second, the
    // order of choosing and not that of the list.
    const Case cases[] = {
        {"third then the folder's symbol, OK", {2, 1}, plat::IDOK, {third.get(), second.get()}, plat::IDOK},
        {"one chosen, cancelled", {0}, plat::IDCANCEL, {first.get()}, plat::IDCANCEL},
    };
    for (const Case& c : cases) {
        CImpExpSymbols record;
        record.library = root;
        record.name = "ExportSymbols";
        // The dialog shows only the last part of this path as the file name, and nothing is
        // written to it here.
        record.path = "/somewhere/library.iw10";
        std::vector<std::string> shown;
        std::string fileName;
        intptr_t result = 0;
        // The dialog is modal, so the call that opens it does not return until it closes. The step
        // therefore runs while that call is in progress, once its condition holds, and passes what
        // it saw out through the captured variables.
        const bool ran = fwtest::RunDialogScript(
            "SymbolExportDriver",
            {{[] { return ShownDialog("Export Symbols") != 0; },
              [&] {
                  const plat::WindowId dlg = ShownDialog("Export Symbols");
                  fileName = plat::text(plat::dlgItem(dlg, kSymbolFileNameItem));
                  for (Object* s : record.list->Symbols())
                      shown.push_back(NameOf(s));
                  // The first click is plain and starts a new selection. The later ones hold
                  // Control and add to it.
                  for (size_t i = 0; i < c.clicks.size(); ++i)
                      ClickCell(dlg, c.clicks[i], i == 0 ? 0 : plat::MK_CONTROL);
                  Press(dlg, c.button);
              }}},
            [&] {
                plat::testing::ExpectModalRuns driven;
                result = RunSymbolFileDialog(record, kExportSymbolsDialog, 0);
            });
        ASSERT_TRUE(ran) << c.label << " " << result << " " << HasResourceDialog(kExportSymbolsDialog);
        EXPECT_EQ(result, c.result) << c.label;
        EXPECT_EQ(fileName, "library.iw10") << c.label;
        EXPECT_EQ(shown, (std::vector<std::string>{"First", "Second", "Third"})) << c.label;
        // The record keeps the selection even when the dialog is cancelled, so a caller has to
        // look at the result before it uses the chosen symbols.
        EXPECT_EQ(record.Chosen(), c.chosen) << c.label;
    }
    doc->Close();
}

TEST_F(SymbolInstanceUse, ImportingFromAFileAddsTheChosenSymbolsOnlyWhenConfirmed) {
    // A symbol file written by the export.
    OPtr<DocMan> source = testdoc::NewNativeDocMan();
    OPtr<SymbolClass> star = TwoSquares("Star");
    OPtr<SymbolClass> moon = TwoSquares("Moon");
    LibraryOf(source.get())->AppendItem(star.get());
    LibraryOf(source.get())->AppendItem(moon.get());
    const std::string path = (dir / "symbols.iw10").string();
    {
        // The block lets go of the file object before the import opens the same path.
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        ASSERT_TRUE(ExportSymbolsToFile(file.get(), {star.get(), moon.get()}, source.get()));
    }
    // The source document is closed before the import, so the symbols can come only from the file.
    source->Close();
    const std::string damaged = (dir / "damaged.iw10").string();
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(damaged, std::ios::binary) << std::string(4096, '\x5A');

    struct Case {
        const char* label;
        std::string file;
        uint32_t button;  // 0: no dialog expected
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Moon chosen, OK", path, plat::IDOK, {"Moon"}},
        {"Moon chosen, cancelled", path, plat::IDCANCEL, {}},
        {"a damaged file", damaged, 0, {}},
    };
    for (const Case& c : cases) {
        OPtr<DocMan> target = testdoc::NewNativeDocMan();
        CurrentDocContextScope scope(target.get());
        // Import is not told which document to add to. It finds the target as the current one, so
        // this has to be set before the script runs.
        SetCurrentDocMan(target.get());
        bool imported = false;
        std::vector<fwtest::DialogStep> steps;
        if (c.button)
            steps.push_back({[] { return ShownDialog("Import Symbols") != 0; },
                             [&] {
                                 const plat::WindowId dlg = ShownDialog("Import Symbols");
                                 // The symbols were exported as Star, then Moon, so cell 1 is
                                 // Moon.
                                 ClickCell(dlg, 1, 0);
                                 Press(dlg, c.button);
                             }});
        // A file that is no document shows no dialog (a step that would
        // close one must not run).
        if (!c.button)
            steps.push_back({[] { return ShownDialog("Import Symbols") != 0 || GetOpenAlert() != 0; },
                             [&] {
                                 // This step is there so that an unexpected dialog or alert is
                                 // closed and does not hold up the test. Having run it makes the
                                 // result true, which the check below then reports.
                                 const plat::WindowId shown =
                                     GetOpenAlert() ? GetOpenAlert() : ShownDialog("Import Symbols");
                                 Press(shown, plat::IDCANCEL);
                             }});
        const bool ran = fwtest::RunDialogScript("SymbolImportDriver", steps, [&] {
            plat::testing::ExpectModalRuns driven;
            imported = CImpExpSymbols::Import(nullptr, 0, c.file);
        });
        SetCurrentDocMan(nullptr);
        // For the damaged file the script must end without its step having run: the import fails
        // without showing anything.
        EXPECT_EQ(ran, c.button != 0) << c.label;
        EXPECT_EQ(imported, !c.names.empty()) << c.label;
        std::vector<std::string> names;
        // Peeked at, so the check allows for a target without a library. In that case root is
        // null, the loop is skipped and the list of names stays empty, as expected after a
        // cancelled or failed import.
        SymbolLibrary* root = ObjectCast<SymbolLibrary>(target->AccessBlock()->PeekSymbolLibrary());
        for (int32_t i = 0; root && i < root->Count(); ++i)
            names.push_back(NameOf(root->At(i)));
        EXPECT_EQ(names, c.names) << c.label;
        if (imported) {
            // The import is a single command, so one undo must leave the library empty. The root
            // library itself remains and can still be asked for its count.
            EXPECT_NE(target->UndoCommand(), nullptr) << c.label;
            EXPECT_EQ(root->Count(), 0) << c.label;
        }
        target->Close();
    }
}

}  // namespace
}  // namespace iw::symbol_instance_use_test
