// A text block made as a user makes one, saved and opened again: the text
// tool makes the block, the characters are typed, the size and the style
// come from the font change the Text menu applies, and the document
// manager saves the document in each generation its writers offer. The
// document read back must compose to the same lines (starts, counts,
// positions, widths), put every glyph where it was and draw the same
// pixels, for several families, sizes, styles, with kerning and without,
// over paragraphs and columns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "import/IPTCFormats.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "tests/support/DocumentBuilders.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/MemoryDocView.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextServices.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "tools/TextTool.h"

namespace iw::text_save_round_trip_test {
namespace {

namespace fs = std::filesystem;

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

// A composed line as the table holds it.
struct Line {
    int32_t first, count;
    Fixed x, y, width;
    uint16_t flags;
    friend bool operator==(const Line&, const Line&) = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "{first " << l.first << " count " << l.count << " x " << l.x / 65536.0 << " y " << l.y / 65536.0
               << " width " << l.width / 65536.0 << " flags " << l.flags << "}";
}

// What a block shows: its lines, the left edge of every character's box
// and the pixels of its drawing.
struct Shown {
    std::vector<Line> lines;
    std::vector<Fixed> glyphX;
    std::vector<uint32_t> pixels;
    int ink = 0;
};

constexpr int kCanvasWidth = 520;
constexpr int kCanvasHeight = 300;

class TextSaveRoundTrip : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        plat::testing::useFontConfig("");
        InstallLanguageStrings();
        RegisterPrefs();
        InstallTextServices();
        PortInit();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(MNameIntern(key), nullptr);
        SetCurrentAide(app);
        // The program's native document format and the older generations.
        RegisterNativeReaders();
        RegisterNativeWriters();
        OPtr<Reader> iptcReader(NewObject<IPTCReader>());
        RegisterReader(classid::kReader, MNameIntern("DataTypeIPTC"), iptcReader.get());
        OPtr<Writer> iptcWriter(NewObject<IPTCWriter>());
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), iptcWriter.get());
        dir = fs::temp_directory_path() / ("iw-textsave-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        CloseDocument();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(MNameIntern(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        PortPopAll();
        PortShutdown();
        canvas.reset();
        dc.reset();
        fs::remove_all(dir);
        FrameworkTest::TearDown();
    }

    // A new untitled native document shown in a view drawn into memory.
    void NewDocument() {
        CloseDocument();
        doc = testdoc::NewNativeDocMan();
        test::AttachMemoryView(doc.get(), link, view);
        SetCurrentDocMan(doc.get());
    }
    // The document of the file, opened as the program opens one.
    void OpenDocument(const std::string& path) {
        CloseDocument();
        OPtr<IWFile> source(NewIWFile(path, nullptr));
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        doc = OPtr<DocMan>(DocMan::Create());
        {
            CurrentDocContextScope scope(doc.get());
            binding->OpenContent(nullptr);
        }
        doc->TakeContent(binding.get());
        test::AttachMemoryView(doc.get(), link, view);
        SetCurrentDocMan(doc.get());
    }
    void CloseDocument() {
        if (!doc)
            return;
        if (view)
            ReleaseOnscreenMgr(view.get());
        SetCurrentDocMan(nullptr);
        if (view)
            view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->Close();
        doc.reset();
    }

    // The text tool's block: a click (a block that grows with its text) or
    // a drag over the frame, in page points from the page's top left.
    TextFormatter* MakeBlock(double left, double top, double width, double height) {
        MList* pages = doc->GetPageList();
        const FixedRect page = PageGetRect(pages->At(0));
        const FixedPoint a{page.x0 + F(left), page.y1 - F(top)};
        const FixedPoint b = width > 0 ? FixedPoint{a.x + F(width), a.y - F(height)} : a;
        TextTool* tool = GetTextTool();
        if (Tool* t = tool->TrackBegin(a.x, a.y, doc.get(), 1, view.get())) {
            t->TrackMove(b.x, b.y, doc.get());
            t->TrackEnd(doc.get(), view.get());
        }
        return ObjectCast<TextFormatter>(tool->GetCreatedBlock());
    }
    OnscreenTextMgr* Manager() const { return ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))); }
    void Type(const std::u16string& chars) {
        OnscreenTextMgr* m = Manager();
        ASSERT_NE(m, nullptr);
        for (char16_t c : chars)
            m->TextCommand(c);
    }
    // The Text menu's font change (family, size, style) on a range.
    void Change(TextFormatter* block, int32_t start, int32_t count, const char* family, double size, int16_t style) {
        block->GetText()->SetSelection(start, count);
        SetFontChange(family ? MNameIntern(family) : nullptr, size > 0 ? F(size) : -kFixedOne, style, 0);
        ApplyFontFromManager(doc.get(), MNameIntern("Font"));
        ClearFontChange();
    }

    // The lines a copy of the block composed anew gives.
    static std::vector<Line> FreshLines(TextFormatter* block) {
        OPtr<TextFormatter> copy(static_cast<TextFormatter*>(block->Clone()));
        copy->Recompose(-1, 0);
        return LinesOf(copy.get());
    }
    static std::vector<Line> LinesOf(TextFormatter* block) {
        std::vector<Line> out;
        if (const LineTable* table = block->Lines())
            for (int32_t i = 0; i < table->GetCount(); ++i) {
                LineDesc d;
                table->GetLine(i, &d);
                out.push_back(Line{d.first, d.count, d.x, d.y, d.width, d.flags});
            }
        return out;
    }

    // The lines stored in the file for its first text block.
    static std::vector<Line> StoredLines(const std::string& path) {
        OPtr<IWFile> source(NewIWFile(path, nullptr));
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->OpenContent(nullptr);
        auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            if (TextFormatter* f = AsTextFormatter(layer->GetElem(i)))
                return LinesOf(f);
        return {};
    }

    // The document's first text block.
    TextFormatter* FirstBlock() const {
        Layer* layer = doc->GetDefaultLayer();
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            if (TextFormatter* f = AsTextFormatter(layer->GetElem(i)))
                return f;
        return nullptr;
    }

    Shown Show(TextFormatter* block) {
        Shown out;
        if (const LineTable* table = block->Lines())
            for (int32_t i = 0; i < table->GetCount(); ++i) {
                LineDesc d;
                table->GetLine(i, &d);
                out.lines.push_back(Line{d.first, d.count, d.x, d.y, d.width, d.flags});
            }
        TString* text = block->GetText();
        const int32_t n = static_cast<int32_t>(text->Characters().size());
        for (int32_t i = 0; i + 1 < n; ++i) {
            FixedRect r{};
            block->GetRangeBounds(&r, i, 1);
            out.glyphX.push_back(r.x0);
        }
        // The block drawn on a white bitmap, its frame's top left corner
        // 10 points inside the bitmap's.
        canvas.reset();
        dc.reset();
        bitmap = plat::Bitmap::create(kCanvasWidth, kCanvasHeight, 32);
        dc = plat::DC::onBitmap(bitmap);
        dc->fillRect(plat::Rect{0, 0, kCanvasWidth, kCanvasHeight}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        CanvasContext context;
        context.dc = dc.get();
        canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        FixedRect frame{};
        block->GetBBox(1, &frame);
        FixedMatrix m{};
        MtxSetValues(m, kFixedOne, 0, 0, -kFixedOne, F(10) - frame.x0, frame.y1 + F(10));
        PortSetMatrix(m);
        DrawInfo info;
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        PortPopAll();
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x) {
                const uint32_t p = bitmap.pixel(x, y) & 0xFFFFFF;
                out.pixels.push_back(p);
                out.ink += p != plat::rgb(255, 255, 255);
            }
        return out;
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    OPtr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    fs::path dir;
    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;
};

// The writers' generations: the program's own document, then the older
// native generations the Save As dialog offers.
const char* const kGenerations[] = {"DataTypeIPTC", "DataTypeKVX4", "DataTypeKVX3", "DataTypeInkwright7",
                                    "DataTypeInkwright5"};

struct Case {
    const char* name;
    const char* family;
    double size;
    int16_t style;  // of the first word
    bool kerning;
    std::u16string chars;
    double width, height;  // 0: a click, a block that grows with its text
    int32_t columns;
    bool sizeByPointer = false;  // the size applied to the block the pointer selected
    int tighten = 0;             // Alt+Left presses over the whole text (range kerning)
};

TEST_F(TextSaveRoundTrip, ASavedBlockOpensToTheSameLinesGlyphsAndPixels) {
    const std::u16string story =
        u"AVAST To Wave\rYes, a second paragraph of words that wraps over the lines.\rThe third.";
    const Case cases[] = {
        {"Hello, Sans 36, bold", "Liberation Sans", 36, 1, true, u"Hello Inkwright 2026", 0, 0, 1},
        {"Hello, Serif 24, italic", "Liberation Serif", 24, 2, true, u"Hello Inkwright 2026", 0, 0, 1},
        {"Hello, DejaVu 18, bold italic", "DejaVu Sans", 18, 3, true, u"AVATAR To Yoyo", 0, 0, 1},
        {"DejaVu 12 kerned pairs unkerned", "DejaVu Sans", 12, 1, false, u"AVATAR To Yoyo", 0, 0, 1},
        {"paragraphs and columns, Serif 14", "Liberation Serif", 14, 1, true, story, 300, 60, 2},
        {"paragraphs, Sans 10 unkerned", "Liberation Sans", 10, 2, false, story, 200, 150, 1},
        {"Hello, Sans 36 on the selected block", "Liberation Sans", 36, 1, true, u"Hello Inkwright 2026", 0, 0, 1,
         true},
        {"paragraphs, DejaVu 20 on the selected block", "DejaVu Sans", 20, 2, true, story, 320, 220, 1, true},
        {"Hello, Serif 30 tightened", "Liberation Serif", 30, 1, true, u"Hello Inkwright 2026", 0, 0, 1, false, 6},
        {"paragraphs, Sans 16 tightened unkerned", "Liberation Sans", 16, 3, false, story, 260, 200, 1, false, 4},
    };
    for (const Case& c : cases) {
        for (const char* generation : kGenerations) {
            SCOPED_TRACE(std::string(c.name) + " in " + generation);
            NewDocument();
            TextFormatter* block = MakeBlock(72, 72, c.width, c.height);
            ASSERT_NE(block, nullptr);
            Type(c.chars);
            const auto length = static_cast<int32_t>(c.chars.size());
            ASSERT_EQ(block->GetText()->Characters(), c.chars + u"\r");
            const int32_t word = static_cast<int32_t>(c.chars.find(u' '));
            if (c.sizeByPointer) {
                // Styled while typed, then sized as a whole with the
                // editing ended and the block selected.
                Change(block, 0, word, nullptr, 0, c.style);
                ReleaseOnscreenMgr(view.get());
                block->GetText()->ClearSelection();
                doc->SetSelectionElement(block, true);
                SetFontChange(MNameIntern(c.family), F(c.size), -1, 0);
                ApplyFontFromManager(doc.get(), MNameIntern("Font"));
                ClearFontChange();
            } else {
                Change(block, 0, length, c.family, c.size, 0);
                Change(block, 0, word, nullptr, 0, c.style);
            }
            if (c.tighten > 0) {
                TextPresenter* presenter = Manager()->GetPresenter();
                block->GetText()->SetSelection(0, length);
                presenter->PublishTextAttrs(doc.get());
                for (int i = 0; i < c.tighten; ++i)
                    presenter->HandleKey(TextKeyEvent{doc.get(), kPresenterLeft, kPresenterAlt});
                OPtr<VDict> tightened(block->GetText()->GetRangeTags(0, length));
                EXPECT_NEAR(GetTagFixed(tightened.get(), tag::kRangeKern) / 65536.0, -0.01 * c.tighten, 0.0001);
            }
            if (c.columns > 1) {
                const TagValue columns = TagValue::Int(c.columns);
                block->PutTag(tag::kColumns, &columns);
            }
            if (!c.kerning) {
                TString* text = block->GetText();
                for (int32_t p = 0; p < text->Count(); ++p)
                    if (TextBlok* store = text->ParagraphAt(p)->GetText())
                        for (int32_t i = 0; i < store->Length(); ++i)
                            store->ClearKern(i);
            }
            if (!c.kerning || c.columns > 1)
                block->Recompose(-1, 0);
            ReleaseOnscreenMgr(view.get());
            auto* font = ObjectCast<KVXFont>(GetTagObject(block->GetText()->CharTagsAt(0), tag::kFont));
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->GetSize(), F(c.size));
            EXPECT_EQ(font->GetStyle(), c.style);
            EXPECT_EQ(font->GetFamilyText(), c.family);
            const Shown before = Show(block);
            ASSERT_GT(before.ink, 200);
            // The block shows the lines a fresh composition of its text
            // gives (not those of the text before the change).
            EXPECT_EQ(before.lines, FreshLines(block));
            if (c.columns > 1) {
                const auto second = std::find_if(before.lines.begin(), before.lines.end(),
                                                 [&](const Line& l) { return l.x > before.lines[0].x + F(100); });
                EXPECT_NE(second, before.lines.end()) << "lines in the second column";
            }
            const std::string path = (dir / "round-trip.iw10").string();
            fs::remove(path);
            OPtr<IWFile> file(NewIWFile(path, nullptr));
            doc->GetBinding()->SetFormat(MNameIntern(generation));
            doc->SaveAs(file.get());
            ASSERT_TRUE(fs::exists(path));
            // The file holds the lines as composed (read without a
            // document, as they were stored).
            EXPECT_EQ(StoredLines(path), before.lines);
            OpenDocument(path);
            TextFormatter* read = FirstBlock();
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetText()->Characters(), c.chars + u"\r");
            const Shown after = Show(read);
            EXPECT_EQ(after.lines, before.lines);
            ASSERT_EQ(after.glyphX.size(), before.glyphX.size());
            for (size_t i = 0; i < before.glyphX.size(); ++i)
                EXPECT_EQ(after.glyphX[i], before.glyphX[i]) << "glyph " << i;
            EXPECT_EQ(after.ink, before.ink);
            EXPECT_TRUE(after.pixels == before.pixels) << "the drawn block";
        }
    }
}

// The size and style commands compose the block again when they are done,
// undone and redone, while the text is edited and with the block selected.
TEST_F(TextSaveRoundTrip, AttributeCommandsAndTheirUndoComposeTheBlockAgain) {
    for (const bool editing : {true, false}) {
        SCOPED_TRACE(editing ? "while editing" : "the selected block");
        NewDocument();
        TextFormatter* block = MakeBlock(72, 72, 0, 0);
        ASSERT_NE(block, nullptr);
        Type(u"Hello Inkwright 2026");
        const std::vector<Line> typed = LinesOf(block);
        ASSERT_EQ(typed, FreshLines(block));
        if (!editing) {
            ReleaseOnscreenMgr(view.get());
            block->GetText()->ClearSelection();
            doc->SetSelectionElement(block, true);
            SetFontChange(MNameIntern("Liberation Sans"), F(36), -1, 0);
            ApplyFontFromManager(doc.get(), MNameIntern("Font"));
            ClearFontChange();
        } else {
            Change(block, 0, 20, "Liberation Sans", 36, -1);
            Change(block, 0, 5, nullptr, 0, 1);
        }
        const std::vector<Line> changed = LinesOf(block);
        EXPECT_EQ(changed, FreshLines(block));
        ASSERT_NE(changed, typed);
        EXPECT_GT(changed[0].width, typed[0].width * 2) << "the line grew with the size";
        doc->UndoCommand();
        if (editing)
            doc->UndoCommand();
        EXPECT_EQ(LinesOf(block), FreshLines(block)) << "undone";
        doc->RedoCommand();
        if (editing)
            doc->RedoCommand();
        EXPECT_EQ(LinesOf(block), FreshLines(block)) << "redone";
        EXPECT_EQ(LinesOf(block), changed);
    }
}

// Earlier builds saved the lines a block had before a size or style
// change (the exchange of the text told no block): such a document opens
// with its blocks composed again, drawn as a document saved now draws.
TEST_F(TextSaveRoundTrip, ADocumentSavedWithStaleLinesOpensComposedAgain) {
    const auto make = [&](bool staleLines) {
        NewDocument();
        TextFormatter* block = MakeBlock(72, 72, 0, 0);
        Type(u"Hello Inkwright 2026");
        const ExchangedInPlaceHook hook = GetExchangedInPlaceHook();
        if (staleLines)
            SetExchangedInPlaceHook(nullptr);
        Change(block, 0, 20, "Liberation Sans", 36, -1);
        Change(block, 0, 5, nullptr, 0, 1);
        SetExchangedInPlaceHook(hook);
        ReleaseOnscreenMgr(view.get());
        EXPECT_EQ(LinesOf(block) == FreshLines(block), !staleLines);
        const std::string path = (dir / (staleLines ? "stale.iw10" : "fresh.iw10")).string();
        OPtr<IWFile> file(NewIWFile(path, nullptr));
        doc->SaveAs(file.get());
        return path;
    };
    const std::string stale = make(true);
    const std::string fresh = make(false);
    OpenDocument(fresh);
    const Shown expected = Show(FirstBlock());
    OpenDocument(stale);
    TextFormatter* read = FirstBlock();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(LinesOf(read), FreshLines(read));
    const Shown shown = Show(read);
    EXPECT_EQ(shown.lines, expected.lines);
    EXPECT_EQ(shown.glyphX, expected.glyphX);
    EXPECT_TRUE(shown.pixels == expected.pixels) << "drawn as the document saved now";
    EXPECT_FALSE(doc->IsModified());
    // A document an earlier build of the program saved so ("Hello" bold,
    // Liberation Sans 36, the lines of the 12-point text it was typed in).
    OpenDocument(std::string(IW_TEST_DATA_DIR) + "/text/hello-stale-lines.iw10");
    TextFormatter* saved = FirstBlock();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetText()->Characters(), u"Hello Inkwright 2026\r");
    EXPECT_EQ(LinesOf(saved), FreshLines(saved));
    ASSERT_EQ(LinesOf(saved).size(), 1u);
    EXPECT_GT(LinesOf(saved)[0].width, F(300)) << "the line holds the 36-point text";
}

}  // namespace
}  // namespace iw::text_save_round_trip_test
