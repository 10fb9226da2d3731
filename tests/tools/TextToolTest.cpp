// Typing on the canvas: the editing state's keys, type-ahead and deletion
// runs (checked in the text's characters, the undo stack and the written
// bytes of the text), and the text tool's block making and selecting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/RectList.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/MStream.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/IWMenu.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "fonts/KVXFont.h"
#include "text/content/TextTags.h"
#include "text/lines/Paragraph.h"
#include "platform/app.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/MemoryDocView.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/lines/LineRuns.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextServices.h"
#include "text/content/TextTags.h"
#include "tools/TextTool.h"
#include "tools/CanvasMenu.h"
#include "tools/PointerTool.h"
#include "Win/View/ContextMenus.h"
#include "platform/menu.h"
#include "Core/Command/TextStyleCmd.h"
#include "Core/Command/TextEditCmd.h"
#include "Core/Object/CharSet.h"
#include "Core/Db/Command.h"
#include "Core/Props/PropLst.h"
#include "text/content/TextTagIds.h"
#include "Win/View/TextWndw.h"
#include "Win/View/RulerPresenter.h"
#include "Core/Paint/PSEmitter.h"
#include "support/ExternalTool.h"

namespace iw {
namespace text_tool_test {

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// The bytes a filer writes, kept in memory.
class TypedBytesStream : public MStream {
    IW_OBJECT_CLASS(TypedBytesStream, classid::kMStream)
public:
    std::vector<uint8_t> bytes;
    int32_t position = 0;
    bool open = false;
    bool Read(int32_t* count, void*) override {
        *count = 0;
        return true;
    }
    void Write(int32_t* count, const void* buffer) override {
        const int32_t n = std::max(0, *count);
        if (position + n > int32_t(bytes.size()))
            bytes.resize(size_t(position + n), 0);
        if (n > 0)
            std::memcpy(bytes.data() + position, buffer, size_t(n));
        position += n;
    }
    bool Seek(int32_t to) override {
        position = to;
        return to >= int32_t(bytes.size());
    }
    int32_t GetSize() override { return int32_t(bytes.size()); }
    int32_t GetPosition() override { return position; }
    bool IsOpen() override { return open; }
    void Open(int16_t mode) override {
        open = true;
        position = 0;
        if (mode == kStreamWrite)
            bytes.clear();
    }
    void Close() override { open = false; }
    void Flush() override {}
};

void SetPrefBool(const char* name, bool on) {
    SetPrefByName(name, on ? "Yes" : "No");
}

class TextEditing : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        InstallTextServices();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(MNameIntern(key), nullptr);
        // The modifier keys are read from the application's aide.
        SetCurrentAide(app);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        SetCurrentDocMan(doc.get());
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        DrainKeys();
        ReleaseOnscreenMgr(view.get());
        SetCurrentDocMan(nullptr);
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(MNameIntern(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        FrameworkTest::TearDown();
    }

    // A block of the characters (12-point font) on the layer, edited in
    // place with the caret at caret.
    TextFormatter* Edit(const std::u16string& chars, int32_t caret) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> t(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, t.get(), FixedRect{F(20), F(20), F(300), F(120)});
        }
        doc->InsertElement(block.get(), layer, 0x7FFF);
        block->Recompose(-1, 0);
        // The block is the document's selection while its text is edited.
        doc->SetSelectionElement(block.get(), true);
        t->SetSelection(caret, 0);
        mgr = EnsureTextManager(view.get());
        mgr->BeginEditing(block.get());
        presenter = mgr->GetPresenter();
        text = t.get();
        return block.get();
    }

    void Key(int32_t key, int32_t modifiers = 0) {
        presenter->HandleKey(TextKeyEvent{doc.get(), key, modifiers});
    }
    void Type(const std::u16string& chars) {
        for (char16_t c : chars)
            Key(c);
    }
    std::u16string Chars() const {
        std::u16string all = text->Characters();
        if (!all.empty())
            all.pop_back();  // the final paragraph end
        return all;
    }
    int32_t Steps() const { return doc->GetCommandStack()->GetPosition(); }
    std::pair<int32_t, int32_t> Sel() const {
        int32_t s = 0, n = 0;
        text->GetSelection(&s, &n);
        return {s, n};
    }
    std::vector<uint8_t> Bytes() const {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<TypedBytesStream> stream(new TypedBytesStream());
        // The text in a list with fixed fillers: a container of fewer
        // objects is refused by the writer.
        OPtr<List> holder(NewList());
        holder->Append(text);
        for (int i = 0; i < 10; ++i) {
            OPtr<MString> filler(NewMString("filler"));
            holder->Append(filler.get());
        }
        filer->Write(holder.get(), stream.get());
        return stream->bytes;
    }
    // A key press waiting in the window queue.
    void QueueKey() { plat::post(0, plat::Ev::KeyDown, 0, 65, 1); }
    void DrainKeys() {
        plat::Event e{};
        while (plat::peekEvent(e, 0, plat::Ev::KeyDown, plat::Ev::KeyDown, true)) {
        }
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    Layer* layer = nullptr;
    OnscreenTextMgr* mgr = nullptr;
    TextPresenter* presenter = nullptr;
    TString* text = nullptr;
};

TEST_F(TextEditing, ATypingRunIsOneStepAndUndoRedoRestoreTheWrittenText) {
    Edit(u"", 0);
    const std::vector<uint8_t> before = Bytes();
    const int32_t steps = Steps();
    Type(u"Hello world");
    EXPECT_EQ(Chars(), u"Hello world");
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Sel(), std::make_pair(11, 0)) << "the caret after the typed text";
    const std::vector<uint8_t> typed = Bytes();
    ASSERT_NE(typed, before) << "the written bytes show the typing";
    doc->UndoCommand();
    EXPECT_EQ(Chars(), u"");
    EXPECT_EQ(Bytes(), before);
    doc->RedoCommand();
    EXPECT_EQ(Chars(), u"Hello world");
    EXPECT_EQ(Bytes(), typed);
}

// Typed characters read back from the document's PostScript through
// Ghostscript's text extraction: what the keys typed is what prints.
TEST_F(TextEditing, TypedCharactersReadBackFromTheDocumentsPostScript) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    Edit(u"", 0);
    struct Step {
        std::vector<int32_t> keys;
        const char* printed;  // the words Ghostscript reads, in order
    } steps[] = {
        {{'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "Hello world"},
        {{8, 8, 8, 8, 8, '!'}, "Hello !"},
        {{kPresenterLeft, kPresenterLeft, 'X', 127}, "HelloX!"},
        {{kPresenterEnd, ' ', 'a', 'n', 'd', ' ', 'm', 'o', 'r', 'e'}, "HelloX! and more"},
    };
    for (const Step& step : steps) {
        for (int32_t k : step.keys)
            Key(k);
        presenter->RecomposePending(false);
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        Block* block = doc->AccessBlock();
        ASSERT_NE(block, nullptr);
        MList* layers = block->GetLayerList();
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            if (auto* each = ObjectCast<Layer>(layers->At(i)))
                each->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        block->WritePSLayers(nullptr, emitter.get());
        const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
        const auto words = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", program);
        ASSERT_TRUE(words) << program;
        std::string read = *words;
        // The extraction writes the space glyph as a no-break space.
        for (size_t at = read.find("\xC2\xA0"); at != std::string::npos; at = read.find("\xC2\xA0"))
            read.replace(at, 2, " ");
        while (!read.empty() && (read.back() == '\n' || read.back() == '\r' || read.back() == ' '))
            read.pop_back();
        while (!read.empty() && read.front() == ' ')
            read.erase(read.begin());
        EXPECT_EQ(read, step.printed) << program;
    }
}

// Typed text handed to the writers as glyph runs: every typed character
// comes through, in order and left to right, whatever runs the typing made
// (a space in a run of its own is the gap between two chunks).
TEST_F(TextEditing, TypedTextReachesTheWritersWhole) {
    TextFormatter* block = Edit(u"", 0);
    Type(u"Hello Export");
    presenter->RecomposePending(false);
    struct Collected {
        std::u16string chars;
        std::vector<Fixed> xs;
        static void Add(const LineRunRecord& r, void* user) {
            auto* self = static_cast<Collected*>(user);
            if (!r.characters || r.count <= 0)
                return;
            self->chars.append(r.characters, size_t(r.count));
            self->xs.push_back(r.x);
        }
    } got;
    auto* textBlock = dynamic_cast<TextBlock*>(block);
    ASSERT_NE(textBlock, nullptr);
    textBlock->EnumerateGlyphRuns(&Collected::Add, line_runs::kWriterMode, &got);
    std::u16string letters;
    for (char16_t c : got.chars)
        if (c != u' ')
            letters += c;
    EXPECT_EQ(letters, u"HelloExport");
    EXPECT_TRUE(std::is_sorted(got.xs.begin(), got.xs.end()));
}

// Typed characters of one format make one style run: the paragraph keeps
// no run boundary between neighbours whose formats are equal.
TEST_F(TextEditing, TypedTextKeepsOneRunPerFormat) {
    Edit(u"", 0);
    Type(u"Hello Export");
    presenter->RecomposePending(false);
    TString* text = presenter->GetText();
    ASSERT_NE(text, nullptr);
    auto* paragraph = static_cast<Paragraph*>(text->At(0));
    ASSERT_NE(paragraph, nullptr);
    const auto& runs = paragraph->Runs();
    ASSERT_FALSE(runs.empty());
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_FALSE(SameTags(runs[i - 1].tags.get(), runs[i].tags.get())) << "runs " << i - 1 << " and " << i;
    // Everything after the first character was typed with one set.
    EXPECT_LE(runs.size(), 2u);
    if (runs.size() == 2) {
        EXPECT_EQ(runs[1].start, 1);
    }
}

// The drag feedback's rectangles: the old range's go to be drawn afresh
// where the two meet, the new range alone only gains its highlight.
TEST_F(TextEditing, RangeRectanglesSplitIntoChangedAndKept) {
    Edit(u"first line of text\rsecond line of text\rthird line", 0);
    presenter->RecomposePending(false);
    struct Row {
        const char* name;
        int32_t os, on, ns, nn;
        int32_t changed, kept;
    } rows[] = {
        // A caret has its own rectangle, apart from a range after it.
        {"from a caret", 0, 0, 2, 5, 1, 1},
        {"grown on one line", 2, 3, 2, 6, 2, 0},
        // One rectangle is listed once.
        {"backward drag, same range", 7, -5, 2, 5, 1, 0},
        {"another line", 2, 3, 40, 4, 1, 1},
        {"to a caret", 2, 3, 0, 0, 1, 1},
        {"a range past the text", 200, 5, 2, 5, 0, 1},
    };
    for (const Row& row : rows) {
        OPtr<RectList> changed(NewRectList());
        OPtr<RectList> kept(NewRectList());
        presenter->SplitRangeRects(changed.get(), kept.get(), row.os, row.on, row.ns, row.nn);
        EXPECT_EQ(changed->GetCount(), row.changed) << row.name;
        EXPECT_EQ(kept->GetCount(), row.kept) << row.name;
    }
    // Without lists nothing is sorted and nothing breaks.
    presenter->SplitRangeRects(nullptr, nullptr, 0, 5, 1, 2);
}

// Typed keys as stored characters: outside a right-to-left font the keys
// stand, except the upper control codes an 8-bit layout sends for the ANSI
// specials; symbol-range brackets face the other way when mirrored.
TEST_F(TextEditing, TypedKeysBecomeTheStoredCharacters) {
    Edit(u"", 0);
    const struct {
        char16_t key, stored;
    } keys[] = {{u'a', u'a'}, {u' ', u' '}, {0x00E9, 0x00E9}, {0x20AC, 0x20AC}, {0x4E2D, 0x4E2D},
                {0x80, 0x20AC}, {0x91, 0x2018}, {0x97, 0x2014}, {0xA0, 0xA0}};
    for (const auto& k : keys)
        EXPECT_EQ(int(TypedCharacter(doc.get(), k.key)), int(k.stored)) << int(k.key);
    const char16_t pairs[][2] = {{0xF128, 0xF129}, {0xF13C, 0xF13E}, {0xF17B, 0xF17D}};
    for (const auto& p : pairs) {
        EXPECT_EQ(MirroredSymbolBracket(p[0]), p[1]);
        EXPECT_EQ(MirroredSymbolBracket(p[1]), p[0]);
    }
    EXPECT_EQ(MirroredSymbolBracket(u'('), u'(') << "only the symbol range";
    // Typed through the keys, the ANSI special arrives as its character.
    Key(0x93);
    Key(u'x');
    Key(0x94);
    EXPECT_EQ(Chars(), u"\u201Cx\u201D");
    // The right-to-left edition without a Hebrew or Arabic layout: typing
    // goes to the caret, which follows it; Delete in a left-to-right
    // paragraph takes the character after the caret.
    SetRightToLeftEdition(true);
    Edit(u"xy", 1);
    Type(u"12");
    EXPECT_EQ(Chars(), u"x12y");
    EXPECT_EQ(Sel(), std::make_pair(3, 0));
    Key(127);
    EXPECT_EQ(Chars(), u"x12");
    SetRightToLeftEdition(false);
}

// The ruler follows the selection: a range over paragraphs of different
// indents shows them mixed, a caret back in one paragraph shows its own.
TEST_F(TextEditing, TheRulerFollowsTheParagraphsOfTheSelection) {
    SetPrefBool("TextRulersVisible", true);
    Edit(u"first\rsecond", 0);
    const TagValue indent = TagValue::Int(F(36));
    text->PutParaTag(tag::kLeftIndent, &indent, 6, 0);
    RulerPresenter* ruler = mgr->GetRuler();
    ASSERT_NE(ruler, nullptr);
    ruler->Update(presenter->GetBlocks()->At(0) ? ObjectCast<Element>(presenter->GetBlocks()->At(0)) : nullptr);
    EXPECT_FALSE(ruler->IsMixed());
    struct Row {
        int32_t key, modifiers;
        bool mixed;
    } rows[] = {
        {kPresenterRight, kPresenterShift, false},  // within the first
        {kPresenterDown, kPresenterShift, false},   // to the start of the second
        {kPresenterRight, kPresenterShift, true},   // into the second
        {kPresenterRight, 0, false},                // a caret in the second
        {kPresenterUp, kPresenterShift, true},      // back over both
        {kPresenterUp, 0, false},
    };
    for (const Row& row : rows) {
        Key(row.key, row.modifiers);
        EXPECT_EQ(ruler->IsMixed(), row.mixed) << "key " << row.key << " at " << Sel().first << "+" << Sel().second;
    }
}

// The commands on a styled text: an insertion at a caret removes nothing
// and its undo takes exactly the inserted characters away; a deletion's
// redo deletes the same range again.
TEST_F(TextEditing, InsertionAtACaretRemovesNothingAndRedoDeletesTheSameRange) {
    Edit(u"Hello world", 5);
    OPtr<TString> inserted(NewTStringFromWide(nullptr, u",", 1));
    OPtr<TextEditCmd> insert(TextEditCmd::Create(doc.get(), GetCommandName(42), text, inserted.get()));
    EXPECT_EQ(insert->RemovedLength(), 0) << "an empty selection records no removed text";
    doc->DoCommand(insert.get());
    EXPECT_EQ(Chars(), u"Hello, world");
    doc->UndoCommand();
    EXPECT_EQ(Chars(), u"Hello world");
    text->SetSelection(2, 3);
    OPtr<Command> erase(NewDeleteCmd(doc.get(), GetCommandName(42), text));
    ASSERT_NE(erase.get(), nullptr);
    doc->DoCommand(erase.get());
    EXPECT_EQ(Chars(), u"He world");
    doc->UndoCommand();
    EXPECT_EQ(Chars(), u"Hello world");
    text->SetSelection(0, 0);  // the selection moved meanwhile
    doc->RedoCommand();
    EXPECT_EQ(Chars(), u"He world") << "redo deletes the range the deletion took";
}

// With keys queued: Down waits for the queue, Up, Left and Right act; with
// characters buffered every arrow, Home and End leave the caret.
TEST_F(TextEditing, QueuedKeysHoldDownAndBufferedCharactersHoldEveryMove) {
    Edit(u"first line\rsecond line\rthird", 15);
    QueueKey();
    ASSERT_TRUE(KeyPressWaiting());
    const struct {
        int32_t key;
        bool moves;
    } keys[] = {{kPresenterDown, false}, {kPresenterUp, true}, {kPresenterLeft, true}, {kPresenterRight, true}};
    for (const auto& k : keys) {
        text->SetSelection(15, 0);
        presenter->SetAnchor(15, 15);
        Key(k.key);
        EXPECT_EQ(Sel().first != 15, k.moves) << "key " << k.key;
    }
    text->SetSelection(15, 0);
    Type(u"ab");
    ASSERT_EQ(presenter->TypeAheadCount(), 2);
    for (int32_t key : {kPresenterUp, kPresenterDown, kPresenterLeft, kPresenterRight, kPresenterHome, kPresenterEnd}) {
        Key(key);
        EXPECT_EQ(Sel(), std::make_pair(15, 0)) << "key " << key << " with characters buffered";
    }
    DrainKeys();
    Key(0);
    EXPECT_EQ(Chars(), u"first line\rseco" u"ab" u"nd line\rthird");
}

// In vertical text a Return typed inside a horizontal group separates lines
// instead of paragraphs.
TEST_F(TextEditing, ReturnInAHorizontalGroupOfVerticalTextIsALineSeparator) {
    SetEditionCode(1);
    TextFormatter* block = Edit(u"ab", 2);
    PutTagInt(block, tag::kVertical, 1);
    OPtr<VDict> cur(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(cur.get(), tag::kFont, font.get());
    PutTagInt(cur.get(), tag::kCjkGroupMode, 2);
    doc->SetValue("TextAttrsCur", cur.get());
    Key(13);
    EXPECT_EQ(Chars(), u"ab\u2028");
    PutTagInt(cur.get(), tag::kCjkGroupMode, 0);
    Key(13);
    EXPECT_EQ(Chars(), u"ab\u2028\r") << "outside a group a Return ends the paragraph";
    SetEditionCode(0);
}

// A caret near the visible edge scrolls it into view: 47 pixels of margin
// with floating rulers shown, 5 with them hidden.
TEST_F(TextEditing, ACaretNearTheEdgeScrollsWithTheRulerMargin) {
    TextFormatter* block = Edit(u"Hello world", 0);
    FixedRect visible{};
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    const Fixed pixel = view->GetPixelSize();
    FixedRect caret{};
    block->GetRangeBounds(&caret, 5, 0);
    struct Row {
        bool floating, shown;
        int32_t pixelsInside;  // of the caret from the visible right edge
        bool scrolls;
    } rows[] = {
        {true, true, 30, true},   // within 47 pixels
        {true, true, 60, false},
        {true, false, 30, false},  // 5 pixels without the ruler
        {true, false, 3, true},
        {false, true, 30, false},  // no margin without floating rulers
    };
    for (const Row& row : rows) {
        SetPrefBool("FloatTextRulers", row.floating);
        SetPrefBool("TextRulersVisible", row.shown);
        // The view placed so that the caret stands the given pixels inside
        // its right edge, well inside the other edges.
        FixedRect v{};
        view->GetVisibleDocRect(&v);
        const Fixed wantRight = caret.x0 + row.pixelsInside * pixel;
        const Fixed wantMiddleY = (caret.y0 + caret.y1) / 2;
        view->ScrollBy(-(wantRight - v.x1), -(wantMiddleY - (v.y0 + v.y1) / 2));
        view->GetVisibleDocRect(&v);
        ASSERT_NEAR(v.x1, wantRight, 2 * pixel) << row.pixelsInside;
        text->SetSelection(5, 0);
        const bool scrolled = presenter->ScrollSelectionIntoView();
        FixedRect after{};
        view->GetVisibleDocRect(&after);
        EXPECT_EQ(scrolled, row.scrolls) << row.floating << row.shown << " " << row.pixelsInside;
        EXPECT_EQ(after.x1 != v.x1, row.scrolls);
    }
    SetPrefBool("FloatTextRulers", true);
    SetPrefBool("TextRulersVisible", true);
}

// Deletion runs: which keys fold into one undo step, and what undo gives.
TEST_F(TextEditing, DeletionRunsMergeAsTheKeysSay) {
    struct Row {
        const char* name;
        std::u16string start;
        int32_t caret;
        std::vector<int32_t> keys;  // characters, 8, 127, kPresenterLeft
        std::u16string after;
        int32_t steps;
        std::u16string afterOneUndo;
    } rows[] = {
        {"type abc then two backspaces", u"", 0, {'a', 'b', 'c', 8, 8}, u"a", 1, u""},
        {"type, move, type", u"", 0, {'a', 'b', 'c', kPresenterLeft, 'd'}, u"abdc", 2, u"abc"},
        {"backspace over three", u"xyz", 3, {8, 8, 8}, u"", 1, u"xyz"},
        {"delete three times", u"xyz", 0, {127, 127, 127}, u"", 3, u"z"},
        {"backspace at a paragraph start", u"ab\rcd", 3, {'q', kPresenterLeft, 8}, u"abqcd", 2, u"ab\rqcd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Edit(row.start, row.caret);
        const int32_t steps = Steps();
        for (int32_t k : row.keys)
            Key(k);
        EXPECT_EQ(Chars(), row.after);
        EXPECT_EQ(Steps() - steps, row.steps);
        doc->UndoCommand();
        EXPECT_EQ(Chars(), row.afterOneUndo);
        ReleaseOnscreenMgr(view.get());
    }
}

TEST_F(TextEditing, EditsAtTheEndsAndShiftArrowsShrinkFromTheOtherEnd) {
    Edit(u"Hello world", 0);
    const int32_t steps = Steps();
    Key(8);
    text->SetSelection(11, 0);
    Key(127);
    EXPECT_EQ(Steps(), steps) << "Backspace at 0 and Delete at the end make no command";
    EXPECT_EQ(Chars(), u"Hello world");
    text->SetSelection(5, 0);
    Key(kPresenterLeft, kPresenterShift);
    Key(kPresenterLeft, kPresenterShift);
    EXPECT_EQ(Sel(), std::make_pair(3, 2));
    Key(kPresenterRight, kPresenterShift);
    EXPECT_EQ(Sel(), std::make_pair(4, 1)) << "Shift+Right after Shift+Left shrinks from the start";
    Key(kPresenterRight);
    text->SetSelection(5, 0);
    Key(kPresenterRight);  // a plain move resets the anchor to the caret
    text->SetSelection(5, 0);
    presenter->SetAnchor(5, 5);
    Key(kPresenterRight, kPresenterShift);
    Key(kPresenterRight, kPresenterShift);
    EXPECT_EQ(Sel(), std::make_pair(5, 2));
    Key(kPresenterLeft, kPresenterShift);
    EXPECT_EQ(Sel(), std::make_pair(5, 1)) << "Shift+Left after Shift+Right shrinks from the end";
}

TEST_F(TextEditing, QueuedKeysBufferTypingAndThrottleDeletions) {
    Edit(u"0123456789abcdef", 16);
    QueueKey();
    ASSERT_TRUE(KeyPressWaiting());
    const int32_t steps = Steps();
    Type(u"xy");
    EXPECT_EQ(presenter->TypeAheadCount(), 2) << "characters wait while keys are queued";
    Key(kPresenterDown);
    Key(kPresenterLeft);
    EXPECT_EQ(Sel(), std::make_pair(16, 0)) << "arrows do not move while characters are buffered";
    Key(8);
    EXPECT_EQ(presenter->TypeAheadCount(), 1) << "Backspace drops the last buffered character";
    EXPECT_EQ(Steps(), steps);
    Key(0);
    EXPECT_EQ(Chars(), u"0123456789abcdefx");
    // Nine queued Backspaces: eight delete, the ninth is dropped.
    const std::u16string full = Chars();
    for (int i = 0; i < 9; ++i)
        Key(8);
    EXPECT_EQ(Chars(), full.substr(0, full.size() - 8));
    // With the buffer empty Down does nothing while a key waits; Up acts.
    text->SetSelection(3, 0);
    Key(kPresenterDown);
    EXPECT_EQ(Sel(), std::make_pair(3, 0));
    DrainKeys();
}

TEST_F(TextEditing, ALineBreakTypedIntoAFullBufferIsNotLost) {
    Edit(u"", 0);
    QueueKey();
    const std::u16string fifteen = u"abcdefghijklmno";
    Type(fifteen);
    EXPECT_EQ(presenter->TypeAheadCount(), 15);
    presenter->TypeChar(doc.get(), 11);
    DrainKeys();
    presenter->FlushTyping(doc.get(), true);
    const std::u16string chars = Chars();
    ASSERT_GE(chars.size(), 16u);
    EXPECT_EQ(chars.substr(0, 16), fifteen + u"\x0b");
    EXPECT_LE(presenter->TypeAheadCount(), kTypeAheadSize);
}

TEST_F(TextEditing, StraightQuotesTurnTypographicUnlessCtrlIsHeld) {
    SetPrefBool("DoSmartQuotes", true);
    Edit(u"", 0);
    Key('"');
    Key('a');
    ASSERT_EQ(Chars().size(), 2u);
    EXPECT_NE(Chars()[0], u'"') << "converted without Ctrl";
    Key('"', kPresenterCtrl);
    EXPECT_EQ(Chars().back(), u'"') << "never converted with Ctrl";
    SetPrefBool("DoSmartQuotes", false);
}

// Styles: Return's next style, and removing a style.
class TextStyles : public TextEditing {
protected:
    StylePropLst* root = nullptr;
    StylePropLst* head = nullptr;
    StylePropLst* body = nullptr;
    StylePropLst* Style(const char* name, const char* next, StylePropLst* parent) {
        OPtr<StylePropLst> style(NewStylePropLst(MNameIntern(name)));
        OPtr<VDict> set(NewTagSet());
        PutTagObject(set.get(), tag::kStyleName, MNameIntern(name));
        if (next)
            PutTagObject(set.get(), tag::kNextStyle, MNameIntern(next));
        style->Put(MNameIntern("TextStyle"), set.get());
        if (parent) {
            style->SetParent(parent);
            style->AttachToParent(0);
        }
        MList* list = doc->AccessBlock()->GetStyleList();
        doc->AddToBlockList(list, style.get(), static_cast<int16_t>(list->Count()));
        return style.get();
    }
    void SetUp() override {
        TextEditing::SetUp();
        root = doc->AccessBlock()->GetRootTextStyle();
        ASSERT_NE(root, nullptr);
        body = Style("Body", nullptr, root);
        head = Style("Head", "Body", root);
    }
    // A block whose one paragraph uses the style.
    TextFormatter* EditStyled(const std::u16string& chars, int32_t caret, StylePropLst* style) {
        TextFormatter* block = Edit(chars, caret);
        TagValue name;
        name.SetObject(NameOf(style));
        text->PutParaTag(tag::kStyleName, &name, 0, text->PositionCount());
        return block;
    }
    // The name texts use: the style set's 801, else the style's own name.
    static Object* NameOf(PropLst* style) {
        auto* set = ObjectCast<VDict>(style->Get(MNameIntern("TextStyle")));
        Object* name = set ? GetTagObject(set, tag::kStyleName) : nullptr;
        return name ? name : static_cast<StylePropLst*>(style)->GetName();
    }
    Object* StyleAt(int32_t p) const { return GetTagObject(text->ParaTagsAt(p), tag::kStyleName); }
};

TEST_F(TextStyles, ReturnAtAParagraphEndGivesTheNextStyleAndInTheMiddleNot) {
    EditStyled(u"Title", 5, head);
    ASSERT_EQ(StyleAt(0), NameOf(head));
    Key(13);
    Key('x');
    EXPECT_EQ(Chars(), u"Title\rx");
    EXPECT_EQ(StyleAt(0), NameOf(head));
    EXPECT_EQ(StyleAt(6), NameOf(body)) << "the new paragraph takes the next style";
    ReleaseOnscreenMgr(view.get());
    EditStyled(u"Title", 2, head);
    Key(13);
    EXPECT_EQ(Chars(), u"Ti\rtle");
    EXPECT_EQ(StyleAt(3), NameOf(head)) << "in the middle the paragraph keeps its style";
}

TEST_F(TextStyles, RemovingAStyleGivesItsUsersTheParentAndUndoPutsItBack) {
    EditStyled(u"text", 0, body);
    MList* list = doc->AccessBlock()->GetStyleList();
    const int32_t index = list->IndexOf(body);
    ASSERT_GE(index, 0);
    OPtr<TextStyleCmd> command(TextStyleCmd::Create(doc.get(), GetCommandName(42), body, nullptr, list));
    // The command is a style command of its own kind built on the
    // association command, not a plain association command.
    EXPECT_EQ(command->GetClassId(), classid::kTextStyleCmd);
    EXPECT_STREQ(command->GetClassName(), "TextStyleCmd");
    EXPECT_TRUE(command->IsKindOf(classid::kAssocCmd));
    EXPECT_TRUE(command->IsKindOf(classid::kCommand));
    EXPECT_FALSE(command->IsClass(classid::kAssocCmd));
    doc->DoCommand(command.get());
    EXPECT_EQ(list->IndexOf(body), -1);
    EXPECT_EQ(StyleAt(0), NameOf(root)) << "the users take the parent style";
    auto nextOf = [](PropLst* style) {
        return GetTagObject(ObjectCast<VDict>(style->Get(MNameIntern("TextStyle"))), tag::kNextStyle);
    };
    EXPECT_EQ(nextOf(head), NameOf(root)) << "a next style naming it names the parent";
    doc->UndoCommand();
    EXPECT_EQ(list->IndexOf(body), index) << "undo puts the style back in its place";
    EXPECT_EQ(StyleAt(0), NameOf(body));
    EXPECT_EQ(nextOf(head), NameOf(body));
}

TEST(TextEditingKerning, RangeKerningIsRoundedToFourDecimals) {
    EXPECT_EQ(RoundKerning(-655), -655);
    EXPECT_EQ(RoundKerning(-655 + 655), 0);
    EXPECT_NEAR(RoundKerning(F(0.12346)) / 65536.0, 0.1235, 1 / 65536.0);
    EXPECT_NEAR(RoundKerning(F(-0.12346)) / 65536.0, -0.1235, 1 / 65536.0);
    EXPECT_NEAR(RoundKerning(F(0.12344)) / 65536.0, 0.1234, 1 / 65536.0);
}

// --- The text tool

class TextToolTracks : public TextEditing {
protected:
    TextTool* tool = nullptr;
    void SetUp() override {
        TextEditing::SetUp();
        tool = GetTextTool();
    }
    // A press at a, motion to b, release; click count n.
    void Track(FixedPoint a, FixedPoint b, int32_t clicks = 1) {
        Tool* t = tool->TrackBegin(a.x, a.y, doc.get(), clicks, view.get());
        if (t) {
            t->TrackMove(b.x, b.y, doc.get());
            t->TrackEnd(doc.get(), view.get());
        }
    }
    TextFormatter* Created() const { return ObjectCast<TextFormatter>(tool->GetCreatedBlock()); }
};

TEST_F(TextToolTracks, AClickOrDragOnEmptyCanvasMakesABlock) {
    const Fixed pick = tool->PickTolerance() ? tool->PickTolerance() : F(3);
    (void)pick;
    struct Row {
        const char* name;
        double x0, y0, x1, y1;
        bool autoExpand;
        double width, height;
    } rows[] = {
        {"click", 100, 400, 101, 401, false, 216, 144},
        {"drag", 100, 400, 300, 200, false, 200, 200},
        {"narrow drag", 100, 400, 110, 200, false, 216, 200},
        {"low drag", 100, 400, 300, 395, false, 200, 144},
        {"drag with auto-expand", 100, 400, 300, 200, true, 200, 200},
    };
    double shift = 0;  // each block away from the ones made before
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetPrefBool("AutoExpandDefaultContainers", row.autoExpand);
        shift += 1000;
        Track({F(row.x0 + shift), F(row.y0)}, {F(row.x1 + shift), F(row.y1)});
        TextFormatter* block = Created();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetParent() != nullptr, true);
        EXPECT_NEAR(GetTagFixed(block, tag::kRowWidth) / 65536.0, row.width, 0.01);
        EXPECT_NEAR(GetTagFixed(block, tag::kColumnHeight) / 65536.0, row.height, 0.01);
        EXPECT_EQ(GetTagInt(block, tag::kAutoExpand), 0);
        ReleaseOnscreenMgr(view.get());
    }
    SetPrefBool("AutoExpandDefaultContainers", true);
    Track({F(100), F(1400)}, {F(100), F(1400)});
    TextFormatter* grown = Created();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(GetTagInt(grown, tag::kAutoExpand), 3) << "a click asks for a block that grows with its text";
    EXPECT_LT(GetTagFixed(grown, tag::kRowWidth), F(0.01));
    // The document names no default font: the text takes the program's
    // 12-point default, and the first baseline hangs from the click by it.
    EXPECT_NEAR(GetTagFixed(grown, tag::kOriginY) / 65536.0, 1400 + 0.8 * 12, 0.01);
    SetPrefBool("AutoExpandDefaultContainers", false);
}

TEST_F(TextToolTracks, ClicksInTextPlaceTheCaretAndSelectWordsAndParagraphs) {
    TextFormatter* block = Edit(u"Hello world\rsecond", 0);
    text->ClearSelection();
    ReleaseOnscreenMgr(view.get());
    FixedRect r{};
    block->GetRangeBounds(&r, 1, 1);
    const FixedPoint inHello{r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2};
    Track(inHello, inHello, 2);
    EXPECT_EQ(Sel(), std::make_pair(0, 5)) << "a double click selects the word";
    EXPECT_EQ(tool->GetCreatedBlock(), nullptr);
    Track(inHello, inHello, 3);
    EXPECT_EQ(Sel(), std::make_pair(0, 12)) << "a triple click selects the paragraph with its end";
    Track(inHello, inHello, 1);
    EXPECT_EQ(Sel(), std::make_pair(1, 0));
    // A drag after a double click extends by whole words.
    block->GetRangeBounds(&r, 8, 1);
    const FixedPoint inWorld{r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2};
    Track(inHello, inWorld, 2);
    EXPECT_EQ(Sel(), std::make_pair(0, 11)) << "from the start of Hello to the end of world";
    // A plain drag in the text being edited selects the characters passed.
    text->SetSelection(11, 0);
    Track(inHello, inWorld, 1);
    EXPECT_EQ(Sel(), std::make_pair(1, 7)) << "from the press to the character under the release";
}

// A double click in another block while one is edited moves the whole
// editing state there: its text, its chain and the selection drawn.
TEST_F(TextToolTracks, ADoubleClickInAnotherBlockEditsThatBlock) {
    TextFormatter* first = Edit(u"Hello !", 7);
    ReleaseOnscreenMgr(view.get());
    // A second block made with the tool and typed into.
    Track({F(100), F(600)}, {F(400), F(500)});
    TextFormatter* second = Created();
    ASSERT_NE(second, nullptr);
    presenter = EnsureTextManager(view.get())->GetPresenter();
    ASSERT_EQ(presenter->GetText(), second->GetText());
    for (char16_t c : std::u16string(u"Frame text"))
        presenter->HandleKey(TextKeyEvent{doc.get(), c, 0});
    ASSERT_EQ(second->GetText()->Characters(), std::u16string(u"Frame text\r"));
    FixedRect r{};
    first->GetRangeBounds(&r, 1, 1);
    const FixedPoint inHello{r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2};
    // The first click of the double click, then the second.
    Track(inHello, inHello, 1);
    Track(inHello, inHello, 2);
    presenter = EnsureTextManager(view.get())->GetPresenter();
    EXPECT_EQ(presenter->GetText(), first->GetText());
    ASSERT_NE(presenter->GetBlocks(), nullptr);
    ASSERT_EQ(presenter->GetBlocks()->Count(), 1);
    EXPECT_EQ(presenter->GetBlocks()->At(0), first);
    int32_t s = -1, n = -1;
    EXPECT_TRUE(first->GetText()->GetSelection(&s, &n));
    EXPECT_EQ(std::make_pair(s, n), std::make_pair(0, 5));
    EXPECT_FALSE(second->GetText()->GetSelection(&s, &n)) << "the block left keeps no selection";
    // A drag in the block left selects there again.
    FixedRect a{}, b{};
    second->GetRangeBounds(&a, 0, 1);
    second->GetRangeBounds(&b, 6, 1);
    Track({a.x0 + 1, a.y0 / 2 + a.y1 / 2}, {b.x0 / 2 + b.x1 / 2, b.y0 / 2 + b.y1 / 2}, 1);
    presenter = EnsureTextManager(view.get())->GetPresenter();
    EXPECT_EQ(presenter->GetText(), second->GetText());
    ASSERT_TRUE(second->GetText()->GetSelection(&s, &n));
    EXPECT_EQ(s, 0);
    EXPECT_GE(n, 6);
    EXPECT_LE(n, 7);
    EXPECT_FALSE(first->GetText()->GetSelection(&s, &n));
}

TEST_F(TextToolTracks, ShiftClicksKeepTheFarEndAndLockedTextMakesANewBlock) {
    TextFormatter* block = Edit(u"abcdefghij klmnopqrst", 0);
    ReleaseOnscreenMgr(view.get());
    auto pointAt = [&](int32_t p) {
        FixedRect r{};
        block->GetRangeBounds(&r, p, 1);
        return FixedPoint{r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2};
    };
    auto shiftTrack = [&](FixedPoint at) {
        Tool* t = tool->TrackBegin(at.x, at.y, doc.get(), 1, view.get());
        ASSERT_NE(t, nullptr);
        t->TrackEnd(doc.get(), view.get());
    };
    // The selection (4, 10); the anchor end stays where the click is not.
    struct Row {
        int32_t click;
        std::pair<int32_t, int32_t> expected;
    } rows[] = {{6, {6, 8}}, {12, {4, 8}}};
    for (const Row& row : rows) {
        text->SetSelection(4, 10);
        presenter = nullptr;
        app->keyWord = kModShift;
        shiftTrack(pointAt(row.click));
        app->keyWord = 0;
        EXPECT_EQ(Sel(), row.expected) << "click at " << row.click;
    }
    // A locked block with "SuperLocked" takes no caret: a new block is made.
    text->SetSelection(0, 0);
    block->SetLocked(true);
    SetPrefBool("SuperLocked", true);
    Track(pointAt(3), pointAt(3));
    EXPECT_NE(tool->GetCreatedBlock(), nullptr);
    EXPECT_NE(tool->GetCreatedBlock(), block);
    SetPrefBool("SuperLocked", false);
}

// The panels the application shows, as the text window test sees them.
struct ShownPanels {
    std::vector<int32_t> ids;
    OPtr<TextWndw> window;
};
ShownPanels& Shown() {
    static ShownPanels shown;
    return shown;
}
VeltoPanel* ShowPanelForTest(int32_t id, bool, bool, bool) {
    Shown().ids.push_back(id);
    if (id != kTextEditorPanel)
        return nullptr;
    if (!Shown().window)
        Shown().window = NewTextWndw();
    return Shown().window.get();
}

// Alt inverts "TextEditorDialog": a click in text without a selection, or
// a new block, goes to the text window (panel 416) instead of the canvas.
TEST_F(TextToolTracks, AltClickOpensTheTextInTheTextWindow) {
    InstallTextWindowOpener();
    AppObjectHooks hooks;
    hooks.showPanel = &ShowPanelForTest;
    SetAppObjectHooks(hooks);
    TextFormatter* block = Edit(u"Hello world", 0);
    text->ClearSelection();
    ReleaseOnscreenMgr(view.get());
    FixedRect r{};
    block->GetRangeBounds(&r, 7, 1);
    const FixedPoint inWorld{r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2};
    struct Row {
        const char* name;
        bool pref;
        uint16_t keys;
        bool window;
    } rows[] = {
        {"plain click", false, 0, false},
        {"Alt click", false, kModAlt, true},
        {"preference on", true, 0, true},
        {"preference on, Alt", true, kModAlt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shown().ids.clear();
        if (Shown().window && Shown().window->IsOpen())
            Shown().window->Close(false);
        text->ClearSelection();
        SetPrefBool("TextEditorDialog", row.pref);
        app->keyWord = row.keys;
        Tool* t = tool->TrackBegin(inWorld.x, inWorld.y, doc.get(), 1, view.get());
        app->keyWord = 0;
        if (t) {
            t->TrackMove(inWorld.x, inWorld.y, doc.get());
            t->TrackEnd(doc.get(), view.get());
        }
        EXPECT_EQ(t == nullptr, row.window) << "tracking ends at the press when the window opens";
        EXPECT_EQ(Shown().ids, row.window ? std::vector<int32_t>{kTextEditorPanel} : std::vector<int32_t>{});
        ASSERT_EQ(Shown().window && Shown().window->IsOpen(), row.window);
        if (row.window) {
            TString* copy = Shown().window->GetCurrentText();
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(copy->Characters() == std::u16string(u"Hello world\r"));
            int32_t s = -1, n = -1;
            Shown().window->GetSelection(&s, &n);
            EXPECT_EQ(n, 0);
            EXPECT_GE(s, 7) << "the caret at the character clicked";
            EXPECT_LE(s, 8);
            Shown().window->Close(false);
        }
        ReleaseOnscreenMgr(view.get());
    }
    // A new block made with Alt goes to the window too, empty.
    Shown().ids.clear();
    SetPrefBool("TextEditorDialog", false);
    app->keyWord = kModAlt;
    Tool* t = tool->TrackBegin(F(2000), F(400), doc.get(), 1, view.get());
    app->keyWord = kModAlt;
    ASSERT_NE(t, nullptr);
    t->TrackEnd(doc.get(), view.get());
    app->keyWord = 0;
    ASSERT_NE(tool->GetCreatedBlock(), nullptr);
    EXPECT_EQ(Shown().ids, std::vector<int32_t>{kTextEditorPanel});
    ASSERT_TRUE(Shown().window && Shown().window->IsOpen());
    EXPECT_EQ(Shown().window->GetCurrentText()->Characters(), std::u16string(u"\r"));
    Shown().window->Close(false);
    Shown().window = OPtr<TextWndw>();
    SetAppObjectHooks(AppObjectHooks{});
    SetTextWindowOpener(nullptr);
}

TEST_F(TextEditing, UndoOfSmartQuotedTypingPutsStraightQuotesBackAndRedoConvertsAgain) {
    SetPrefBool("DoSmartQuotes", true);
    Edit(u"say \"hi\"", 8);
    text->SetSelection(4, 4);  // the quoted word with its straight quotes
    const std::u16string before = Chars();
    Key('\'');
    ASSERT_EQ(Chars().size(), 5u);
    const char16_t typed = Chars()[4];
    EXPECT_NE(typed, u'\'') << "the typed quote is converted";
    doc->UndoCommand();
    EXPECT_EQ(Chars(), before) << "the replaced straight quotes come back unchanged";
    doc->RedoCommand();
    EXPECT_EQ(Chars()[4], typed) << "redo converts the typed quote again";
    SetPrefBool("DoSmartQuotes", false);
}

TEST_F(TextEditing, AltArrowsNudgeTheRangeKerningAndIdleTicksBlinkTheCaret) {
    Edit(u"Hello world", 0);
    text->SetSelection(0, 5);
    presenter->PublishTextAttrs(doc.get());
    const int32_t steps = Steps();
    Key(kPresenterLeft, kPresenterAlt);
    OPtr<VDict> nudged(text->GetRangeTags(0, 5));
    EXPECT_NEAR(GetTagFixed(nudged.get(), tag::kRangeKern) / 65536.0, -0.01, 0.0001);
    Key(kPresenterRight, kPresenterAlt);
    OPtr<VDict> back(text->GetRangeTags(0, 5));
    EXPECT_EQ(GetTagFixed(back.get(), tag::kRangeKern), 0) << "back to exactly nothing, rounded to four decimals";
    EXPECT_EQ(Steps(), steps + 2) << "each nudge is an undo step";
    EXPECT_EQ(Sel(), std::make_pair(0, 5)) << "a nudge keeps the selection";
    // The caret blinks on idle ticks.
    text->SetSelection(3, 0);
    // The view draws what waits between two ticks.
    auto drawn = [&] { mgr->GetDirtyRects()->Subtract(FixedRect{-F(30000), -F(30000), F(30000), F(30000)}, false); };
    drawn();
    ASSERT_EQ(mgr->GetDirtyRects()->GetCount(), 0) << "nothing waits to be redrawn";
    const bool hidden = presenter->IsCaretHidden();
    presenter->Idle();
    EXPECT_NE(presenter->IsCaretHidden(), hidden);
    EXPECT_GT(mgr->GetDirtyRects()->GetCount(), 0) << "the caret's place is redrawn";
    presenter->Idle();
    EXPECT_NE(presenter->IsCaretHidden(), hidden) << "no blink while a redraw waits";
    drawn();
    presenter->Idle();
    EXPECT_EQ(presenter->IsCaretHidden(), hidden);
}

// --- The canvas right-click

namespace {
int gTracked = 0;
plat::Point gTrackedAt{};
uint32_t RecordCanvasMenu(plat::MenuId, uint32_t, plat::Point screen, plat::WindowId) {
    ++gTracked;
    gTrackedAt = screen;
    return 0;
}
}  // namespace

TEST_F(TextEditing, TheRightButtonIsTheMagnifierOrOpensTheCanvasMenuAtTheCursor) {
    SetContextMenuTracker(&RecordCanvasMenu);
    LoadContextMenus();
    gTracked = 0;
    SetPrefBool("WindowsRBIsMag", true);
    {
        CanvasMenu menu;
        menu.Init(GetSelectToolInstance());
        EXPECT_TRUE(plat::isMenu(menu.GetPopup()));
        EXPECT_EQ(menu.Run(), 0);
    }
    EXPECT_EQ(gTracked, 0) << "the right button works as the magnifier modifier";
    SetPrefBool("WindowsRBIsMag", false);
    {
        CanvasMenu menu;
        menu.Init(GetSelectToolInstance());
        ASSERT_NE(menu.GetWindow(), 0u) << "the application's main window";
        EXPECT_EQ(menu.Run(), 0);
        EXPECT_EQ(gTrackedAt, menu.GetCursor()) << "the menu opens at the cursor";
    }
    EXPECT_EQ(gTracked, 1);
    while (ContextMenuUseCount() > 0)
        FreeContextMenus();
    SetContextMenuTracker(nullptr);
}

}  // namespace text_tool_test
}  // namespace iw
namespace iw::text_tool_test {
// The view's selection pass draws the edited text and its caret.
TEST_F(TextToolTracks, TheSelectionPassDrawsTheTextBeingTyped) {
    Track({F(20), F(140)}, {F(180), F(40)});
    ASSERT_NE(Created(), nullptr);
    auto* m = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(m, nullptr);
    for (char16_t c : std::u16string(u"Hello world"))
        m->TextCommand(c);
    EXPECT_EQ(Created()->GetText()->Characters(), std::u16string(u"Hello world\r"));
    view->DrawSelection(true);
    m->TextCommand(kTextLeft);
    view->DrawSelection(true);
    // The pass drew what waited: the next idle ticks blink the caret.
    EXPECT_EQ(m->GetDirtyRects()->GetCount(), 0);
    TextPresenter* p = m->GetPresenter();
    const bool hidden = p->IsCaretHidden();
    p->Idle();
    EXPECT_NE(p->IsCaretHidden(), hidden);
    view->DrawSelection(true);
    p->Idle();
    EXPECT_EQ(p->IsCaretHidden(), hidden) << "and back on the tick after the redraw";
}

// A block made by a click grows with the characters typed into it, away
// from the side its paragraphs align to: right-aligned it keeps its right
// edge, centred its centre, left-aligned its left edge. A right indent
// widens the block by its amount.
TEST_F(TextToolTracks, TypingInAClickMadeBlockGrowsAwayFromItsAlignment) {
    struct Row {
        const char* name;
        int32_t alignment;
        double indent;
    } rows[] = {{"left", 0, 0}, {"right", 1, 0}, {"centre", 2, 0}, {"left with a right indent", 0, 10}};
    SetPrefBool("AutoExpandDefaultContainers", true);
    double at = 100;
    Fixed plainWidth = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        at += 1000;
        Track({F(at), F(1400)}, {F(at), F(1400)});
        TextFormatter* block = Created();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(GetTagInt(block, tag::kAutoExpand), 3);
        OPtr<VDict> attrs(NewTagSet());
        PutTagInt(attrs.get(), tag::kAlignment, row.alignment);
        PutTagFixed(attrs.get(), tag::kRightIndent, F(row.indent));
        TagValue align = TagValue::Int(row.alignment);
        block->GetText()->PutParaTag(tag::kAlignment, &align, 0, 1);
        TagValue indent = TagValue::Fixed(F(row.indent));
        block->GetText()->PutParaTag(tag::kRightIndent, &indent, 0, 1);
        doc->SetValue("TextAttrsCur", attrs.get());
        auto* m = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
        ASSERT_NE(m, nullptr);
        m->TextCommand(u'W');
        const Fixed left = GetTagFixed(block, tag::kOriginX);
        const Fixed width = GetTagFixed(block, tag::kRowWidth);
        for (char16_t c : std::u16string(u"ide text"))
            m->TextCommand(c);
        ASSERT_EQ(block->GetText()->Characters(), std::u16string(u"Wide text\r"));
        const Fixed grownWidth = GetTagFixed(block, tag::kRowWidth);
        const Fixed grownLeft = GetTagFixed(block, tag::kOriginX);
        ASSERT_GT(grownWidth, width + F(10));
        const Fixed grown = grownWidth - width;
        // Each recomposition adds the 0.02 pt the fit keeps beyond the
        // text: the kept edge moves by that much per typed character.
        const double slack = 0.021 * 8;
        switch (row.alignment) {
        case 1: EXPECT_NEAR((grownLeft + grownWidth - (left + width)) / 65536.0, 0, slack) << "the right edge stays"; break;
        case 2: EXPECT_NEAR((grownLeft - (left - grown / 2)) / 65536.0, 0, slack) << "the centre stays"; break;
        default: EXPECT_EQ(grownLeft, left) << "the left edge stays"; break;
        }
        if (row.indent == 0 && row.alignment == 0)
            plainWidth = grownWidth;
        if (row.indent > 0) {
            EXPECT_NEAR((grownWidth - plainWidth) / 65536.0, row.indent, slack) << "the indent is part of the width";
        }
        ReleaseOnscreenMgr(view.get());
    }
    SetPrefBool("AutoExpandDefaultContainers", false);
}

// A click on a block's own origin (the start of its first baseline), on its
// first character and on its frame's corner edits that block: no second block
// is made on top of the first.
TEST_F(TextToolTracks, AClickOnABlocksOriginEditsThatBlock) {
    SetPrefBool("AutoExpandDefaultContainers", true);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "fixed frame" : "growing block");
        const double at = 3000 + 1000 * pass;
        if (pass)
            Track({F(at), F(1400)}, {F(at + 200), F(1200)});
        else
            Track({F(at), F(1400)}, {F(at), F(1400)});
        TextFormatter* block = Created();
        ASSERT_NE(block, nullptr);
        auto* m = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
        ASSERT_NE(m, nullptr);
        for (char16_t c : std::u16string(u"Hello"))
            m->TextCommand(c);
        ReleaseOnscreenMgr(view.get());
        const int32_t before = layer->GetCount();
        const FixedPoint origin{GetTagFixed(block, tag::kOriginX), GetTagFixed(block, tag::kOriginY)};
        FixedRect first{};
        block->GetRangeBounds(&first, 0, 1);
        const FixedPoint points[] = {origin, {first.x0, first.y0}, {first.x0, first.y1}, {F(at), F(1400)}};
        for (const FixedPoint& p : points) {
            SCOPED_TRACE(testing::Message() << p.x / 65536.0 << "," << p.y / 65536.0);
            Track(p, p, 1);
            EXPECT_EQ(tool->GetCreatedBlock(), nullptr) << "no new block";
            presenter = EnsureTextManager(view.get())->GetPresenter();
            EXPECT_EQ(presenter->GetText(), block->GetText());
            EXPECT_EQ(layer->GetCount(), before);
            ReleaseOnscreenMgr(view.get());
        }
    }
    SetPrefBool("AutoExpandDefaultContainers", false);
}
}  // namespace iw::text_tool_test
