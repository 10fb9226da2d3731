// The step after a foreign file is read: the first page of the document
// moves to where a new document's page lies (centred on 1998, 1998 points),
// with the elements of every layer but the guides layer, the page's guide
// group, guides, ruler origin and print origin; a page already there moves
// nothing; readers that keep their pages (native ones) and stream reads are
// left alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "support/FixedLiterals.h"
#include "Core/Object/VDict.h"

namespace iw::post_read_fixup_test {
namespace {

using testlit::F;

// A reader that answers a document made beforehand, from a file or a
// stream, and says whether it wants the post-read step.
class PreparedReader : public Reader {
public:
    PreparedReader(Object* document, bool fixup) : document_(document), fixup_(fixup) {}
    bool WantsFixup() override { return fixup_; }
    OPtr<Object> Read(MName*, MFile*, bool) override { return document_; }
    OPtr<Object> ReadStream(MName*, MStream*) override { return document_; }

private:
    OPtr<Object> document_;
    bool fixup_;
};

// Where things are in a document: the page, its ruler and print origins,
// an element on the default layer, one on the guides layer, a figure of the
// page's guide group, and the page's vertical and horizontal guide.
struct Places {
    FixedRect page{};
    FixedPoint ruler{}, print{}, placement{};
    FixedRect art{}, onGuidesLayer{}, guideFigure{};
    Fixed vertical = 0, horizontal = 0;
};

FixedRect Box(Element* e) {
    FixedRect box{};
    e->GetBBoxXformed(false, nullptr, &box);
    return box;
}

Object* FirstPage(IWDocHeader* header) {
    return header->GetPageList()->At(0);
}

// A foreign reader's document: its page of the given size at (x, y), the
// ruler origin 10, 20 points inside it, a 300 x 200 point element at the
// page's corner, a path on the guides layer, a guide figure and two guides.
OPtr<IWDocHeader> ReadDocument(Fixed x, Fixed y, Fixed width, Fixed height) {
    OPtr<IWDocHeader> header(NewIWDocHeader());
    auto* block = ObjectCast<Block>(header->GetBlock());
    if (!block->GetDefaultLayer())
        block->CreateStandardLayers();
    Object* page = FirstPage(header.get());
    PutTagFixed(page, tag::kPageX, x);
    PutTagFixed(page, tag::kPageY, y);
    PutTagFixed(page, tag::kPageWidth, width);
    PutTagFixed(page, tag::kPageHeight, height);
    PutTagFixed(page, tag::kPagePlacedX, x + F(10));
    PutTagFixed(page, tag::kPagePlacedY, y + F(20));
    OPtr<Path> art(NewRectPath(FixedRect{x, y, x + F(300), y + F(200)}));
    art->AddTo(block->GetDefaultLayer(), kAppendIndex);
    OPtr<Path> guidePath(NewRectPath(FixedRect{x, y, x + F(1), y + F(1)}));
    guidePath->AddTo(block->FindGuidesLayer(), kAppendIndex);
    auto* group = ObjectCast<Group>(PageGetGuideGroup(page));
    OPtr<Path> figure(NewRectPath(FixedRect{x + F(5), y + F(5), x + F(6), y + F(6)}));
    figure->AddTo(group, kAppendIndex);
    auto* guides = ObjectCast<Guides>(PageGetGuides(page));
    guides->InsertSorted(x + F(100), kGuideNone);
    guides->InsertSorted(kGuideNone, y + F(50));
    return header;
}

Places Where(IWDocHeader* header) {
    Places p;
    Object* page = FirstPage(header);
    p.page = PageGetRect(page);
    p.ruler = {GetTagFixed(page, tag::kPagePlacedX), GetTagFixed(page, tag::kPagePlacedY)};
    p.print = {GetTagFixed(page, tag::kPagePrintX), GetTagFixed(page, tag::kPagePrintY)};
    p.placement = {GetTagFixed(page, tag::kPagePlacementX), GetTagFixed(page, tag::kPagePlacementY)};
    auto* block = ObjectCast<Block>(header->GetBlock());
    p.art = Box(block->GetDefaultLayer()->GetElem(0));
    p.onGuidesLayer = Box(block->FindGuidesLayer()->GetElem(0));
    p.guideFigure = Box(ObjectCast<Group>(PageGetGuideGroup(page))->GetElem(0));
    auto* guides = ObjectCast<Guides>(PageGetGuides(page));
    guides->GetGuideValue(0, true, &p.vertical);
    guides->GetGuideValue(0, false, &p.horizontal);
    return p;
}

FixedRect Moved(FixedRect r, Fixed dx, Fixed dy) {
    return FixedRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

void ExpectRect(const FixedRect& got, const FixedRect& want, const char* what) {
    EXPECT_EQ(got.x0, want.x0) << what;
    EXPECT_EQ(got.y0, want.y0) << what;
    EXPECT_EQ(got.x1, want.x1) << what;
    EXPECT_EQ(got.y1, want.y1) << what;
}

class PostReadFixupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-fixup-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "art.eps").string();
        std::ofstream(path, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n";
        file = OPtr<MFile>(NewMFile(path, nullptr));
    }
    void TearDown() override {
        file = nullptr;
        std::filesystem::remove_all(folder);
        Runtime::Get().Reset();
    }
    // The document the registry answers for a reader of a new data type.
    OPtr<Object> ReadThroughRegistry(IWDocHeader* document, bool fixup) {
        MName* type = MNameIntern("DataTypeFixupTest" + std::to_string(++types));
        OPtr<Reader> reader(new PreparedReader(document, fixup));
        RegisterReader(classid::kReader, type, reader.get());
        return FindReaderForFile(classid::kReader, type, file.get(), true);
    }
    std::filesystem::path folder;
    OPtr<MFile> file;
    int types = 0;
};

TEST_F(PostReadFixupTest, TheFirstPageMovesToTheNewDocumentPlaceWithEverythingOnIt) {
    struct Case {
        const char* what;
        Fixed x, y, width, height;
    };
    const Case cases[] = {
        {"letter at the origin", 0, 0, F(612), F(792)},
        // Half of 301 points is 150.5: the halving keeps the half point.
        {"odd size at the origin", 0, 0, F(301), F(201)},
        {"far up and left", F(-30), F(15000), F(100), F(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<IWDocHeader> header = ReadDocument(c.x, c.y, c.width, c.height);
        const Places before = Where(header.get());
        OPtr<Object> read = ReadThroughRegistry(header.get(), true);
        ASSERT_EQ(read.get(), header.get());
        const Places after = Where(header.get());
        const Fixed x = F(1998) - c.width / 2, y = F(1998) - c.height / 2;
        const Fixed dx = x - c.x, dy = y - c.y;
        ExpectRect(after.page, FixedRect{x, y, x + c.width, y + c.height}, "page");
        EXPECT_EQ(after.print.x, x);
        EXPECT_EQ(after.print.y, y);
        EXPECT_EQ(after.ruler.x, before.ruler.x + dx);
        EXPECT_EQ(after.ruler.y, before.ruler.y + dy);
        ExpectRect(after.art, Moved(before.art, dx, dy), "element on the default layer");
        ExpectRect(after.guideFigure, Moved(before.guideFigure, dx, dy), "figure of the guide group");
        EXPECT_EQ(after.vertical, before.vertical + dx) << "vertical guide by dx only";
        EXPECT_EQ(after.horizontal, before.horizontal + dy) << "horizontal guide by dy only";
        ExpectRect(after.onGuidesLayer, before.onGuidesLayer, "the guides layer stays");
        EXPECT_EQ(after.placement.x, before.placement.x);
        EXPECT_EQ(after.placement.y, before.placement.y);
    }
}

TEST_F(PostReadFixupTest, APageInPlaceANativeReaderAndAStreamReadMoveNothing) {
    // A page already centred: only the print origin is written (the same).
    {
        OPtr<IWDocHeader> header = ReadDocument(F(1998 - 306), F(1998 - 396), F(612), F(792));
        const Places before = Where(header.get());
        ReadThroughRegistry(header.get(), true);
        const Places after = Where(header.get());
        ExpectRect(after.page, before.page, "page");
        ExpectRect(after.art, before.art, "element");
        EXPECT_EQ(after.ruler.x, before.ruler.x);
        EXPECT_EQ(after.ruler.y, before.ruler.y);
        EXPECT_EQ(after.print.x, F(1998 - 306));
        EXPECT_EQ(after.print.y, F(1998 - 396));
    }
    // A reader that keeps its pages where the file put them.
    {
        OPtr<IWDocHeader> header = ReadDocument(0, 0, F(612), F(792));
        ReadThroughRegistry(header.get(), false);
        const Places after = Where(header.get());
        ExpectRect(after.page, FixedRect{0, 0, F(612), F(792)}, "page");
        ExpectRect(after.art, FixedRect{0, 0, F(300), F(200)}, "element");
    }
    // A read from a stream.
    {
        OPtr<IWDocHeader> header = ReadDocument(0, 0, F(612), F(792));
        MName* type = MNameIntern("DataTypeFixupStream");
        OPtr<Reader> reader(new PreparedReader(header.get(), true));
        RegisterReader(classid::kReader, type, reader.get());
        OPtr<MStream> stream = NewFileStream(file.get());
        stream->Open(0);
        EXPECT_EQ(FindReaderByType(classid::kReader, type, stream.get()).get(), header.get());
        stream->Close();
        ExpectRect(Where(header.get()).page, FixedRect{0, 0, F(612), F(792)}, "page");
    }
}

TEST_F(PostReadFixupTest, ExtremePageValuesNeverOverflow) {
    // Values a damaged file may give: the step wraps instead of overflowing
    // (the sanitizers would stop an overflow) and never fails.
    const Fixed extremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, -1};
    for (Fixed v : extremes) {
        OPtr<IWDocHeader> header = ReadDocument(0, 0, F(612), F(792));
        Object* page = FirstPage(header.get());
        PutTagFixed(page, tag::kPageX, v);
        PutTagFixed(page, tag::kPageY, v);
        PutTagFixed(page, tag::kPagePlacedX, v);
        PutTagFixed(page, tag::kPagePlacedY, INT32_MAX);
        EXPECT_NO_THROW(PostReadFixup(header.get()));
        EXPECT_EQ(GetTagFixed(page, tag::kPageX), F(1998 - 306));
    }
    EXPECT_NO_THROW(PostReadFixup(nullptr));
}

}  // namespace
}  // namespace iw::post_read_fixup_test
