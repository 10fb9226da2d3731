// A document holding text blocks, written as a native file and read back:
// the blocks keep their text and composed lines, and draw again from what
// was read. The written file is kept in IW_TEXT_DOC_DIR when that is set,
// so that the program can open it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::text_block_document_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// A document with two text blocks is built and written in one scope, then opened from the file in
// a second scope, so the checks work on objects that were read and not on those that were written.
// One block has room for its text and the other does not, which gives them different marker kinds.
// The read blocks are checked for text, lines, marker and frame. If Ghostscript is installed,
// their PostScript output is also turned back into words.
TEST(TextBlockDocument, WrittenBlocksReadBackWithTheirLinesAndMarkers) {
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    const char* keep = std::getenv("IW_TEXT_DOC_DIR");
    // Without the variable, the folder name carries the process id, so test processes running side
    // by side do not write to the same file.
    const fs::path dir = keep ? fs::path(keep) : fs::temp_directory_path() / ("iw-textdoc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "quick-brown-fox.iw10";
    // These two stay outside the scope because the frame check after reading needs the page corner
    // when the document that was built is gone.
    Fixed pageLeft = 0, pageTop = 0;
    {
        testdoc::NativeDocument made = testdoc::NewNativeDocument();
        testdoc::ShowInPreview(made.header);
        Layer* layer = made.block->GetDefaultLayer();
        ASSERT_TRUE(layer);
        MList* pages = made.header->GetPageList();
        ASSERT_TRUE(pages && pages->Count() > 0);
        // Frames from the page's top left corner.
        const FixedRect page = PageGetRect(pages->At(0));
        pageLeft = page.x0;
        pageTop = page.y1;
        // Positions are given from the page's top left corner downward, while the page's y grows
        // upward. A top of 72 and a height of 60 become y1 = page top - 72 and y0 = page top -
        // 132.
        const auto frame = [&](int left, int top, int width, int height) {
            return FixedRect{page.x0 + F(left), page.y1 - F(top + height), page.x0 + F(left + width), page.y1 - F(top)};
        };
        const auto place = [&](const std::u16string& chars, const FixedRect& frame) {
            OPtr<VDict> tags(NewTagSet());
            OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
            PutTagObject(tags.get(), tag::kFont, font.get());
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
            OPtr<TextFormatter> block(NewTextColumn(layer, text.get(), frame));
            // The block is composed before it joins the layer, so it already has its lines when
            // the document is written.
            block->Recompose(-1, 0);
            block->AddTo(layer, kAppendIndex);
        };
        place(u"The quick brown fox", frame(72, 72, 300, 60));
        // At 24 points, the 43 characters of this sentence do not fit a frame of 150 by 60 points,
        // so part of the text is left over.
        place(u"The quick brown fox jumps over the lazy dog", frame(72, 200, 150, 60));
        OPtr<IWFile> file(NewIWFile(path.string(), nullptr));
        OPtr<Writer> writer(NewKVX4Wrt());
        WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), made.header);
    }
    ASSERT_TRUE(fs::exists(path));
    // This is the one reader the test registers, and it has to be there before OpenContent reads
    // the file.
    RegisterReader(classid::kReader, MNameIntern("DataTypeKVX4"), NewKVX2Rdr());
    {
        OPtr<IWFile> source(NewIWFile(path.string(), nullptr));
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->OpenContent(nullptr);
        auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
        ASSERT_TRUE(header);
        auto* block = ObjectCast<Block>(header->GetBlock());
        ASSERT_TRUE(block);
        Layer* layer = block->GetDefaultLayer();
        // The count is checked first because both elements are then fetched by index. The blocks
        // were appended, so index 0 is the wide one.
        ASSERT_EQ(layer->GetCount(), 2);
        TextBlock* fits = AsTextBlock(layer->GetElem(0));
        TextBlock* overflows = AsTextBlock(layer->GetElem(1));
        ASSERT_TRUE(fits && overflows);
        ASSERT_TRUE(fits->Lines());
        // Nothing in this scope calls Recompose, so the line count is not the result of a new
        // composition asked for by the test.
        EXPECT_EQ(fits->Lines()->CountLines(), 1);
        EXPECT_EQ(fits->GetText()->Characters(), u"The quick brown fox\r");
        EXPECT_EQ(fits->MarkerKind(), 17);
        EXPECT_EQ(overflows->MarkerKind(), 16);
        // The box the drawing pass culls by is the frame.
        FixedRect box{};
        fits->GetBBox(1, &box);
        // The tolerance of 2 is in raw Fixed units, far below a visible distance.
        EXPECT_NEAR(box.x0, pageLeft + F(72), 2) << FixedToDouble(box.x0) << " " << FixedToDouble(box.y0) << " "
                                 << FixedToDouble(box.x1) << " " << FixedToDouble(box.y1);
        EXPECT_NEAR(box.y1, pageTop - F(72), 2);
        EXPECT_FALSE(fits->IsHidden());
        // The document's PostScript (its layers as printing writes them)
        // reads back as the blocks' words.
        if (test::ToolAvailable("gs")) {
            OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
            // The print job's order: the pre-pass, the prolog, the layers.
            MList* layers = block->GetLayerList();
            for (int32_t i = 0; i < layers->Count(); ++i)
                if (auto* each = ObjectCast<Layer>(layers->At(i)))
                    each->CollectPSUsage(emitter.get(), nullptr, 0);
            emitter->WriteResources();
            block->WritePSLayers(nullptr, emitter.get());
            // The emitter's output is wrapped into a complete program here. The closing showpage
            // matters, because Ghostscript delivers a page when it is shown.
            const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
            const auto words =
                test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", program);
            ASSERT_TRUE(words) << program;
            EXPECT_NE(words->find("The quick brown fox"), std::string::npos) << *words;
            // The first and the last match differ only if the words occur at least twice. The
            // search stops at "The quick" because the narrow block may break its line before the
            // next word.
            EXPECT_NE(words->find("The quick"), words->rfind("The quick")) << "both blocks";
        }
    }
    if (!keep)
        fs::remove_all(dir);
    // Both scopes have ended by now, so the documents are released before the runtime is reset.
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::text_block_document_test
