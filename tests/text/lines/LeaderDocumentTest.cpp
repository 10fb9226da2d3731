// A text block whose tab stop carries a dotted leader: composed, its tab
// segment is marked with the leader and painting fills the gap with dots up
// to the stop; saved in the program's document format and opened again, the
// block paints the same dots.
//
// IW_LEADER_DOC_OUT names where a copy of the saved document goes, so that
// the running program can open a block with such a stop (it has no tab-stop
// editing of its own yet).

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "import/IPTCFormats.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/DocumentBuilders.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"

namespace iw::leader_document_test {
namespace {

namespace fs = std::filesystem;

Fixed F(double v) { return DoubleToFixed(v); }
double D(Fixed v) { return FixedToDouble(v); }

class Recorder final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& chunk) override { chunks.push_back(chunk); }
    std::vector<GlyphChunk> chunks;
};

class LeaderDocument : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        PortInit();
        dir_ = fs::temp_directory_path() / ("iw-leaderdoc-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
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
        PortShutdown();
        canvas_.reset();
        dc_.reset();
        Runtime::Get().Reset();
        fs::remove_all(dir_);
    }
    // "Contents", a tab to a left stop at 200 points with a '.' leader,
    // "7", in DejaVu Sans 24 pt.
    static OPtr<TString> Story() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{0, F(200)}}));
        PutTagObject(tags.get(), tag::kTabTable, tabs.get());
        OPtr<UString> marks(NewUString("."));
        PutTagObject(tags.get(), tag::kTabMarks, marks.get());
        const std::u16string chars = u"Contents\t7";
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    // Paints the block on a white bitmap through a recorder; answers the
    // x of every leader dot painted (line coordinates) and the tab stop's
    // x in the block.
    std::vector<double> Dots(TextFormatter* formatter, double* stopX) {
        auto* block = AsTextBlock(formatter);
        EXPECT_NE(block, nullptr);
        if (!block)
            return {};
        bitmap_ = plat::Bitmap::create(600, 200, 32);
        dc_ = plat::DC::onBitmap(bitmap_);
        CanvasContext context;
        context.dc = dc_.get();
        canvas_ = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas_.get());
        Recorder recorder;
        GlyphOutput* previous = SetGlyphOutput(&recorder);
        DrawInfo info;
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        SetGlyphOutput(previous);
        PortPopAll();
        std::vector<double> dots;
        for (const GlyphChunk& c : recorder.chunks)
            if (!c.bytes.empty() && c.bytes.find_first_not_of('.') == std::string::npos)
                for (size_t i = 0; i < c.bytes.size(); ++i)
                    dots.push_back(D(c.penLine.x) + static_cast<double>(i) * D(c.font->MeasureText(1, ".")));
        // The segment after the tab starts at the stop.
        const LineTable* lines = block->Lines();
        *stopX = 0;
        for (int32_t i = 0; lines && i < lines->GetCount(); ++i) {
            LineDesc d;
            lines->GetLine(i, &d);
            if (i > 0)
                *stopX = D(d.x);
        }
        return dots;
    }
    static TextFormatter* FirstBlock(const std::string& path, OPtr<IWDoc>* keep) {
        OPtr<IWFile> source(NewIWFile(path, nullptr));
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->OpenContent(nullptr);
        *keep = binding;
        auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            if (TextFormatter* f = AsTextFormatter(layer->GetElem(i)))
                return f;
        return nullptr;
    }

    fs::path dir_;
    OPtr<DocMan> doc_;
    plat::Bitmap bitmap_;
    std::unique_ptr<plat::DC> dc_;
    OPtr<MCanvas> canvas_;
};

TEST_F(LeaderDocument, DotsFillTheTabGapBeforeAndAfterTheDocumentFile) {
    const std::string path = (dir_ / "leader.iw10").string();
    OPtr<IWFile> file(NewIWFile(path, nullptr));
    doc_ = testdoc::NewNativeDocMan(file.get());
    OPtr<TString> text = Story();
    OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), FixedRect{F(72), F(500), F(472), F(600)}));
    block->Recompose(-1, 0);
    ASSERT_EQ(block->Lines()->GetCount(), 2) << "the text and the segment after the tab";
    LineDesc first;
    block->Lines()->GetLine(0, &first);
    EXPECT_TRUE(first.flags & lineflag::kLeader);
    EXPECT_EQ(first.leader, u'.');

    const auto check = [&](TextFormatter* f) {
        double stop = 0;
        const std::vector<double> dots = Dots(f, &stop);
        LineDesc text;
        AsTextBlock(f)->Lines()->GetLine(0, &text);
        ASSERT_GT(stop, D(text.x) + 150) << "the stop lies well right of the text";
        // "Contents" at 24 pt is about 110 points: the gap of some 90
        // points holds a row of dots, each a dot's width after the last,
        // ending at the stop.
        ASSERT_GE(dots.size(), 8u);
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
        const double dot = D(font->MeasureText(1, "."));
        for (size_t i = 1; i < dots.size(); ++i)
            EXPECT_NEAR(dots[i] - dots[i - 1], dot, 0.01) << i;
        EXPECT_GT(dots.front(), D(text.x) + 90);
        EXPECT_NEAR(dots.back() + dot, stop, dot) << "the last dot ends at the stop";
    };
    check(block.get());

    doc_->InsertElement(block.get(), doc_->GetDefaultLayer(), kAppendIndex);
    ASSERT_TRUE(doc_->SaveAs(file.get()));
    OPtr<IWDoc> reread;
    TextFormatter* back = FirstBlock(path, &reread);
    ASSERT_NE(back, nullptr);
    check(back);
    if (const char* out = std::getenv("IW_LEADER_DOC_OUT"))
        fs::copy_file(path, out, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace iw::leader_document_test
