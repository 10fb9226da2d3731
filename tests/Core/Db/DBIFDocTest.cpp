// The document-building interface's paint, colours, styles, layers, pages,
// guides and virtual operations on a scratch document.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppResources.h"
#include "support/FixedLiterals.h"

namespace iw::dbif_doc_test {
namespace {

using testlit::F;

class DBIFDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        header = NewIWDocHeader();
        block = ObjectCast<Block>(header->GetBlock());
        ASSERT_NE(block, nullptr);
        if (block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        dbif = DBIFCreate(nullptr);
        dbif->SetDoc(header.get());
    }
    void TearDown() override {
        DBIFDestroy(dbif);
        header.reset();
        Runtime::Get().Reset();
    }
    template <class Fn>
    static int32_t CodeOf(Fn f) {
        try {
            f();
        } catch (const ExceptionRec& e) {
            return e.code();
        }
        return 0;
    }
    int32_t CountNamed(const std::string& name) const {
        int32_t n = 0;
        MList* colors = block->GetColorList();
        for (int32_t i = 0; i < colors->Count(); ++i)
            if (auto* c = ObjectCast<Color6>(colors->At(i)); c && c->GetNameText() == name)
                ++n;
        return n;
    }
    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    DBIF* dbif = nullptr;
};

TEST_F(DBIFDocTest, StrokeMiterIsCappedAndNullPaintRemovesIt) {
    Path* path = dbif->NewPath();
    dbif->NewBasicStroke(0, F(7.5), F(80), 1, 2);
    LineParams params;
    static_cast<BasicLine*>(dbif->Peek(0, classid::kBasicLine))->GetLineParams(&params, true);
    EXPECT_EQ(params.miterLimit, F(50));
    EXPECT_EQ(params.width, F(7.5));
    dbif->ApplyStroke();
    EXPECT_NE(path->GetAttr(PropKey(Key::kStroke)), nullptr);
    dbif->NewBasicFill(0);
    dbif->ApplyFill();
    EXPECT_NE(path->GetAttr(PropKey(Key::kFill)), nullptr);
    dbif->Push(nullptr);
    dbif->ApplyFill();
    dbif->Push(nullptr);
    dbif->ApplyStroke();
    EXPECT_EQ(path->GetAttr(PropKey(Key::kFill)), nullptr);
    EXPECT_EQ(path->GetAttr(PropKey(Key::kStroke)), nullptr);
    EXPECT_EQ(dbif->GetDepth(), 1);
}

TEST_F(DBIFDocTest, NamedColoursStayOneObjectCarryingTheLastInks) {
    dbif->NewProcessColor(100, 200, 300, 400);
    dbif->AddNamedColor("Sea");
    ASSERT_EQ(CountNamed("Sea"), 1);
    dbif->PushColorNamed("Sea");
    Color6* first = static_cast<Color6*>(dbif->Peek(0, classid::kColor6));
    dbif->Pop(1);
    dbif->NewProcessColor(9000, 8000, 7000, 6000);
    dbif->AddNamedColor("Sea");
    EXPECT_EQ(CountNamed("Sea"), 1);
    dbif->PushColorNamed("Sea");
    EXPECT_EQ(dbif->Peek(0, classid::kColor6), first);
    uint16_t inks[4];
    first->GetCMYK(inks);
    EXPECT_EQ(std::vector<uint16_t>(inks, inks + 4), (std::vector<uint16_t>{9000, 8000, 7000, 6000}));
    dbif->Pop(1);
    EXPECT_EQ(CodeOf([&] { dbif->PushColorNamed("Sky"); }), -29104);
    EXPECT_EQ(dbif->GetDepth(), 0);
}

TEST_F(DBIFDocTest, TintsArrowheadsAndSharedDashes) {
    dbif->NewTint(32768);
    dbif->PushBlack();
    dbif->ApplyColor(0);
    auto* tint = static_cast<Color6*>(dbif->Peek(0, classid::kColor6));
    EXPECT_EQ(tint->GetTint(), 32768);
    EXPECT_EQ(tint->GetBaseColor(), block->GetBlack());
    dbif->Pop(1);

    const Fixed dashes[2] = {F(4), F(2)};
    dbif->NewBasicStroke(0, F(1), F(4), 0, 0);
    dbif->SetStrokeDash(0, 2, dashes);
    LineParams a;
    static_cast<BasicLine*>(dbif->Peek(0, classid::kBasicLine))->GetLineParams(&a, true);
    dbif->NewBasicStroke(0, F(2), F(4), 0, 0);
    dbif->SetStrokeDash(0, 2, dashes);
    LineParams b;
    static_cast<BasicLine*>(dbif->Peek(0, classid::kBasicLine))->GetLineParams(&b, true);
    EXPECT_NE(a.dash, nullptr);
    EXPECT_EQ(a.dash, b.dash);

    dbif->Push(nullptr);  // no start arrowhead
    dbif->NewArrowhead();
    dbif->ApplyArrowheads();
    EXPECT_EQ(dbif->GetDepth(), 2);
    auto* line = static_cast<BasicLine*>(dbif->Peek(0, classid::kBasicLine));
    EXPECT_EQ(line->GetObjectProp(MNameIntern("arrow1"), 0), nullptr);
    Object* end = line->GetObjectProp(MNameIntern("arrow2"), 0);
    ASSERT_NE(end, nullptr);
    EXPECT_GE(block->GetArrowheads()->IndexOf(end), 0);
}

TEST_F(DBIFDocTest, ClassChecksOfTheAttributeOperations) {
    dbif->NewRGBColor(1, 2, 3);
    dbif->NewHalftone("Round", F(45), 60);
    EXPECT_EQ(CodeOf([&] { dbif->ApplyHalftone(); }), -29103);
    EXPECT_EQ(dbif->GetDepth(), 2);
    dbif->Pop(2);
    dbif->NewPath();
    dbif->NewHalftone("Round", F(45), 60);
    dbif->ApplyHalftone();
    auto* path = static_cast<Element*>(dbif->Peek(0, classid::kPath));
    EXPECT_NE(path->GetAttr(PropKey(Key::kHalftone)), nullptr);
    // A spot colour keeps its inks; an RGB colour converts.
    dbif->NewCMYKColor(0, 1000, 2000, 3000, 4000, false);
    EXPECT_TRUE(dbif->Peek(0, classid::kColor6)->IsKindOf(classid::kSpotColor6));
    dbif->Pop(1);
    EXPECT_EQ(CodeOf([&] { dbif->PushStyleNamed("Nope"); }), -29104);
    dbif->NewStyle("Heading", nullptr);
    EXPECT_EQ(static_cast<PropLst*>(dbif->Peek(0, classid::kStylePropLst))->GetParent(), block->GetDefaultStyle());
    dbif->Pop(1);
    dbif->PushStyleNamed("Heading");
    dbif->ApplyStyle();
    EXPECT_EQ(path->GetAttrList()->GetParent(), dbif->GetBlock()->FindStyleNamed(OPtr<UString>(NewUString("Heading")).get()));
}

TEST_F(DBIFDocTest, LayersByNameAndNumber) {
    MList* layers = block->GetLayerList();
    const std::string format = GetStandardFontName(9);
    const auto numbered = [&](int n) {
        const size_t at = format.find("%d");
        return at == std::string::npos ? format + std::to_string(n)
                                       : format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
    };
    dbif->UseLayer(numbered(1).c_str(), true, false, true, false);
    dbif->UseLayer(numbered(2).c_str(), true, false, true, false);
    dbif->UseLayer("", true, false, true, false);
    EXPECT_EQ(ObjectNameText(block->GetDefaultLayer()->GetName()), numbered(3));
    const int32_t before = layers->Count();
    dbif->UseLayer("Text", true, false, true, false);
    dbif->UseLayer("Text", true, false, true, false);
    EXPECT_EQ(layers->Count(), before + 1);
    // A long name is kept whole.
    const std::string longName(400, 'L');
    dbif->UseLayer(longName.c_str(), true, false, true, false);
    EXPECT_EQ(ObjectNameText(block->GetDefaultLayer()->GetName()), longName);

    const int32_t n = layers->Count();
    std::vector<Object*> order;
    for (int32_t i = 0; i < n; ++i)
        order.push_back(layers->At(i));
    dbif->ReverseTopLayers(2, 1);
    EXPECT_EQ(layers->At(n - 1), order[n - 3]);
    EXPECT_EQ(layers->At(n - 2), order[n - 2]);
    EXPECT_EQ(layers->At(n - 3), order[n - 1]);
    dbif->MoveLayerTo(order[n - 1], 0);
    EXPECT_EQ(layers->At(0), order[n - 1]);
}

TEST_F(DBIFDocTest, PagesSizesAndPlacement) {
    MList* pages = header->GetPageList();
    ASSERT_GT(pages->Count(), 0);
    dbif->SetPageSizeKind(FixedPoint{F(800), F(600)}, 3);
    FixedPoint size{};
    int16_t kind = -1;
    bool landscape = false;
    dbif->GetPageSize(&size, &kind, &landscape);
    EXPECT_EQ(size.x, F(800));
    EXPECT_EQ(kind, 3);
    EXPECT_TRUE(landscape);

    DBIF loose(nullptr);
    loose.GetPageSize(&size, &kind, &landscape);
    EXPECT_EQ(size.x, F(612));
    EXPECT_EQ(size.y, F(792));
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(landscape);
    EXPECT_EQ(loose.AddGuide(true, F(10)), 0);
    EXPECT_EQ(loose.GetDepth(), 0);
    FixedRect r{};
    EXPECT_FALSE(loose.AddPage(0, 0, F(100), F(100), &r, false));

    // A strict placement in a rectangle too small for the page.
    const int32_t count = pages->Count();
    FixedRect tiny{F(0), F(0), F(10), F(10)};
    EXPECT_FALSE(dbif->AddPage(0, 0, F(2000), F(2000), &tiny, true));
    EXPECT_EQ(pages->Count(), count);
    FixedRect room{F(0), F(0), F(16000), F(16000)};
    EXPECT_TRUE(dbif->AddPage(0, 0, F(200), F(300), &room, true));
    EXPECT_EQ(pages->Count(), count + 1);
    EXPECT_EQ(dbif->GetPage(), pages->At(count));
    FixedRect placed{};
    dbif->GetPageRect(static_cast<int16_t>(count), &placed);
    EXPECT_EQ(placed.x1 - placed.x0, F(200));
    for (int32_t i = 0; i < count; ++i) {
        const FixedRect other = PageGetRect(pages->At(i));
        EXPECT_TRUE(other.x1 <= placed.x0 || placed.x1 <= other.x0 || other.y1 <= placed.y0 || placed.y1 <= other.y0);
    }

    dbif->SetPaper(nullptr, true);
    auto* paper = ObjectCast<UString>(dbif->GetDocPropLst()->Get(PropKey(Key::kPaper)));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(ObjectNameText(paper), GetStandardFontName(15));
    TagValue flags;
    header->GetTag(tag::kHeaderDocFlags, &flags);
    EXPECT_TRUE(flags.AsInt() & 0x20);
    dbif->SetPaper(std::string(600, 'P').c_str(), false);
    EXPECT_EQ(ObjectNameText(dbif->GetDocPropLst()->Get(PropKey(Key::kPaper))).size(), 600u);
    header->GetTag(tag::kHeaderDocFlags, &flags);
    EXPECT_FALSE(flags.AsInt() & 0x20);
}

TEST_F(DBIFDocTest, TabCharactersAndIndents) {
    OPtr<VMpObj> tags(NewVMpObj());
    dbif->ResetTabChars(tags.get(), 300);
    auto* marks = ObjectCast<UString>(GetTagObject(tags.get(), 5929));
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->GetWText().size(), 255u);
    EXPECT_EQ(marks->GetWText()[0], u'\xFFFF');
    dbif->SetParaIndents(tags.get(), 2000, 500);
    EXPECT_EQ(GetTagFixed(tags.get(), 5652), F(36));
    EXPECT_EQ(GetTagFixed(tags.get(), 5636), F(108));
}

TEST_F(DBIFDocTest, FillElemCMYKMovesTheElementOutOfItsLayer) {
    dbif->UseLayer("Other", true, false, true, false);
    Layer* other = block->GetDefaultLayer();
    dbif->NewLine(F(0), F(0), F(10), F(10));
    auto* line = static_cast<Element*>(dbif->Peek(0, classid::kElement));
    OPtr<Element> held(line);
    dbif->EndElem(true, false);
    ASSERT_EQ(line->GetParent(), other);
    dbif->UseLayer("Target", true, false, true, false);
    Layer* target = block->GetDefaultLayer();
    dbif->FillElemCMYK(line, 100, 0, 50, 0);
    EXPECT_EQ(other->IndexOfChild(line), -1);
    EXPECT_GE(target->IndexOfChild(line), 0);
    EXPECT_EQ(line->GetParent(), target);
    auto* fill = ObjectCast<BasicFill>(line->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(dbif->GetDepth(), 0);
}

TEST_F(DBIFDocTest, PlaceGraphicChecksTheCount) {
    std::string bytes = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n";
    DBIFPlaceRecord record;
    record.size = static_cast<uint32_t>(bytes.size()) + 10;
    record.address = reinterpret_cast<uintptr_t>(bytes.data());
    EXPECT_EQ(CodeOf([&] { dbif->PlaceGraphic(record, bytes.size()); }), 14);
    EXPECT_EQ(dbif->GetDepth(), 0);
    record.size = static_cast<uint32_t>(bytes.size());
    record.m0 = record.m3 = F(1);
    record.tx = F(5);
    dbif->PlaceGraphic(record, bytes.size());
    ASSERT_EQ(dbif->GetDepth(), 1);
    auto* import = ObjectCast<Import>(dbif->Peek(0, classid::kImport));
    ASSERT_NE(import, nullptr);
    ASSERT_NE(import->GetData(), nullptr);
}


TEST_F(DBIFDocTest, GradientsTilesAndGuides) {
    dbif->NewTaperedFill(F(44.6), 1);
    auto* tapered = dbif->Peek(0, classid::kTaperedFill);
    ASSERT_NE(tapered, nullptr);
    dbif->Pop(1);
    dbif->NewTiledFill(F(1), F(2), 0, 0, F(30));
    dbif->NewGroup(false);
    Object* group = dbif->Peek(0, classid::kGroup);
    dbif->SetTileContents();
    auto* tile = static_cast<TileFill*>(dbif->Peek(0, classid::kTileFill));
    EXPECT_EQ(tile->GetTile(), group);
    EXPECT_EQ(dbif->GetDepth(), 1);
    dbif->Pop(1);

    // A guide across the current page: a figure with the guide flag in the
    // page's guide group, nothing left on the stack.
    Object* page = dbif->GetPage();
    ASSERT_NE(page, nullptr);
    auto* guides = ObjectCast<Element>(PageGetGuideGroup(page));
    const int16_t before = guides ? guides->GetCount() : 0;
    EXPECT_EQ(dbif->AddGuide(true, F(100)), 1);
    EXPECT_EQ(dbif->GetDepth(), 0);
    if (guides) {
        ASSERT_EQ(guides->GetCount(), before + 1);
        Element* guide = guides->GetElem(0);
        EXPECT_TRUE(guide->GetFlags() & kElemGuide);
        FixedRect box{};
        guide->GetBBox(0, &box);
        const FixedRect pageRect = PageGetRect(page);
        EXPECT_EQ(box.y0, pageRect.y0 + F(100));
        EXPECT_EQ(box.x1 - box.x0, pageRect.x1 - pageRect.x0);
    }
    // Only figures and groups become guides.
    dbif->NewTint(5);
    EXPECT_EQ(CodeOf([&] { dbif->MakeGuide(); }), -29103);
    EXPECT_EQ(dbif->GetDepth(), 1);
}

TEST_F(DBIFDocTest, AGuideGoesIntoThePagesGuideGroup) {
    Object* page = dbif->GetPage();
    ASSERT_NE(page, nullptr);
    PutTagFixed(page, tag::kPageX, F(36));
    PutTagFixed(page, tag::kPageY, F(48));
    OPtr<Group> group(NewGuideGroup());
    PageSetGuideGroup(page, group.get());
    SetGuidesPage(group.get(), page);
    ASSERT_EQ(PageGetGuideGroup(page), group.get());
    const FixedRect area = PageGetRect(page);
    struct Case {
        bool horizontal;
        Fixed offset;
    };
    const Case cases[] = {{true, F(100)}, {false, F(25.5)}, {true, 0}};
    for (const Case& c : cases) {
        const int16_t before = group->GetCount();
        EXPECT_EQ(dbif->AddGuide(c.horizontal, c.offset), 1);
        EXPECT_EQ(dbif->GetDepth(), 0);
        ASSERT_EQ(group->GetCount(), before + 1);
        // The new guide is the group's first or last figure: the one of
        // the case's extent.
        Element* guide = nullptr;
        for (int16_t i = 0; i < group->GetCount(); ++i) {
            Element* figure = group->GetElem(i);
            FixedRect box{};
            figure->GetBBox(0, &box);
            const bool matches = c.horizontal ? box.y0 == area.y0 + c.offset && box.y1 == box.y0
                                              : box.x0 == area.x0 + c.offset && box.x1 == box.x0;
            if (matches)
                guide = figure;
        }
        ASSERT_NE(guide, nullptr) << c.horizontal << " " << c.offset;
        EXPECT_TRUE(guide->GetFlags() & kElemGuide);
        EXPECT_EQ(guide->GetParent(), group.get());
        FixedRect box{};
        guide->GetBBox(0, &box);
        if (c.horizontal) {
            EXPECT_EQ(box.x0, area.x0);
            EXPECT_EQ(box.x1, area.x1);
        } else {
            EXPECT_EQ(box.y0, area.y0);
            EXPECT_EQ(box.y1, area.y1);
        }
    }
    // No element of the layers became a guide.
    for (int32_t i = 0; i < block->GetLayerList()->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(block->GetLayerList()->At(i));
        if (!layer || layer->IsGuidesLayer())
            continue;
        for (int16_t n = 0; n < layer->GetCount(); ++n) {
            EXPECT_FALSE(layer->GetElem(n)->GetFlags() & kElemGuide);
        }
    }
}

TEST_F(DBIFDocTest, MoveNewToPageMovesOnlyTheElementsAddedSinceTheCounts) {
    Layer* layer = block->GetDefaultLayer();
    MList* layers = block->GetLayerList();
    const int32_t index = layers->IndexOf(layer);
    ASSERT_GE(index, 0);
    dbif->NewRectangle(FixedRect{F(0), F(0), F(10), F(10)}, 0, 0);
    auto* old = static_cast<Element*>(dbif->Peek(0, classid::kElement));
    dbif->EndElem(true, false);
    std::vector<int32_t> counts(static_cast<size_t>(layers->Count()));
    for (int32_t i = 0; i < layers->Count(); ++i)
        counts[static_cast<size_t>(i)] = ObjectCast<Layer>(layers->At(i))->GetCount() - 1;
    dbif->NewRectangle(FixedRect{F(0), F(0), F(20), F(5)}, 0, 0);
    auto* added = static_cast<Element*>(dbif->Peek(0, classid::kElement));
    dbif->EndElem(true, false);

    // A page at the origin moves nothing.
    dbif->MoveNewToPage(0, counts.data());
    FixedRect box{};
    added->GetBBox(0, &box);
    EXPECT_EQ(box.x0, 0);

    Object* page = header->GetPageList()->At(0);
    PutTagFixed(page, tag::kPageX, F(300));
    PutTagFixed(page, tag::kPageY, F(-40));
    dbif->MoveNewToPage(0, counts.data());
    added->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(300));
    EXPECT_EQ(box.y0, F(-40));
    EXPECT_EQ(box.x1, F(320));
    old->GetBBox(0, &box);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, 0);
    // The counts now name the last element; a second call moves nothing.
    EXPECT_EQ(counts[static_cast<size_t>(index)], layer->GetCount() - 1);
    dbif->MoveNewToPage(0, counts.data());
    added->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(300));
    // A page that does not exist, or no counts: nothing.
    dbif->MoveNewToPage(5, counts.data());
    dbif->MoveNewToPage(0, nullptr);
    added->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(300));
}

TEST_F(DBIFDocTest, PasteInsideMakesOneClipGroupOutOfTheTwoElements) {
    Layer* layer = block->GetDefaultLayer();
    dbif->NewRectangle(FixedRect{F(0), F(0), F(10), F(20)}, 0, 0);
    OPtr<Element> contents(static_cast<Element*>(dbif->Peek(0, classid::kElement)));
    dbif->EndElem(true, false);
    dbif->NewRectangle(FixedRect{F(100), F(200), F(300), F(260)}, 0, 0);
    OPtr<Element> clip(static_cast<Element*>(dbif->Peek(0, classid::kElement)));
    dbif->EndElem(true, false);
    const int16_t count = layer->GetCount();
    dbif->PasteInside(contents.get(), clip.get());
    EXPECT_EQ(dbif->GetDepth(), 0);
    // The two left the layer; one clip group took their place.
    EXPECT_EQ(layer->IndexOfChild(contents.get()), -1);
    EXPECT_EQ(layer->IndexOfChild(clip.get()), -1);
    ASSERT_EQ(layer->GetCount(), count - 1);
    Element* made = layer->GetElem(static_cast<int16_t>(layer->GetCount() - 1));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(classid::kClipGroup));
    EXPECT_EQ(clip->GetParent(), made);
    // The contents sit in a group inside it, centred on the clip.
    Element* holder = contents->GetParentElement();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetParent(), made);
    Fixed l, t, w, h;
    dbif->GetElemBounds(contents.get(), &l, &t, &w, &h);
    EXPECT_EQ(l, F(195));
    EXPECT_EQ(t, F(220));
    // Elements that are not in the document are left alone.
    dbif->NewRectangle(FixedRect{F(0), F(0), F(1), F(1)}, 0, 0);
    OPtr<Element> loose(static_cast<Element*>(dbif->Peek(0, classid::kElement)));
    dbif->Pop(1);
    dbif->PasteInside(loose.get(), made);
    EXPECT_EQ(loose->GetParent(), nullptr);
    EXPECT_EQ(layer->GetCount(), count - 1);
}

TEST_F(DBIFDocTest, SetImportFileLinksTheImportOnTop) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("iw-dbif-import-" + std::to_string(::getpid()) + ".eps")).string();
    const std::string bytes = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n";
    std::ofstream(path, std::ios::binary) << bytes;
    DBIFPlaceRecord record;
    record.size = static_cast<uint32_t>(bytes.size());
    record.address = reinterpret_cast<uintptr_t>(bytes.data());
    record.m0 = record.m3 = F(1);
    dbif->PlaceGraphic(record, bytes.size());
    auto* import = ObjectCast<Import>(dbif->Peek(0, classid::kImport));
    ASSERT_NE(import, nullptr);
    OPtr<MFile> file(NewMFile(path, nullptr));
    dbif->SetImportFile(file.get());
    FileDescriptor* link = import->GetFileDesc();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetFile(), file.get());
    ASSERT_NE(link->GetPath(), nullptr);
    EXPECT_EQ(link->GetPath()->GetString(), path);
    // No file: a descriptor of type 0 without a file.
    dbif->SetImportFile(nullptr);
    link = import->GetFileDesc();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetFile(), nullptr);
    EXPECT_EQ(link->GetFileType(), 0u);
    // Something other than an import on top: the class check's error, the
    // stack as it was.
    dbif->NewTint(5);
    EXPECT_EQ(CodeOf([&] { dbif->SetImportFile(file.get()); }), -29103);
    EXPECT_EQ(dbif->GetDepth(), 2);
    std::filesystem::remove(path);
}

TEST_F(DBIFDocTest, CenterOnPutsTheBoxInTheMiddleOfTheReference) {
    dbif->NewRectangle(FixedRect{F(0), F(0), F(10), F(20)}, 0, 0);
    OPtr<Element> small(static_cast<Element*>(dbif->Peek(0, classid::kElement)));
    dbif->NewRectangle(FixedRect{F(100), F(200), F(300), F(260)}, 0, 0);
    OPtr<Element> large(static_cast<Element*>(dbif->Peek(0, classid::kElement)));
    dbif->CenterOn(small.get(), large.get());
    Fixed l, t, w, h;
    dbif->GetElemBounds(small.get(), &l, &t, &w, &h);
    EXPECT_EQ(l, F(195));
    EXPECT_EQ(t, F(220));
    EXPECT_EQ(w, F(10));
    EXPECT_EQ(h, F(20));
}

}  // namespace
}  // namespace iw::dbif_doc_test
