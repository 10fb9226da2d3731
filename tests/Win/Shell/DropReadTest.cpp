// Dropped data is read as a paste reads it: the readers of its data type in
// turn, the first document winning, and that reader's after-read step on
// the document (with no folder) before the board takes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/IWDocHeader.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DragRefAide.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Command/PasteBd.h"
#include "platform/constants.h"
#include "platform/dnd.h"

namespace iw::drop_read_test {
namespace {

// Nothing a drop takes.
class FileListDrop : public plat::DragData {
public:
    std::vector<uint32_t> formats() const override { return {plat::CF_HDROP}; }
    bool has(uint32_t format) const override { return format == plat::CF_HDROP; }
    bool get(uint32_t, std::vector<uint8_t>&) const override { return false; }
};

// Plain text on offer, nothing else.
class TextDrop : public plat::DragData {
public:
    std::vector<uint32_t> formats() const override { return {plat::CF_TEXT}; }
    bool has(uint32_t format) const override { return format == plat::CF_TEXT; }
    bool get(uint32_t format, std::vector<uint8_t>& data) const override {
        if (format != plat::CF_TEXT)
            return false;
        data = {'t', 'e', 'x', 't', 0};
        return true;
    }
};

// Answers a document made beforehand (or nothing) and counts its
// after-read steps and the folders they got.
class CountingReader : public Reader {
public:
    explicit CountingReader(Object* document) : document_(document) {}
    OPtr<Object> ReadStream(MName*, MStream*) override { return document_; }
    void AfterRead(Object*, MDirectory* directory) override {
        ++afterReads;
        withFolder += directory != nullptr;
    }
    int afterReads = 0;
    int withFolder = 0;

private:
    OPtr<Object> document_;
};

class DropRead : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        app = NewBlackBoard();
        OPtr<MList> types(NewMList());
        types->Append(MNameIntern("DataTypeASCII"));
        app->Declare(MNameIntern("DragImportTypes"), types.get());
        SetAppBoard(app.get());
    }
    void TearDown() override {
        SetAppBoard(nullptr);
        app = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<BlackBoard> app;
};

TEST_F(DropRead, TheWinningReadersAfterReadStepRunsBeforeTheBoardTakesTheDocument) {
    OPtr<IWDocHeader> header(NewIWDocHeader());
    OPtr<CountingReader> declining(new CountingReader(nullptr));
    OPtr<CountingReader> reading(new CountingReader(header.get()));
    MName* type = MNameIntern("DataTypeASCII");
    RegisterReader(classid::kReader, type, declining.get());
    RegisterReader(classid::kReader, type, reading.get());
    TextDrop drop;
    OPtr<DragRefAide> reference(NewDragRefAide());
    reference->SetDataObject(&drop);
    ASSERT_TRUE(reference->CanLoadDataObject());
    OPtr<PasteBd> board = NewPasterForDrag(app.get(), reference.get());
    EXPECT_EQ(board->GetContents(false, nullptr), header.get()) << "a later reader's document is taken";
    EXPECT_EQ(declining->afterReads, 0);
    EXPECT_EQ(reading->afterReads, 1);
    EXPECT_EQ(reading->withFolder, 0) << "dropped data has no folder";
}

// The mark of data from another program on the contents' property list.
bool Marked(Object* contents) {
    auto* header = ObjectCast<IWDocHeader>(contents);
    auto* props = header ? ObjectCast<Fileable>(header->GetPropDict()) : nullptr;
    return props && props->Lookup(MNameIntern("DataPasteSource")) == MNameIntern("DataPasteSource");
}

// A paste of another program's data carries the mark that places it at the
// selection; the program's own documents do not.
TEST_F(DropRead, DataOfAnotherProgramIsMarkedAsAPasteMarksIt) {
    struct Case {
        const char* type;
        bool marked;
    };
    for (const Case& c : {Case{"DataTypeASCII", true}, Case{"DataTypeEPS", true}, Case{"DataTypeIPTC", false}}) {
        OPtr<IWDocHeader> header(NewIWDocHeader());
        OPtr<CountingReader> reader(new CountingReader(header.get()));
        RegisterReader(classid::kReader, MNameIntern(c.type), reader.get());
        PasteBd board;
        Handle block = HandleNew(4, true);
        ASSERT_NE(block, nullptr);
        OPtr<PCStream> stream(NewPCStream(block));
        board.ReadData(MNameIntern(c.type), stream.get());
        stream->Close();
        HandleDispose(block);
        EXPECT_EQ(board.GetContents(false, nullptr), header.get()) << c.type;
        EXPECT_EQ(Marked(header.get()), c.marked) << c.type;
    }
}

// A drop reads the same way: dropped text carries the mark.
TEST_F(DropRead, DroppedDataIsMarkedAsPastedDataIs) {
    OPtr<IWDocHeader> dropped(NewIWDocHeader());
    OPtr<CountingReader> reader(new CountingReader(dropped.get()));
    RegisterReader(classid::kReader, MNameIntern("DataTypeASCII"), reader.get());
    TextDrop drop;
    OPtr<DragRefAide> reference(NewDragRefAide());
    reference->SetDataObject(&drop);
    OPtr<PasteBd> board = NewPasterForDrag(app.get(), reference.get());
    EXPECT_EQ(board->GetContents(false, nullptr), dropped.get());
    EXPECT_TRUE(Marked(dropped.get())) << "dropped text";
}

// A drop of nothing importable leaves the board empty: nothing is pasted.
TEST_F(DropRead, ADropOfNothingImportableEmptiesTheBoard) {
    OPtr<IWDocHeader> held(NewIWDocHeader());
    PasteBd board;
    board.SetContents(held.get());
    FileListDrop drop;
    OPtr<DragRefAide> reference(NewDragRefAide());
    reference->SetDataObject(&drop);
    EXPECT_FALSE(reference->CanLoadDataObject());
    reference->LoadFromDataObject(&board);
    EXPECT_EQ(board.GetContents(false, nullptr), nullptr);
}

}  // namespace
}  // namespace iw::drop_read_test
