// The colour list in the running application on Qt's offscreen platform:
// Window > Colors opens ColorLP's sheet; the None row stands after the
// standard colours; applying, converting, renaming and removing colours
// are undoable steps; a removed colour's uses keep its values. Also the
// colour-library records: read within their fields, written for an export
// and checked by an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/ColorLibraries.h"
#include "Win/Panels/ColorListPanel.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/ColorPanels.h"
#include "Core/Props/Prefs.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/ExportColorsDialog.h"
#include "Win/Panels/ReplaceColorDialog.h"
#include "Core/Command/ColorCmd.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Paint/HueshelfLoader.h"
#include "Core/Paint/HueshelfProtocol.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Symbols.h"
#include "Core/Resources/AppFolders.h"
#include "hueshelf/LibraryFile.h"
#include "panel-library/kui32.h"
#include "platform/menu.h"
#include "platform/dialog.h"
#include "platform/sys.h"
#include "platform/constants.h"
#include "tests/support/WindowPixels.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Object/VDict.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"

namespace colorlistpanel_test {

using namespace iw;
namespace fs = std::filesystem;

// Converts to 16.16 fixed point. The cast truncates towards zero, so half a unit is added in the
// direction of the sign first, which rounds to the nearest step on both sides: F(20) is 1310720,
// and F(-0.5) is -32768 rather than one step off.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Whether two colours show the same display RGB.
bool SameLook(Color6* a, Color6* b) {
    // The comparison is exact on all three 16-bit components, with no tolerance. A copy therefore
    // has to carry the very same values; a colour converted to another model and back could differ
    // by one step and fail.
    uint16_t x[3], y[3];
    a->GetDrawRGB(x, 0);
    b->GetDrawRGB(y, 0);
    return std::equal(x, x + 3, y);
}

// The output of a Python script run over the arguments.
std::string RunPython(const std::string& script, const std::vector<std::string>& arguments) {
    // The process id in the name keeps test programs that run at the same time from overwriting
    // each other's script. Calls within one process reuse the name, which works because each call
    // waits for the reader to end and removes the file.
    const fs::path py = fs::temp_directory_path() / ("iw-reader-" + std::to_string(::getpid()) + ".py");
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // script is complete on disk before the interpreter starts.
    std::ofstream(py) << script;
    // The single quotes keep a path or colour name with spaces, such as "Exported Colors 1.hsl",
    // together as one argument. An argument must not contain a single quote itself.
    std::string command = "python3 '" + py.string() + "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    std::string output;
    // Only standard output is collected, and the exit status is not looked at. A script that
    // cannot start or stops on an assertion shows up as missing text, which then fails the
    // caller's comparison.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    fs::remove(py);
    return output;
}

// ---- library records

void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // Writes the low byte first whatever the byte order of the host, as the readers expect: 0x1234
    // becomes 34 12. The caller must leave room for two bytes at the offset, since the vector does
    // not grow here.
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t(v >> 8);
}

// Builds one 90-byte record: three words at offsets 0, 2 and 4, colour values from 12 on, left
// zero for the caller to fill, and the name from 26. The name is deliberately not held to its
// 33-byte field (26 to 58): a 64-character name runs to byte 89 without a terminator, which lets a
// test check that a reader stops by itself.
std::vector<uint8_t> Record(uint16_t kind, uint16_t rgbFirst, uint16_t valid, const std::string& name) {
    std::vector<uint8_t> r(90, 0);
    PutWord(r, 0, kind);
    PutWord(r, 2, rgbFirst);
    PutWord(r, 4, valid);
    for (size_t i = 0; i < name.size() && 26 + i < 90; ++i)
        r[26 + i] = uint8_t(name[i]);
    return r;
}

// Five records go in and three colours come out. The record marked without values and the second
// "Ocean" give no colour, so the order afterwards is Ocean, Orange, and the name made of n.
TEST(ColorLibraryRecords, ReadWithinTheirFields) {
    std::vector<uint8_t> block;
    auto add = [&block](const std::vector<uint8_t>& r) { block.insert(block.end(), r.begin(), r.end()); };
    std::vector<uint8_t> cmyk = Record(2, 2, 3, "Ocean");
    // The word at offset 12 is the first ink, cyan, here at full strength. It marks this record
    // apart from the later "Ocean", whose inks are all zero.
    PutWord(cmyk, 12, 65535);
    add(cmyk);
    // The 0x10 bit marks six inks. Such a record holds its inks as one byte each in percent from
    // offset 12, not as 16-bit words.
    std::vector<uint8_t> hex = Record(0x10 | 2, 0, 3, "HEX Orange");
    hex[12] = 0, hex[13] = 10, hex[14] = 20, hex[15] = 30, hex[16] = 40, hex[17] = 100;
    add(hex);
    add(Record(2, 2, 0, "No values"));
    std::string longName(64, 'n');
    add(Record(1, 1, 3, longName));  // no terminator in its field
    add(Record(2, 2, 3, "Ocean"));   // a name already read
    OPtr<MList> present(NewMList(classid::kColor6));
    OPtr<MList> out(NewMList(classid::kColor6));
    // The result counts the records gone through, not the colours made: 5 here, although just
    // three colours are appended. Names are checked against the present list and against what this
    // same call has already added.
    ASSERT_EQ(ConvertLibraryRecords(block.data(), block.size(), 5, present.get(), out.get()), 5);
    ASSERT_EQ(out->Count(), 3);
    auto* ocean = ObjectCast<Color6>(out->At(0));
    EXPECT_EQ(ItemNameText(ocean), "Ocean");
    uint16_t c[4];
    ocean->GetCMYK(c);
    // Full cyan shows that the first "Ocean" was kept; the later record of that name has zero
    // there.
    EXPECT_EQ(c[0], 65535);
    auto* orange = ObjectCast<Color6>(out->At(1));
    EXPECT_EQ(ItemNameText(orange), std::string("PANTONE HEXACHROME ") + "Orange");
    ASSERT_TRUE(orange->GetModelFlags() & kColorModelSixInk);
    uint16_t inks[6];
    orange->GetSixInks(inks);
    // The record stores the inks in swapped pairs: bytes 0, 10, 20, 30, 40, 100 come out as 10, 0,
    // 30, 20, 100, 40 percent. The scale to 16 bits is 655.35 for one percent with the fraction
    // dropped, so 10 percent is 6553.
    const uint16_t expected[6] = {uint16_t(10 * 655.35), 0, uint16_t(30 * 655.35), uint16_t(20 * 655.35), 65535,
                                  uint16_t(40 * 655.35)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(inks[i], expected[i]) << i;
    EXPECT_EQ(ItemNameText(out->At(2)), std::string(33, 'n')) << "cut at the field's end";
    // Kind 1 makes a spot colour, where kind 2 gives process inks.
    EXPECT_TRUE(ObjectCast<Color6>(out->At(2))->IsSpot(nullptr));
    // A count larger than the block is refused, nothing read past it.
    OPtr<MList> none(NewMList(classid::kColor6));
    // Six records would need 540 bytes and the block has 450. The call reports -1 before it
    // appends anything, so a caller never gets part of a library.
    EXPECT_EQ(ConvertLibraryRecords(block.data(), block.size(), 6, nullptr, none.get()), -1);
    EXPECT_EQ(none->Count(), 0);
    // One byte short of a single 90-byte record is refused as well.
    EXPECT_EQ(ConvertLibraryRecords(block.data(), 89, 1, nullptr, none.get()), -1);
    // Importing twice adds the colours once.
    OPtr<MList> again(NewMList(classid::kColor6));
    // The colours of the first import serve as the present list, so all the names are known and
    // nothing is appended.
    ConvertLibraryRecords(block.data(), block.size(), 5, out.get(), again.get());
    EXPECT_EQ(again->Count(), 0);
}

// Four colours go in and three records come out, because a record written for an export has no
// form for six inks. The bytes are checked by a script that shares no code with the writer, so an
// error made alike in writing and reading cannot hide.
TEST(ColorLibraryRecords, ExportSkipsSixInksAndAnIndependentReaderAgrees) {
    OPtr<MList> colors(NewMList(classid::kColor6));
    // Tag 801 holds the colour's name. It is set on the object before the object joins the list,
    // and the records then take their names from it.
    auto named = [&colors](Color6* c, const char* name) {
        OPtr<UString> n(NewUString(name));
        const TagValue v = TagValue::Obj(n.get());
        c->PutTag(801, &v);
        colors->Append(c);
    };
    OPtr<Color6> cmyk(NewColor6());
    cmyk->SetCMYK(100, 200, 300, 400);
    named(cmyk.get(), "Dusk");
    OPtr<Color6> rgb(NewColor6());
    rgb->SetRGB(1000, 2000, 3000);
    named(rgb.get(), "Screen");
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(1, 2, 3, 4, 5, 6);
    named(six.get(), "Six");
    OPtr<Color6> spot(cmyk->ToSpotCopy());
    named(spot.get(), "A very long spot colour name that goes past thirty-two");
    int32_t count = 0;
    const std::vector<uint8_t> records = BuildExportRecords(colors.get(), &count);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(records.size(), 270u);
    const fs::path file = fs::temp_directory_path() / "iw-export-records.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size()));
    // For each record the script prints the three leading words, the first ink, the length and
    // first six characters of the name, and the sum of all bytes from 59 on. A sum of 0 proves
    // that nothing is written behind the name field.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "for i in range(len(d)//90):\n"
        "  r=d[i*90:(i+1)*90]\n"
        "  k,f,v=struct.unpack_from('<HHH',r,0)\n"
        "  c=struct.unpack_from('<4H',r,12)\n"
        "  n=r[26:59].split(b'\\0')[0].decode()\n"
        "  print(k,f,v,c[0],len(n),n[:6],sum(r[59:]))\n";
    // The RGB colour is stored as kind 32 with its inks as complements: red 1000 becomes cyan
    // 65535 - 1000 = 64535. The long spot name is cut to 32 characters, which leaves the last byte
    // of its 33-byte field for the terminator.
    EXPECT_EQ(RunPython(script, {file.string()}), "2 2 3 100 4 Dusk 0\n32 1 3 64535 6 Screen 0\n1 1 3 100 32 A very 0\n");
    fs::remove(file);
}

// ---- the panel

class ColorListPanelTest : public apptest::AppDocumentTest {
protected:

    // Opens the panel through its menu command and then goes from the panel to its aide and from
    // there to the list view. A fatal assertion returns only from the function it stands in, hence
    // the wrapper around the start and the null checks at each further step.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-colorlist", false));
        ListPanelPrompts prompts;
        // The handlers stand in for message boxes, which would otherwise wait for an answer. They
        // capture this fixture, so they must be taken out before it goes away.
        prompts.warning = [this](int32_t code, const std::string&) { warnings.push_back(code); };
        prompts.three = [this](int32_t) { return three; };
        SetListPanelPromptsForTesting(prompts);
        ASSERT_TRUE(aide->DoCommand(267, nullptr, false, 0)) << "Window > Colors";
        lp = ObjectCast<ColorLP>(app->FindPanel(classid::kColorLP));
        ASSERT_NE(lp, nullptr);
        ca = ObjectCast<ColorLPAide>(lp->PeekAide());
        ASSERT_NE(ca, nullptr);
        view = ca->GetListView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // The handlers go first, so that nothing that happens while the document and the
        // application close can call into a fixture that is being taken down.
        SetListPanelPromptsForTesting({});
        AppDocumentTest::TearDown();
    }
    MList* Colors() { return doc->AccessBlock()->GetColorList(); }
    // Adds the colour through the panel, which also gives it a name. The returned pointer owns
    // nothing: the local reference ends here and the document's colour list keeps the object, so
    // tests can compare it by identity with list entries and with the colours of elements.
    Color6* AddNamed(uint16_t r, uint16_t g, uint16_t b, bool spot = false) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(r, g, b);
        if (spot)
            c = c->ToSpotCopy();
        lp->AddColor(c.get());
        doc->NotifyChanges(true);
        return c.get();
    }
    Element* AddRect() { return apptest::AddRectPath(doc, 100, 100, 100, 60); }
    // Selects the element and gives its fill the listed colour.
    void FillWith(Element* e, Color6* c) {
        // The order matters: the element has to be selected before the code is applied, because
        // the colour goes to the current selection. Code 1 stands for the fill, which the tests
        // confirm by reading the fill back.
        Select(e);
        lp->SelectItem(lp->IndexOf(c));
        lp->ApplyCode(1);
        doc->NotifyChanges(true);
    }
    void Select(Element* e) { apptest::SelectAndPublish(doc, {e}); }
    // Gives null both when the element has no such attribute and when the attribute holds no
    // colour, so null reads as None. The pointer is the colour object in use, which lets a test
    // tell the listed colour from a copy with equal values.
    Object* ColorOf(Element* e, const char* key) {
        auto* p = ObjectCast<Procedure>(e->GetAttr(MNameIntern(key)));
        Object* c = nullptr;
        if (p)
            p->AccessColor(&c, 0, true);
        return c;
    }
    // Sends a real press and release at the middle of the row's height, so hit testing and the
    // click handling of the view take part. As in Windows messages, the button flag is set in
    // wparam for the press and is absent for the release.
    void ClickRow(int32_t row) {
        plat::Rect r;
        view->GetRowRect(row, &r);
        for (plat::Ev kind : {plat::Ev::ButtonDown, plat::Ev::ButtonUp}) {
            plat::Event e;
            e.window = view->GetWindow();
            e.kind = kind;
            e.code = plat::VK_LBUTTON;
            e.wparam = kind == plat::Ev::ButtonDown ? plat::MK_LBUTTON : 0;
            e.lparam = plat::makeLparam(80, (r.top + r.bottom) / 2);
            plat::dispatch(e);
        }
        doc->NotifyChanges(true);
    }
    // The document as bytes, taken before a change and again after Undo. Equal bytes mean that the
    // undo put back the whole document, not just the values a test looks at.
    std::vector<uint8_t> Bytes() { return apptest::DocumentBytes(doc); }
    void Undo() {
        doc->UndoCommand();
        doc->NotifyChanges(true);
    }
    // The place in the undo stack. A test reads it before an action: one higher afterwards means
    // exactly one undoable step, and the same number means that no command was recorded.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    ColorLP* lp = nullptr;
    ColorLPAide* ca = nullptr;
    ListView* view = nullptr;
    // Codes of the warnings shown, in order. Each test has its own fixture, so the list starts
    // empty and can be compared as a whole.
    std::vector<int32_t> warnings;
    // The answer the replaced three-way question gives; a test sets it before it runs a command
    // that may ask.
    int32_t three = 1;
};

TEST_F(ColorListPanelTest, TheNoneRowFollowsTheStandardColours) {
    const int32_t n = ca->StandardCount();
    // None takes a row but is no colour, so the view has one row more than the list has colours.
    ASSERT_EQ(view->GetRowCount(), Colors()->Count() + 1);
    EXPECT_EQ(view->GetRow(n)->GetObject(), nullptr) << "None after the standard colours";
    // Rows and list indices differ by one below None. With three standard colours, index 2 is row
    // 2 and index 3 is row 4, because row 3 is None. The loop also checks that the two conversions
    // undo each other for every colour.
    for (int32_t i = 0; i < Colors()->Count(); ++i) {
        EXPECT_EQ(view->GetRow(ca->RowOfIndex(i))->GetObject(), Colors()->At(i)) << i;
        EXPECT_EQ(ca->IndexOfRow(ca->RowOfIndex(i)), i);
    }
    EXPECT_EQ(ca->IndexOfRow(n), -1);
}

// Dragging a colour across the None row moves the end of the standard
// colours with it.
TEST_F(ColorListPanelTest, DragsAcrossTheNoneRowChangeTheStandardCount) {
    // Two colours are added so that the list is long enough for a standard count of 3 and for a
    // move across its end.
    AddNamed(1, 2, 3);
    AddNamed(4, 5, 6);
    IWDocHeader* header = doc->GetHeader();
    const TagValue three = TagValue::Int(3);
    // The count is written straight into the header, without a command, so the rows have to be
    // filled again before None stands on row 3.
    header->PutTag(kStandardColorCountTag, &three);
    lp->Fill(lp->GetList());
    ASSERT_EQ(ca->StandardCount(), 3);
    Object* second = Colors()->At(1);
    // From above None (row 1) to just below it (row 4): the colour becomes
    // the first after None, N one smaller.
    ca->MoveRow(1, 4);
    doc->NotifyChanges(true);
    EXPECT_EQ(ca->StandardCount(), 2);
    // Row 4 is the gap before which the colour is put. Once it leaves row 1, None moves up to row
    // 2 and the colour lands on row 3, which is list index 2.
    EXPECT_EQ(lp->IndexOf(second), 2);
    EXPECT_EQ(view->GetRow(ca->StandardCount())->GetObject(), nullptr);
    // Back above it: N one larger again.
    ca->MoveRow(3, 1);
    doc->NotifyChanges(true);
    EXPECT_EQ(ca->StandardCount(), 3);
    EXPECT_EQ(lp->IndexOf(second), 1);
}

TEST_F(ColorListPanelTest, ClicksApplyToTheTargetAndNoneRemovesTheColour) {
    Color6* red = AddNamed(65535, 0, 0);
    Element* rect = AddRect();
    Select(rect);
    // Taken after the selection is made, so that the difference checked below counts the click
    // alone.
    const int32_t start = Position();
    // Target 0 is the fill and 1 the stroke. It decides where the next click on a row puts its
    // colour.
    ca->SetColorTarget(0);
    ClickRow(ca->RowOfIndex(lp->IndexOf(red)));
    EXPECT_EQ(ColorOf(rect, "fill"), red);
    EXPECT_EQ(Position(), start + 1);
    ca->SetColorTarget(1);
    ClickRow(ca->RowOfIndex(lp->IndexOf(red)));
    EXPECT_EQ(ColorOf(rect, "stroke"), red) << "the stroke target";
    // The None row stands at the row number equal to the standard count. A click there clears the
    // current target alone, so the fill keeps its red until the target is switched back.
    ClickRow(ca->StandardCount());
    EXPECT_EQ(ColorOf(rect, "stroke"), nullptr) << "None removes the stroke's colour";
    EXPECT_EQ(ColorOf(rect, "fill"), red);
    ca->SetColorTarget(0);
    ClickRow(ca->StandardCount());
    EXPECT_EQ(ColorOf(rect, "fill"), nullptr);
}

// While a modal dialog runs the colour list stays enabled in pick mode:
// clicks apply nothing, drops on rows and on the well change nothing;
// nested dialogs keep it until the outer one ends, and then clicks apply
// again.
TEST_F(ColorListPanelTest, AModalDialogKeepsTheListUsableInPickMode) {
    // Installs the observer of modal runs for this test; it is taken out again at the end, since
    // it is not part of the fixture.
    SetModalRunObserver(&NoteModalDialogRun);
    Color6* red = AddNamed(65535, 0, 0);
    Element* rect = AddRect();
    Select(rect);
    ca->SetColorTarget(0);
    // The sheet sits in a panel window of its own. That is what allows it to stay enabled while
    // the main frame is disabled.
    KUITabPanel* panel = FindSheetTabPanel(classid::kColorLPAide);
    ASSERT_NE(panel, nullptr);
    // The two dialogs serve only as window handles and never run a loop. The calls with true and
    // false below play the start and the end of a modal run, so the test can look at the state in
    // between.
    const plat::WindowId outer = CreateResourceDialog(kNameColorDialog, started.frame, 0, [](plat::Event&) -> intptr_t { return 0; });
    const plat::WindowId inner = CreateResourceDialog(kNameColorDialog, started.frame, 0, [](plat::Event&) -> intptr_t { return 0; });
    ASSERT_TRUE(outer && inner);
    ModalDisableWindows(outer, true);
    EXPECT_TRUE(IsColorListPickMode());
    EXPECT_FALSE(plat::isEnabled(started.frame)) << "the rest of the program waits";
    EXPECT_TRUE(plat::isEnabled(panel->GetHandle())) << "the colour list does not";
    const int32_t start = Position();
    const int32_t count = Colors()->Count();
    ClickRow(ca->RowOfIndex(lp->IndexOf(red)));
    EXPECT_EQ(ColorOf(rect, "fill"), nullptr) << "a click applies nothing";
    EXPECT_EQ(Position(), start);
    OPtr<Color6> green(NewColor6());
    green->SetRGB(0, 65535, 0);
    // Green on a red row would be visible at once, because red's green component is 0 and would
    // become 65535.
    ca->DropOnRow(ca->RowOfIndex(lp->IndexOf(red)), 20, 5, green.get());
    uint16_t rgb[3];
    red->GetRGB(rgb);
    EXPECT_EQ(rgb[1], 0) << "a drop on a row changes nothing";
    // The drop position is the centre of the well in screen coordinates. The record lives on the
    // stack and is passed by address, which works because send returns only after the message has
    // been handled. The same record is used again after the dialog has ended.
    const plat::Rect well = plat::windowRect(plat::dlgItem(ca->GetDialogWindow(), kColorDropWell));
    DropRecord drop{(well.left + well.right) / 2, (well.top + well.bottom) / 2, green.get()};
    plat::send(ca->GetDialogWindow(), plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    doc->NotifyChanges(true);
    EXPECT_EQ(Colors()->Count(), count) << "a drop on the well adds nothing";
    // A dialog opened from the first keeps pick mode when it ends.
    ModalDisableWindows(inner, true);
    // The inner run begins and ends while the outer one goes on. Pick mode must not be cleared by
    // the first end it sees, or the list would be disabled or start applying colours in the middle
    // of the outer dialog.
    EXPECT_TRUE(plat::isEnabled(panel->GetHandle()));
    ModalDisableWindows(inner, false);
    EXPECT_TRUE(IsColorListPickMode());
    EXPECT_TRUE(plat::isEnabled(panel->GetHandle()));
    ModalDisableWindows(outer, false);
    EXPECT_FALSE(IsColorListPickMode());
    EXPECT_TRUE(plat::isEnabled(started.frame));
    // The same click as before, on the same row and the same selected element. That it now applies
    // shows that pick mode held it back and not the row or the selection.
    ClickRow(ca->RowOfIndex(lp->IndexOf(red)));
    EXPECT_EQ(ColorOf(rect, "fill"), red) << "after the dialog a click applies again";
    plat::send(ca->GetDialogWindow(), plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    doc->NotifyChanges(true);
    EXPECT_EQ(Colors()->Count(), count + 1) << "and the well takes drops";
    plat::destroy(inner);
    plat::destroy(outer);
    SetModalRunObserver(nullptr);
}

TEST_F(ColorListPanelTest, RemovingAUsedColourKeepsItsValuesInEveryUse) {
    Color6* blue = AddNamed(0, 0, 65535);
    Color6* unused = AddNamed(0, 65535, 0);
    Element* rect = AddRect();
    FillWith(rect, blue);
    ASSERT_EQ(ColorOf(rect, "fill"), blue);
    // Taken once the rectangle is filled, so both undos below have to come back to the state with
    // the colour in use.
    const std::vector<uint8_t> before = Bytes();
    const int32_t start = Position();
    // Mode 5: only unused colours go.
    {
        OPtr<MList> both(NewMList(classid::kColor6));
        both->Append(blue);
        both->Append(unused);
        // Both colours are handed over, but the rectangle uses blue, so mode 5 drops only the
        // green one. The undo brings the stack back to its start, on which the step count further
        // down relies.
        RemoveDocumentColors(doc, both.get(), 5);
        doc->NotifyChanges(true);
        EXPECT_GE(lp->IndexOf(blue), 0);
        EXPECT_EQ(lp->IndexOf(unused), -1);
        Undo();
        EXPECT_EQ(Bytes(), before);
    }
    // Mode 1: the used colour goes, its use keeps the values.
    OPtr<MList> one(NewMList(classid::kColor6));
    one->Append(blue);
    RemoveDocumentColors(doc, one.get(), 1);
    doc->NotifyChanges(true);
    EXPECT_EQ(lp->IndexOf(blue), -1);
    // The use now holds a different object: an unnamed copy with the same display values. The
    // element keeps its look while its tie to the list is gone.
    auto* now = ObjectCast<Color6>(ColorOf(rect, "fill"));
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, blue);
    EXPECT_TRUE(SameLook(now, blue));
    EXPECT_EQ(ItemNameText(now), "") << "unnamed";
    EXPECT_EQ(Position(), start + 1) << "one step";
    Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ColorListPanelTest, AUsedColourFromAPlacedEpsFileIsNeverRemoved) {
    Color6* eps = AddNamed(20000, 0, 20000);
    eps->SetFromEPS(true);
    Element* rect = AddRect();
    FillWith(rect, eps);
    // The modes are tried on the same colour one after the other without an undo between them,
    // since none of them may remove it or change its use.
    for (int32_t mode : {1, 4, 5}) {
        OPtr<MList> one(NewMList(classid::kColor6));
        one->Append(eps);
        RemoveDocumentColors(doc, one.get(), mode);
        doc->NotifyChanges(true);
        EXPECT_GE(lp->IndexOf(eps), 0) << mode;
        EXPECT_EQ(ColorOf(rect, "fill"), eps) << mode;
    }
    // Through the panel's Remove: the warning for one such colour.
    view->SetCurrentRow(-1, false);
    // Setting row -1 first clears the selection, so the command finds this row and no other. One
    // colour must then give one warning, with code 33.
    view->SetCurrentRow(ca->RowOfIndex(lp->IndexOf(eps)), false);
    three = 1;
    ca->RunCommand(kColorRemoveCommand);
    EXPECT_EQ(warnings, (std::vector<int32_t>{33}));
    EXPECT_GE(lp->IndexOf(eps), 0);
}

TEST_F(ColorListPanelTest, ConversionsKeepOrChangeTheSpotKind) {
    Color6* spot = AddNamed(10000, 20000, 30000, true);
    ASSERT_TRUE(spot->IsSpot(nullptr));
    OPtr<MList> list(NewMList(classid::kColor6));
    list->Append(spot);
    lp->ConvertColors(list.get(), 0);
    doc->NotifyChanges(true);
    // The index falls back to 0 so that At is never asked for -1; the assertion that follows
    // reports the case where the colour has left the list.
    auto* after = ObjectCast<Color6>(Colors()->At(lp->IndexOf(spot) >= 0 ? lp->IndexOf(spot) : 0));
    ASSERT_GE(lp->IndexOf(spot), 0) << "the colour object stays, its contents change";
    EXPECT_TRUE(after->IsSpot(nullptr)) << "RGB keeps it spot";
    Element* rect = AddRect();
    FillWith(rect, spot);
    // The position is kept and the colour looked up there afterwards, because this conversion may
    // put another object in the place of the spot colour. The rectangle has to end up with
    // whatever object stands there.
    const int32_t at = lp->IndexOf(spot);
    lp->ConvertColors(list.get(), 3);
    doc->NotifyChanges(true);
    auto* process = ObjectCast<Color6>(Colors()->At(at));
    EXPECT_FALSE(process->IsSpot(nullptr)) << "kind 3 makes it process";
    EXPECT_EQ(ItemNameText(process), ItemNameText(spot)) << "under its name";
    EXPECT_EQ(ColorOf(rect, "fill"), process) << "its uses follow";
}

TEST_F(ColorListPanelTest, RenamesAndNewColours) {
    Color6* c = AddNamed(1000, 2000, 3000);
    const std::string name = ItemNameText(c);
    const int32_t start = Position();
    lp->RenameItem(lp->IndexOf(c), name);
    EXPECT_EQ(Position(), start) << "the present name";
    // The name of the first listed colour is already taken. The rename is refused with warning 0,
    // and no command reaches the undo stack.
    lp->RenameItem(lp->IndexOf(c), ItemNameText(Colors()->At(0)));
    EXPECT_EQ(Position(), start);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], 0);
    lp->RenameItem(lp->IndexOf(c), "Moss");
    doc->NotifyChanges(true);
    EXPECT_EQ(ItemNameText(Colors()->At(lp->IndexOf(c))), "Moss");
    EXPECT_EQ(Position(), start + 1);
    // A new colour without a mixer colour: CMYK black, named, current.
    const int32_t count = Colors()->Count();
    ca->RunCommand(kColorNewCommand);
    doc->NotifyChanges(true);
    EXPECT_EQ(Colors()->Count(), count + 1);
    // The old count is the index of the colour just appended. The document value must be that very
    // object, not one that looks like it.
    EXPECT_EQ(doc->GetValue("CurrentColor"), Colors()->At(count));
}

TEST_F(ColorListPanelTest, DropsAddTintsWithTheirBaseOrGiveARowNewValues) {
    // A tint of a spot colour that is not listed: base and tint in one step.
    OPtr<Color6> process(NewColor6());
    process->SetRGB(0, 30000, 60000);
    OPtr<Color6> spot(process->ToSpotCopy());
    OPtr<UString> spotName(NewUString("Lagoon"));
    const TagValue v = TagValue::Obj(spotName.get());
    spot->PutTag(801, &v);
    OPtr<TintColor6> tint(NewTintColor6());
    // 32768 of 65535 is a tint of about 50 percent. Its base is a spot colour that the document
    // does not list yet.
    tint->Init(spot.get(), 32768);
    const int32_t count = Colors()->Count();
    const int32_t start = Position();
    const std::vector<uint8_t> before = Bytes();
    // A row past the end means that the drop hit no row, so the colour is added instead of
    // changing one that is there.
    ca->DropOnRow(view->GetRowCount() + 3, 10, 10, tint.get());
    doc->NotifyChanges(true);
    // Two entries are new: the base at the old count and the tint right after it. The base has to
    // come first and in the same step, or an undo could leave a tint whose base is not in the
    // list.
    ASSERT_EQ(Colors()->Count(), count + 2);
    EXPECT_EQ(Position(), start + 1) << "one undo step";
    auto* addedTint = ObjectCast<Color6>(Colors()->At(count + 1));
    ASSERT_TRUE(addedTint && addedTint->IsTint());
    EXPECT_EQ(addedTint->GetBaseColor(), Colors()->At(count)) << "the tint's base is the added colour";
    Undo();
    EXPECT_EQ(Bytes(), before);
    // Dropped on a row: that row's colour takes the values.
    Color6* target = AddNamed(1000, 1000, 1000);
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    // Here the drop hits a row, so the listed object stays and takes over the red values. That is
    // why the pointer from AddNamed can still be read below.
    ca->DropOnRow(ca->RowOfIndex(lp->IndexOf(target)), 10, 10, red.get());
    doc->NotifyChanges(true);
    uint16_t rgb[3];
    target->GetRGB(rgb);
    EXPECT_EQ(rgb[0], 65535);
    EXPECT_EQ(rgb[1], 0);
    // Its own tint, or a tint of an unnamed base: nothing changes.
    OPtr<TintColor6> own(NewTintColor6());
    // A colour that took the values of its own tint would have itself as its base. The tint of the
    // unnamed colour is refused too, and neither attempt may leave a step or a changed byte.
    own->Init(target, 20000);
    OPtr<Color6> loose(NewColor6());
    loose->SetRGB(5, 5, 5);
    OPtr<TintColor6> looseTint(NewTintColor6());
    looseTint->Init(loose.get(), 20000);
    const std::vector<uint8_t> kept = Bytes();
    const int32_t at = Position();
    lp->ReplaceColorValues(lp->IndexOf(target), own.get());
    lp->ReplaceColorValues(lp->IndexOf(target), looseTint.get());
    EXPECT_EQ(Position(), at);
    EXPECT_EQ(Bytes(), kept);
}

// A refill with as many colours keeps the rows scrolled where they were.
TEST_F(ColorListPanelTest, ARefillWithAsManyColoursKeepsTheScrollPosition) {
    // Sixty colours make the list longer than the view, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        AddNamed(uint16_t(i * 1000), 0, 0);
    lp->Fill(lp->GetList());
    view->ScrollRows(plat::SB_THUMBPOSITION, 20 / std::max<int32_t>(1, view->GetRowsPerLine()));
    const int32_t top = view->GetTopRow();
    // Without a real scroll the test would compare 0 with 0 and pass without proving anything.
    ASSERT_GT(top, 0);
    lp->Fill(lp->GetList());
    EXPECT_EQ(view->GetTopRow(), top);
}

TEST_F(ColorListPanelTest, RenamingInPlaceToAnEmptyTextKeepsTheName) {
    Color6* c = AddNamed(3000, 2000, 1000);
    const std::string name = ItemNameText(c);
    const int32_t row = ca->RowOfIndex(lp->IndexOf(c));
    view->SetCurrentRow(row, false);
    plat::Rect r;
    view->GetRowRect(row, &r);
    plat::Event e;
    e.window = view->GetWindow();
    e.kind = plat::Ev::ButtonDblClk;
    e.code = plat::VK_LBUTTON;
    e.wparam = plat::MK_LBUTTON;
    e.lparam = plat::makeLparam(80, (r.top + r.bottom) / 2);
    // The double click on the current row opens the name editor, which the assertion confirms
    // before its text is changed.
    plat::dispatch(e);
    ASSERT_TRUE(ca->IsEditingName());
    plat::setText(ca->GetNameEditor(), "");
    // Command 1 is the OK command, so the edit ends as accepted and not as cancelled. The empty
    // text has to be turned down by the rename itself.
    plat::send(view->GetWindow(), plat::Ev::Command, 1, 1, 0);
    doc->NotifyChanges(true);
    EXPECT_FALSE(ca->IsEditingName());
    EXPECT_EQ(ItemNameText(c), name);
}

TEST_F(ColorListPanelTest, WithoutTheLibraryModuleImportsWarnAndChangeNothing) {
    const std::vector<uint8_t> before = Bytes();
    // The folder does not exist, so the module cannot be found there. The folder list is shared by
    // the whole program and is reset on the last line, so that later tests do not inherit it.
    SetHueshelfFolders({"/nonexistent-folder"});
    EXPECT_FALSE(HueshelfAvailable());
    EXPECT_FALSE(LoadLibraryColorsForDocument(doc, 0, "", ""));
    EXPECT_FALSE(LoadLibraryColorsForDocument(doc, -1, "", ""));
    ca->RunCommand(kColorLibraryCommandBase + 3);
    // One warning for each attempt: by position in the library list, by file with index -1, and
    // through the menu command. Each of the three ways in has to report the failure by itself.
    EXPECT_EQ(warnings, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(Bytes(), before);
    SetHueshelfFolders({});
}

// ---- the colour-library module and its library files

// The module beside the test programs (the build puts it beside the
// program), over the colour-library folder seeded from the resources.
class ColorLibraryModuleTest : public ColorListPanelTest {
protected:
    void SetUp() override {
        // The base class has to come first, because it starts the application and opens the panel.
        // The module is checked before any test body runs, so a missing module fails here and not
        // in an import.
        ASSERT_NO_FATAL_FAILURE(ColorListPanelTest::SetUp());
        SetHueshelfFolders({plat::folder(plat::Folder::Program)});
        ASSERT_TRUE(HueshelfAvailable()) << "hueshelf.dll beside the test program";
        folder = GetAppFolderPath(3);
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        // The override is global, so it is taken back even though the fixture itself ends.
        SetHueshelfFolders({});
        ColorListPanelTest::TearDown();
    }
    // Returns the first colour with exactly this name, or null. The object stays with the
    // document's list.
    Color6* Named(const std::string& name) {
        for (int32_t i = 0; i < Colors()->Count(); ++i)
            if (ItemNameText(Colors()->At(i)) == name)
                return ObjectCast<Color6>(Colors()->At(i));
        return nullptr;
    }
    fs::path folder;
};

TEST_F(ColorLibraryModuleTest, OurLibrariesImportOnceAndSixInkRecordsTakeTheirPrefix) {
    // The order of the names matters: the index passed to the import is a position in this list. 0
    // is the process inks, 2 the six inks and 3 the spot inks.
    const std::vector<std::string> names = LibraryDisplayNames();
    ASSERT_EQ(names, (std::vector<std::string>{"Inkwright Process", "Inkwright Screen", "Inkwright Six Inks",
                                               "Inkwright Spot Inks"}));
    const int32_t count = Colors()->Count();
    const int32_t start = Position();
    ASSERT_TRUE(LoadLibraryColorsForDocument(doc, 2, "", ""));
    doc->NotifyChanges(true);
    EXPECT_EQ(Colors()->Count(), count + 3);
    EXPECT_EQ(Position(), start + 1) << "one step";
    Color6* orange = Named("PANTONE HEXACHROME Orange");
    ASSERT_NE(orange, nullptr);
    EXPECT_TRUE(orange->GetModelFlags() & kColorModelSixInk);
    // Twice: every name is there already.
    ASSERT_TRUE(LoadLibraryColorsForDocument(doc, 2, "", ""));
    // A second import still succeeds, but with all the names present it has nothing to add, and an
    // import that adds nothing records no step.
    EXPECT_EQ(Colors()->Count(), count + 3);
    EXPECT_EQ(Position(), start + 1);
    // The spot inks stay spot.
    ASSERT_TRUE(LoadLibraryColorsForDocument(doc, 3, "", ""));
    Color6* red = Named("Ink Warm Red");
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->IsSpot(nullptr));
    EXPECT_TRUE(warnings.empty());
    // Past the list, and a file that is not a library: warning -1.
    const std::vector<uint8_t> before = Bytes();
    // The valid positions are 0 to 3, so 7 is past the end. Index -1 in the calls below picks the
    // library by folder and file name instead.
    EXPECT_FALSE(LoadLibraryColorsForDocument(doc, 7, "", ""));
    std::ofstream(folder / "broken.hsl", std::ios::binary) << "HSLF\x01\x00\x05\x00short";
    EXPECT_FALSE(LoadLibraryColorsForDocument(doc, -1, folder.string(), "broken.hsl"));
    EXPECT_FALSE(LoadLibraryColorsForDocument(doc, -1, folder.string(), "../escape.hsl"));
    EXPECT_EQ(warnings, (std::vector<int32_t>{-1, -1, -1}));
    // Three refusals, three warnings, and the document is the same to the byte.
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ColorLibraryModuleTest, ThirtyLibrariesShowTheFirstTwentyFour) {
    for (int32_t i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Set %02d.hsl", int(i));
        // The temporary record lives until the end of the full statement, so its data pointer is
        // valid for the whole of the call. Each file holds a single colour.
        const std::vector<uint8_t> bytes = hueshelf::BuildLibraryFile(std::string("Set ") + std::to_string(i),
                                                                       Record(2, 2, 3, "Grey").data(), 1);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    plat::MenuId menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::MF_STRING, 209, "Import");
    plat::appendMenu(menu, plat::MF_STRING, 210, "Export");
    // With the libraries that are already in the folder there are more than thirty files, so the
    // limit of 24 entries comes into play.
    AppendLibraryMenu(menu);
    AppendLibraryMenu(menu);  // a second opening replaces the items
    int32_t libraries = 0, separators = 0;
    for (int32_t i = 0; i < plat::menuItemCount(menu); ++i) {
        // Libraries have the ids 50000 to 50023, and a separator reports id 0. Import and Export
        // fall into neither group.
        const uint32_t id = plat::menuItemId(menu, i);
        libraries += id >= 50000 && id < 50024 ? 1 : 0;
        separators += id == 0 ? 1 : 0;
    }
    EXPECT_EQ(libraries, 24);
    EXPECT_EQ(separators, 1);
    // Two commands, one separator and 24 libraries make 27. Items left over from the first call
    // would raise the total and give a second separator.
    EXPECT_EQ(plat::menuItemCount(menu), 2 + 1 + 24);
    plat::destroyMenu(menu);
}

// The exported library is read back by an independent reader of the file
// layout (Python's struct): magic, count, names, kinds and inks.
TEST_F(ColorLibraryModuleTest, ExportWritesALibraryAnIndependentReaderAgreesWith) {
    OPtr<MList> colors(NewMList(classid::kColor6));
    Color6* dusk = AddNamed(10000, 20000, 30000);
    OPtr<Color6> cmyk(NewColor6());
    cmyk->SetCMYK(6553, 13107, 19660, 26214);
    // The added object itself is named and listed, so the local reference can be used below for
    // the export and to read the name.
    lp->AddColor(cmyk.get());
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(1, 2, 3, 4, 5, 6);
    lp->AddColor(six.get());
    colors->Append(dusk);
    colors->Append(cmyk.get());
    colors->Append(six.get());
    ASSERT_TRUE(ExportDocumentColors(doc, colors.get()));
    const fs::path file = folder / "Exported Colors 1.hsl";
    ASSERT_TRUE(fs::exists(file));
    // The header takes 40 bytes: the magic, two words and a 32-byte name from offset 8. The script
    // insists that the length is exactly 40 + 90 * n, then compares each record's name with the
    // argument for its place, so the order of the records is checked as well.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "m,v,n=d[:4],*struct.unpack_from('<HH',d,4)\n"
        "name=d[8:40].split(b'\\0')[0].decode()\n"
        "assert len(d)==40+90*n\n"
        "print(m.decode(),v,n,name)\n"
        "for i in range(n):\n"
        "  r=d[40+i*90:130+i*90]\n"
        "  k,f,ok=struct.unpack_from('<HHH',r,0)\n"
        "  c=struct.unpack_from('<4H',r,12)\n"
        "  print(k,f,ok,c[1],r[26:59].split(b'\\0')[0].decode()==(sys.argv[2+i]))\n";
    const std::string output = RunPython(script, {file.string(), ItemNameText(dusk), ItemNameText(cmyk.get())});
    // The second ink of an RGB colour comes out of a conversion, so the expected number is asked
    // of the colour itself. The CMYK colour needs none, and its 13107 is written out.
    uint16_t duskCmyk[4];
    dusk->GetCMYK(duskCmyk);
    // The count is 2 although three colours were passed: the one with six inks is left out, and
    // the export succeeds all the same.
    EXPECT_EQ(output, "HSLF 1 2 Exported Colors 1\n32 1 3 " + std::to_string(duskCmyk[1]) +
                          " True\n2 2 3 13107 True\n");
    // The next export takes the next free name; the new library is listed.
    ASSERT_TRUE(ExportDocumentColors(doc, colors.get()));
    EXPECT_TRUE(fs::exists(folder / "Exported Colors 2.hsl"));
    const std::vector<std::string> names = LibraryDisplayNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Exported Colors 2"), names.end());
}

// Command 210 offers the colours a library can hold in dialog 20310; the
// two chosen there are written, six inks are not offered.
TEST_F(ColorLibraryModuleTest, TheExportDialogWritesTheChosenColours) {
    Color6* red = AddNamed(65535, 0, 0);
    AddNamed(0, 65535, 0);
    Color6* blue = AddNamed(0, 0, 65535);
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(1, 2, 3, 4, 5, 6);
    lp->AddColor(six.get());
    doc->NotifyChanges(true);
    OPtr<MList> offered = ExportableColors(Colors());
    EXPECT_EQ(offered->IndexOf(six.get()), -1);
    // The dialog's list shows the offered colours in this order, so these indices serve as its row
    // numbers.
    const int32_t first = offered->IndexOf(red), last = offered->IndexOf(blue);
    ASSERT_GE(first, 0);
    // The closure is copied into the timer, so the flag is held by a shared pointer and both sides
    // see the same one.
    auto swatchSeen = std::make_shared<bool>(false);
    // The command below runs the dialog and does not return until it is closed. The watcher
    // therefore has to be set up first; it runs again and again while it returns false and ends
    // once it has found and answered the dialog.
    plat::testing::repeatUntil([first, last, swatchSeen] {
        for (plat::WindowId w : plat::topLevels()) {
            // The list's control number alone does not identify the dialog. A window that also has
            // the choice control of the replace dialog is passed over, and so is one that is not
            // visible yet.
            plat::WindowId list = plat::dlgItem(w, kExportColorsList);
            if (!list || !plat::isVisible(w) || plat::dlgItem(w, kReplaceColorChoice))
                continue;
            plat::send(list, plat::Ev::Control, plat::LB_SETSEL, 1, first);
            plat::send(list, plat::Ev::Control, plat::LB_SETSEL, 1, last);
            // Invalidate followed by update paints at once, so the picture taken next shows the
            // two selected rows and not an older state.
            plat::invalidate(list, static_cast<const plat::Rect*>(nullptr), true);
            plat::update(list);
            const fwtest::WindowPixels pixels = fwtest::SnapshotWindow(list);
            // Pixels hold red in the low byte, so pure red is 0x0000FF. The mask drops the top
            // byte, which is no part of the colour.
            for (uint32_t c : pixels.colours)
                *swatchSeen = *swatchSeen || (c & 0xFFFFFF) == 0x0000FFu;
            plat::send(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
            return true;
        }
        return false;
    });
    ca->RunCommand(kColorExportCommand);
    EXPECT_TRUE(*swatchSeen) << "the rows show their swatches";
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(folder / "Exported Colors 1.hsl", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    hueshelf::LibraryFile file;
    ASSERT_TRUE(hueshelf::ParseLibraryFile(bytes.data(), bytes.size(), &file));
    ASSERT_EQ(file.count, 2);
    // The name starts at byte 26 of its record, so the second one is at 90 + 26 = 116. Red and
    // blue in that order show that the green row between them, which was not selected, was left
    // out.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.records.data()) + 26), ItemNameText(red));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.records.data()) + 90 + 26), ItemNameText(blue));
}

TEST(ColorLibraryFiles, OnlyWholeFilesAreLibraries) {
    std::vector<uint8_t> two = Record(1, 1, 3, "One");
    const std::vector<uint8_t> second = Record(2, 2, 3, "Two");
    two.insert(two.end(), second.begin(), second.end());
    const std::vector<uint8_t> good = hueshelf::BuildLibraryFile(std::string(40, 'N'), two.data(), 2);
    // A header of 40 bytes and two records of 90 make 220. The cases below rely on this exact
    // size.
    ASSERT_EQ(good.size(), 40u + 180u);
    hueshelf::LibraryFile read;
    ASSERT_TRUE(hueshelf::ParseLibraryFile(good.data(), good.size(), &read));
    EXPECT_EQ(read.name, std::string(32, 'N')) << "a name without terminator ends with its field";
    EXPECT_EQ(read.count, 2);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Each entry changes one thing in a good file. A count of 3 would need 40 + 270 = 310 bytes
    // where 220 are there, and one byte more or less is enough to refuse the file.
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"trailing bytes", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"another version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"a count past the records", [](std::vector<uint8_t>& b) { b[6] = 3; }},
        {"a count of 65535", [](std::vector<uint8_t>& b) { b[6] = b[7] = 0xFF; }},
        {"only the header's start", [](std::vector<uint8_t>& b) { b.resize(20); }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so a failure points to that one change and not to
        // the sum of the earlier ones.
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        EXPECT_FALSE(hueshelf::ParseLibraryFile(bytes.data(), bytes.size(), &read)) << c.what;
    }
    // A count without records, or a negative one, yields an empty vector instead of a file that
    // has just a header.
    EXPECT_TRUE(hueshelf::BuildLibraryFile("x", nullptr, 1).empty());
    EXPECT_TRUE(hueshelf::BuildLibraryFile("x", nullptr, -1).empty());
}

TEST(ColorLibraryCallback, ConvertsEntriesToDisplayRgb) {
    int32_t asked = 5;
    // Code 40 asks whether another code is supported and passes that code by address. It gives 0
    // for 5 and for 40 itself, and -1 for the others tried here.
    EXPECT_EQ(LibraryConversionCallback(40, &asked, nullptr), 0);
    asked = 40;
    EXPECT_EQ(LibraryConversionCallback(40, &asked, nullptr), 0);
    asked = 7;
    EXPECT_EQ(LibraryConversionCallback(40, &asked, nullptr), -1);
    EXPECT_EQ(LibraryConversionCallback(9, &asked, nullptr), -1);
    // An entry in the request is 54 bytes long. Its RGB words start at offset 14, which puts those
    // of the third entry at 108 + 14 = 122.
    std::vector<uint8_t> entries(3 * 54, 0);
    auto put = [&entries](size_t at, uint16_t v) {
        entries[at] = uint8_t(v & 0xFF);
        entries[at + 1] = uint8_t(v >> 8);
    };
    // Entry 0 CMYK black, entry 1 CMYK white, entry 2 with RGB values.
    put(12, 65535);
    // A red that does not fit white is planted here, to show that the result is worked out from
    // the inks and not copied.
    put(54 + 14, 1234);
    put(108 + 14, 100);
    put(108 + 16, 200);
    put(108 + 18, 300);
    hueshelf::ConversionRequest request;
    request.count = 3;
    request.entries = entries.data();
    hueshelf::ConversionResult result;
    ASSERT_EQ(LibraryConversionCallback(5, &request, &result), 0);
    ASSERT_NE(result.block, nullptr);
    // The lambda reads through the result by reference, so after the second call it looks at the
    // new block. Entries in the result are 22 bytes apart, with RGB again from offset 14.
    auto word = [&result](size_t at) { return uint16_t(result.block[at] | (result.block[at + 1] << 8)); };
    EXPECT_EQ(word(14), 0) << "black";
    EXPECT_EQ(word(22 + 14), 65535) << "white, its RGB replaced";
    // Without the flag the third entry's RGB is ignored. Its inks are all zero, so it comes out
    // white, with 65535 in place of 100.
    EXPECT_EQ(word(44 + 14), 65535) << "CMYK entries are converted";
    // The block belongs to the caller and is released with free. This has to happen before the
    // next call, which puts another pointer into the result.
    std::free(result.block);
    request.flags = 1;
    ASSERT_EQ(LibraryConversionCallback(5, &request, &result), 0);
    EXPECT_EQ(word(44 + 14), 100) << "RGB entries keep their RGB";
    std::free(result.block);
    // A request for a single entry is refused, while three entries were accepted.
    request.count = 1;
    EXPECT_EQ(LibraryConversionCallback(5, &request, &result), -1);
}

// ---- replacing colours

TEST_F(ColorListPanelTest, ReplacingTwoColoursByAnUnnamedDocumentColour) {
    Color6* a = AddNamed(65535, 0, 0);
    Color6* b = AddNamed(0, 65535, 0);
    OPtr<Color6> unnamed(NewColor6());
    unnamed->SetCMYK(0, 0, 65535, 0);
    OPtr<MList> one(NewMList(classid::kColor6));
    one->Append(unnamed.get());
    // The command is used directly, because adding through the panel would give the colour a name.
    // The assertion below makes sure that it has none when the replacing starts.
    OPtr<AddColorsCmd> add(AddColorsCmd::Create(doc, CommandName(63), Colors(), one.get(), -1));
    doc->DoCommand(add.get());
    doc->NotifyChanges(true);
    ASSERT_EQ(ItemNameText(unnamed.get()), "");
    Element* first = AddRect();
    Element* second = AddRect();
    FillWith(first, a);
    FillWith(second, b);
    const std::vector<uint8_t> before = Bytes();
    const int32_t count = Colors()->Count(), start = Position();
    OPtr<MList> selected(NewMList(classid::kColor6));
    selected->Append(a);
    selected->Append(b);
    ASSERT_TRUE(ReplaceColorsWithDocumentColor(doc, selected.get(), unnamed.get()));
    doc->NotifyChanges(true);
    EXPECT_EQ(Colors()->Count(), count - 1) << "one named colour in, two out";
    EXPECT_EQ(lp->IndexOf(a), -1);
    EXPECT_EQ(lp->IndexOf(b), -1);
    auto* by = ObjectCast<Color6>(ColorOf(first, "fill"));
    ASSERT_NE(by, nullptr);
    // Both elements must share one object. Two equal copies would look right, but would no longer
    // change together.
    EXPECT_EQ(ColorOf(second, "fill"), by);
    EXPECT_GE(lp->IndexOf(by), 0);
    EXPECT_NE(ItemNameText(by), "");
    uint16_t cmyk[4];
    by->GetCMYK(cmyk);
    // Full yellow shows that the named colour kept the values of the unnamed one it came from.
    EXPECT_EQ(cmyk[2], 65535);
    EXPECT_EQ(Position(), start + 1) << "one step";
    Undo();
    EXPECT_EQ(Bytes(), before);
    // Nothing to replace: no step.
    OPtr<MList> self(NewMList(classid::kColor6));
    self->Append(a);
    EXPECT_FALSE(ReplaceColorsWithDocumentColor(doc, self.get(), a));
    EXPECT_EQ(Position(), start);
}

TEST_F(ColorLibraryModuleTest, ReplacingWithALibraryColourTakesTheLastColoursPlace) {
    Color6* a = AddNamed(65535, 0, 0);
    Color6* b = AddNamed(0, 65535, 0);
    Element* rect = AddRect();
    FillWith(rect, b);
    // Two colours leave and the first of them stands before the second, which moves the place up
    // by one: with the pair at 5 and 6 the new colour lands on 5.
    const int32_t at = lp->IndexOf(b) - 1;
    OPtr<MList> selected(NewMList(classid::kColor6));
    selected->Append(a);
    selected->Append(b);
    const std::vector<uint8_t> before = Bytes();
    ASSERT_TRUE(ReplaceWithLibraryColor(doc, 0, "", "", selected.get()));
    doc->NotifyChanges(true);
    Color6* orange = Named("Process Orange");
    ASSERT_NE(orange, nullptr);
    EXPECT_EQ(lp->IndexOf(orange), at);
    EXPECT_EQ(ColorOf(rect, "fill"), orange);
    EXPECT_EQ(lp->GetCurrentColor(), orange);
    EXPECT_EQ(lp->IndexOf(a), -1);
    Undo();
    EXPECT_EQ(Bytes(), before);
}

// A style that uses a removed colour keeps the colour's values.
TEST_F(ColorListPanelTest, RemovingAColourUpdatesTheStylesThatUseIt) {
    Color6* teal = AddNamed(0, 40000, 40000);
    Element* rect = AddRect();
    FillWith(rect, teal);
    OPtr<UString> styleName(NewUString("Teal style"));
    OPtr<StylePropLst> style(NewStylePropLst(styleName.get()));
    // The style gets a clone of the fill with a reference of its own to the colour. Removing the
    // colour has to reach it there; changing the rectangle is not enough.
    OPtr<Object> fill(rect->GetAttr(MNameIntern("fill"))->Clone());
    style->Put(MNameIntern("fill"), fill.get());
    // Appended without a command, so the step count is read after this and the undo below takes
    // back the removal alone.
    doc->AccessBlock()->GetStyleList()->Append(style.get());
    const int32_t start = Position();
    OPtr<MList> one(NewMList(classid::kColor6));
    one->Append(teal);
    RemoveDocumentColors(doc, one.get(), 1);
    doc->NotifyChanges(true);
    ASSERT_EQ(lp->IndexOf(teal), -1);
    // The style is fetched from the list again instead of through the local pointer, so the check
    // also holds if the removal puts another object in its place.
    auto* now = ObjectCast<PropLst>(doc->AccessBlock()->GetStyleList()->At(
        doc->AccessBlock()->GetStyleList()->Count() - 1));
    ASSERT_NE(now, nullptr);
    auto* p = ObjectCast<Procedure>(now->Get(MNameIntern("fill")));
    ASSERT_NE(p, nullptr);
    Object* c = nullptr;
    p->AccessColor(&c, 0, true);
    auto* copy = ObjectCast<Color6>(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, teal) << "the style lets go of the removed colour";
    EXPECT_TRUE(SameLook(copy, teal));
    EXPECT_EQ(Position(), start + 1);
    Undo();
    p = ObjectCast<Procedure>(style->Get(MNameIntern("fill")));
    // Cleared first, so that a colour left from the earlier read cannot pass for the result.
    c = nullptr;
    p->AccessColor(&c, 0, true);
    EXPECT_EQ(c, teal) << "undone";
}

// A symbol whose artwork uses a removed colour keeps the colour's values.
TEST_F(ColorListPanelTest, RemovingAColourUpdatesTheSymbolsThatUseIt) {
    Color6* rose = AddNamed(60000, 20000, 30000);
    Element* rect = AddRect();
    FillWith(rect, rose);
    // The clone keeps the same colour in its fill but is a separate element inside the symbol, out
    // of reach of a walk over the page's elements.
    OPtr<Element> artwork(static_cast<Element*>(rect->Clone()));
    OPtr<UString> name(NewUString("Rose mark"));
    OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), artwork.get()));
    auto* library = ObjectCast<MList>(doc->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    library->Append(symbol.get());
    const int32_t start = Position();
    OPtr<MList> one(NewMList(classid::kColor6));
    one->Append(rose);
    RemoveDocumentColors(doc, one.get(), 1);
    doc->NotifyChanges(true);
    ASSERT_EQ(lp->IndexOf(rose), -1);
    // The contents are asked for again after the removal and once more after the undo, because
    // either step may put another element there.
    auto* now = ObjectCast<Color6>(ColorOf(symbol->GetContents(), "fill"));
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, rose);
    EXPECT_TRUE(SameLook(now, rose));
    EXPECT_EQ(Position(), start + 1);
    Undo();
    EXPECT_EQ(ColorOf(symbol->GetContents(), "fill"), rose) << "undone";
}

// The replace dialog over two selected rows: the document colour chosen in
// its list replaces both; every menu item is grey while it is open.
TEST_F(ColorListPanelTest, TheReplaceDialogReplacesTheSelectedRows) {
    Color6* a = AddNamed(65535, 0, 0);
    Color6* b = AddNamed(0, 65535, 0);
    Color6* by = AddNamed(0, 0, 65535);
    Element* rect = AddRect();
    FillWith(rect, a);
    view->SetCurrentRow(-1, false);
    view->SetCurrentRow(ca->RowOfIndex(lp->IndexOf(a)), false);
    // The current row is selected first and the second one toggled in addition; setting it as
    // current could drop the first from the selection.
    view->ToggleRowSelection(ca->RowOfIndex(lp->IndexOf(b)));
    ASSERT_EQ(view->GetSelectionCount(), 2);
    // The choice in the dialog lists the document's colours in list order, so the index of the
    // colour is also its entry there.
    const int32_t target = lp->IndexOf(by);
    auto greyed = std::make_shared<bool>(false);
    auto seen = std::make_shared<bool>(false);
    // Set up before the dialog is opened, since the call that runs it returns only when it is
    // closed. The closure looks for a visible window with the choice control.
    plat::testing::repeatUntil([this, target, greyed, seen] {
        for (plat::WindowId w : plat::topLevels()) {
            plat::WindowId choice = plat::dlgItem(w, kReplaceColorChoice);
            if (!choice || !plat::isVisible(w))
                continue;
            *seen = true;
            plat::MenuId menu = plat::subMenu(ca->GetPanelMenu(), 0);
            ca->UpdateMenus();
            *greyed = (plat::menuState(menu, kColorNewCommand, plat::MF_BYCOMMAND) & plat::MF_GRAYED) != 0;
            plat::send(choice, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(target), 0);
            // Setting the selection by message sends no notification, as in Windows, so the test
            // sends the one that a user's choice would cause. The high word carries the
            // notification and the low word the control's number.
            plat::send(w, plat::Ev::Command, kReplaceColorChoice,
                       (uintptr_t(plat::CBN_SELCHANGE) << 16) | kReplaceColorChoice, intptr_t(choice));
            // Choosing a document colour has to switch the dialog to replacing by a document
            // colour, with no click on that button.
            EXPECT_EQ(plat::isDlgButtonChecked(w, kReplaceByDocumentItem), uint32_t(plat::BST_CHECKED));
            plat::send(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
            return true;
        }
        return false;
    });
    const int32_t start = Position();
    EXPECT_TRUE(RunReplaceColorDialog(ca));
    doc->NotifyChanges(true);
    EXPECT_TRUE(*seen);
    EXPECT_TRUE(*greyed) << "the menus are grey while the dialog is open";
    EXPECT_FALSE(ca->IsReplaceDialogOpen());
    EXPECT_EQ(lp->IndexOf(a), -1);
    EXPECT_EQ(lp->IndexOf(b), -1);
    EXPECT_EQ(ColorOf(rect, "fill"), by);
    EXPECT_EQ(Position(), start + 1);
}

// With only text selected the typing attributes' colours show; with other
// elements selected they do not.
TEST_F(ColorListPanelTest, ATextSelectionShowsItsTypingColours) {
    Color6* red = AddNamed(65535, 0, 0);
    Element* rect = AddRect();
    FillWith(rect, red);
    OPtr<VDict> tags(NewTagSet());
    const std::u16string chars = u"Colour";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
    OPtr<TextFormatter> block;
    {
        // The text column is made with this document as the current one. The inner block ends the
        // scope right after, so the rest of the test runs without it; the reference is declared
        // outside because it is needed later.
        CurrentDocContextScope scope(doc);
        block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{F(20), F(20), F(200), F(80)});
    }
    doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
    OPtr<VDict> typing(NewTagSet());
    OPtr<Object> fill(rect->GetAttr(MNameIntern("fill"))->Clone());
    const TagValue v = TagValue::Obj(fill.get());
    typing->PutTag(kTypingFillTag, &v);
    // A rectangle selected: the typing colours are not the selection's.
    Select(rect);
    // FillWith left the red fill showing. It is cleared here, so that a null further down means
    // that the typing colours were ignored.
    ca->ShowSelectionColors(nullptr, nullptr);
    doc->SetValue("TextAttrsCur", typing.get());
    doc->NotifyChanges(true);
    EXPECT_EQ(ca->GetShownFill(), nullptr);
    // The text selected: its typing fill shows.
    Select(block.get());
    // The same set is already stored from the first half. It is taken out and the change
    // published, so that putting it in again is a real change for the panel to notice.
    doc->SetValue("TextAttrsCur", nullptr);
    doc->NotifyChanges(true);
    doc->SetValue("TextAttrsCur", typing.get());
    doc->NotifyChanges(true);
    EXPECT_EQ(ca->GetShownFill(), red);
}

// ---- the window side: targets, well, panel close

TEST_F(ColorListPanelTest, TargetButtonsShowTheSelectionsColours) {
    Color6* red = AddNamed(65535, 0, 0);
    Element* rect = AddRect();
    FillWith(rect, red);
    plat::WindowId sheet = ca->GetDialogWindow();
    ASSERT_NE(sheet, 0u);
    plat::WindowId fillButton = plat::dlgItem(sheet, kFillTargetButton);
    ASSERT_NE(fillButton, 0u);
    EXPECT_EQ(ca->GetShownFill(), red);
    plat::invalidate(fillButton, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(fillButton);
    const fwtest::WindowPixels pixels = fwtest::SnapshotWindow(fillButton);
    // The button must be wide enough for its centre to lie clear of the frame, or the pixel
    // checked next could belong to the border.
    ASSERT_GT(pixels.width, 8);
    EXPECT_EQ(pixels.pixel(pixels.width / 2, pixels.height / 2) & 0xFFFFFF, 0x0000FFu) << "red inside";
    // None: the black-framed cross, no red.
    ClickRow(ca->StandardCount());
    EXPECT_EQ(ca->GetShownFill(), nullptr);
    plat::invalidate(fillButton, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(fillButton);
    const fwtest::WindowPixels none = fwtest::SnapshotWindow(fillButton);
    int32_t reds = 0;
    // The whole button is searched and not just the centre, so a remainder of the red swatch at
    // its edge would be found too.
    for (uint32_t c : none.colours)
        reds += (c & 0xFFFFFF) == 0x0000FFu ? 1 : 0;
    EXPECT_EQ(reds, 0);
    // The drop well shows its picture: white with black in the middle.
    plat::WindowId well = plat::dlgItem(sheet, kColorDropWell);
    plat::invalidate(well, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(well);
    const fwtest::WindowPixels w = fwtest::SnapshotWindow(well);
    ASSERT_GT(w.width, 12);
    EXPECT_EQ(w.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(w.pixel(w.width / 2, w.height / 2) & 0xFFFFFF, 0u) << "the plus";
}

TEST_F(ColorListPanelTest, AColourDroppedOnATargetAppliesAtOnce) {
    Color6* green = AddNamed(0, 65535, 0);
    Element* rect = AddRect();
    Select(rect);
    const plat::Rect r = plat::windowRect(plat::dlgItem(ca->GetDialogWindow(), kStrokeTargetButton));
    // The position is in screen coordinates, the centre of the stroke button. The drop goes to the
    // stroke whatever target is current, and no click follows it.
    ASSERT_TRUE(ca->DropOnTarget((r.left + r.right) / 2, (r.top + r.bottom) / 2, green));
    doc->NotifyChanges(true);
    EXPECT_EQ(ColorOf(rect, "stroke"), green);
    // A point well outside the button hits no target. The call returns false, so the caller can
    // tell that the drop was not taken.
    EXPECT_FALSE(ca->DropOnTarget(r.right + 500, r.bottom + 500, green));
}

TEST_F(ColorListPanelTest, ClosingThePanelClosesItsManager) {
    KUITabPanel* panel = FindSheetTabPanel(classid::kColorLP);
    ASSERT_NE(panel, nullptr);
    // Goes the way of the window's close box. The fixture's pointers belong to the panel closed
    // here, so the test asks the application for the panel from now on.
    plat::send(panel->GetHandle(), plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
    EXPECT_EQ(app->FindPanel(classid::kColorLP), nullptr);
    // Window > Colors opens a fresh one.
    ASSERT_TRUE(aide->DoCommand(267, nullptr, false, 0));
    EXPECT_NE(app->FindPanel(classid::kColorLP), nullptr);
}

// New colours come from the mixer (a spot copy when new colours are spot);
// the Alt-click description names the colour and its values.
TEST_F(ColorListPanelTest, NewColoursTakeTheMixersColour) {
    OPtr<Color6> mixed(NewColor6());
    mixed->SetCMYK(0, 32768, 65535, 0);
    // From here on, a new colour takes these values in place of the default black.
    SetMixerColor(mixed.get());
    const int32_t count = Colors()->Count();
    ca->RunCommand(kColorNewCommand);
    doc->NotifyChanges(true);
    ASSERT_EQ(Colors()->Count(), count + 1);
    auto* added = ObjectCast<Color6>(Colors()->At(count));
    ASSERT_NE(added, nullptr);
    uint16_t cmyk[4];
    added->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[1], 32768);
    EXPECT_FALSE(added->IsSpot(nullptr));
    // The preference is global. It is switched on for the one command and back straight after,
    // before an assertion could end the test early.
    SetPrefByName("SpotColor", "Yes");
    ca->RunCommand(kColorNewCommand);
    doc->NotifyChanges(true);
    SetPrefByName("SpotColor", "No");
    ASSERT_EQ(Colors()->Count(), count + 2);
    EXPECT_TRUE(ObjectCast<Color6>(Colors()->At(count + 1))->IsSpot(nullptr));
    const std::string text = DescribeColor(added);
    // A reverse search limited to position 0 tests for a prefix: the description has to begin with
    // the name.
    EXPECT_EQ(text.rfind(ItemNameText(added), 0), 0u) << text;
    // 32768 of 65535 is shown as 50 percent and 65535 as 100.
    EXPECT_NE(text.find("M 50%  Y 100%"), std::string::npos) << text;
    // Alt-click on the row shows it and applies nothing.
    std::vector<std::string> shown;
    ListPanelPrompts prompts;
    prompts.message = [&shown](const std::string& title, const std::string& body) { shown.push_back(title + ":" + body); };
    // This replaces the fixture's set as a whole, so warnings are no longer recorded in this test.
    // The message handler writes to the local list above.
    SetListPanelPromptsForTesting(prompts);
    Element* rect = AddRect();
    Select(rect);
    Object* before = ColorOf(rect, "fill");
    // The key state is global, so Alt is held down for this one click and released right after.
    plat::testing::setAsyncKey(plat::VK_MENU, true);
    ClickRow(ca->RowOfIndex(count));
    plat::testing::setAsyncKey(plat::VK_MENU, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Color:" + text);
    // Compared with the object from before the click instead of with null, so the check does not
    // depend on the fill a new rectangle starts with.
    EXPECT_EQ(ColorOf(rect, "fill"), before);
}

}  // namespace colorlistpanel_test
