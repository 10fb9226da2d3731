// The composed lines of a text block survive the document file: a native
// document holding a 216 x 144 point block of three paragraphs of DejaVu
// Sans 12 pt is saved and opened again, and the block read back holds the
// line table it was saved with. The block stands an inch inside the top
// left corner of the document's first page, so that the copy opened in the
// program shows it on the page.
//
// The same program writes the document for a check in the running program
// (IW_LINE_DOC_OUT names where a copy goes) and reads back a document the
// program saved (IW_LINE_DOC_CHECK names it): its block must hold the
// lines a fresh composition gives.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "import/IPTCFormats.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw::line_table_document_test {
namespace {

using testlit::F;
namespace fs = std::filesystem;

struct StoredLine {
    int32_t first, count;
    Fixed x, y;
    friend bool operator==(const StoredLine&, const StoredLine&) = default;
};

std::vector<StoredLine> StoredLines(const TextFormatter* block) {
    std::vector<StoredLine> out;
    if (const LineTable* table = block ? block->Lines() : nullptr)
        for (int32_t i = 0; i < table->GetCount(); ++i) {
            LineDesc d;
            table->GetLine(i, &d);
            out.push_back(StoredLine{d.first, d.count, d.x, d.y});
        }
    return out;
}

class LineTableDocument : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        dir_ = fs::temp_directory_path() / ("iw-linedoc-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The program's own document format: the IPTC wrapper around the
        // native container, and the native generations.
        RegisterNativeReaders();
        RegisterNativeWriters();
        OPtr<Reader> iptcReader(NewObject<IPTCReader>());
        RegisterReader(classid::kReader, MNameIntern("DataTypeIPTC"), iptcReader.get());
        OPtr<Writer> iptcWriter(NewObject<IPTCWriter>());
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), iptcWriter.get());
    }
    void TearDown() override {
        if (doc_)
            doc_->Close();
        doc_ = nullptr;
        Runtime::Get().Reset();
        fs::remove_all(dir_);
    }
    static OPtr<TString> Story() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        const std::u16string chars =
            u"The quick brown fox jumps over the lazy dog near the river bank.\r"
            u"A second paragraph follows with a few more words to wrap around.\r"
            u"And the third one closes the story.";
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    // The first text block of the document file's default layer.
    static std::vector<StoredLine> LinesInFile(const std::string& path, OPtr<IWDoc>* keep) {
        OPtr<IWFile> source(NewIWFile(path, nullptr));
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->OpenContent(nullptr);
        *keep = binding;
        auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            if (TextFormatter* f = AsTextFormatter(layer->GetElem(i)))
                return StoredLines(f);
        return {};
    }

    fs::path dir_;
    OPtr<DocMan> doc_;
};

TEST_F(LineTableDocument, ASavedAndReopenedDocumentKeepsTheLineBreaks) {
    const std::string path = (dir_ / "story.iw10").string();
    OPtr<IWFile> file(NewIWFile(path, nullptr));
    doc_ = testdoc::NewNativeDocMan(file.get());
    OPtr<TString> text = Story();
    MList* pages = doc_->GetPageList();
    ASSERT_TRUE(pages && pages->Count() > 0);
    const FixedRect page = PageGetRect(pages->At(0));
    const FixedRect frame{page.x0 + F(72), page.y1 - F(216), page.x0 + F(288), page.y1 - F(72)};
    OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), frame));
    block->Recompose(-1, 0);
    // The block, as drawn, lies inside the page.
    FixedRect bounds{};
    block->GetBBox(0, &bounds);
    EXPECT_GE(bounds.x0, page.x0);
    EXPECT_GE(bounds.y0, page.y0);
    EXPECT_LE(bounds.x1, page.x1);
    EXPECT_LE(bounds.y1, page.y1);
    const std::vector<StoredLine> composed = StoredLines(block.get());
    ASSERT_GE(composed.size(), 5u);
    doc_->InsertElement(block.get(), doc_->GetDefaultLayer(), kAppendIndex);
    ASSERT_TRUE(doc_->SaveAs(file.get()));
    OPtr<IWDoc> reread;
    EXPECT_EQ(LinesInFile(path, &reread), composed);
    if (const char* out = std::getenv("IW_LINE_DOC_OUT"))
        fs::copy_file(path, out, fs::copy_options::overwrite_existing);
    if (const char* check = std::getenv("IW_LINE_DOC_CHECK")) {
        OPtr<IWDoc> saved;
        const std::vector<StoredLine> lines = LinesInFile(check, &saved);
        for (const StoredLine& l : lines)
            std::printf("line first %d count %d x %.2f y %.2f\n", l.first, l.count, l.x / 65536.0, l.y / 65536.0);
        EXPECT_EQ(lines, composed) << check;
    }
}

}  // namespace
}  // namespace iw::line_table_document_test
