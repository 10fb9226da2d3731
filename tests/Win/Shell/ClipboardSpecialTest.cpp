// Copy Special and Paste Special: the text index of each data type, the
// entries of a type, the Copy Special dialog driven as a user drives it
// (the bitmap and DIB lines always there, the fourth EPS-with-preview line
// and what it sets, the last choice selected again by its text, Cancel
// copying nothing) and the Paste Special entries over the readable types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/UISettings.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/ClipboardSpecial.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "support/FixedLiterals.h"
#include "tests/support/DialogDriver.h"

namespace iw::clipboard_special_test {
namespace {

using testlit::F;

// Runs the Copy Special dialog and the Paste Special entry builder against a one-rectangle
// document and a blackboard made for each test. The tests append type names to lists on that
// board, then compare the offered lines, their texts and the values left behind with the numbered
// string lists. A modal dialog holds its caller until it closes, so a callback called at each tick
// finds the dialog, reads it and posts the answer, and the checks follow once the run returns. The
// board, the current document and the pasteboard are reached through globals, so the fixture
// installs them before a test and detaches them before their owners go.
class WritesAnything : public Writer {
    IW_OBJECT_CLASS(WritesAnything, classid::kWriter)
public:
    WritesAnything() = default;
    // Writes nothing, since the tests look at which types are offered and returned and not at
    // written bytes.
    void Write(MName*, MStream*, Object*, Object*, MFile*) override {}
};

class ClipboardSpecial : public fwtest::LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        plat::resetSettings();
        board = NewBlackBoard();
        SetAppBoard(board.get());
        // Types() hands these lists back for a test to append to, so each must be an MList on the
        // board before the test body runs.
        for (const char* key : {"PBPrefWriteFormat", "PBPrefReadFormat", "PBReadTypes", "PBElemWriteTypes"}) {
            OPtr<MList> list(NewMList());
            board->Declare(MNameIntern(key), list.get());
        }
        board->Declare(MNameIntern("Pasteboard"), nullptr);
        board->Declare(MNameIntern("DoingCopyPasteSpecial"), SharedNo());
        // Both conversion values start as null, so what a test finds here after OK was set by that
        // run.
        board->Declare(MNameIntern("CopySpecialColorConversion"), nullptr);
        board->Declare(MNameIntern("CopySpecialPhotoshop4"), nullptr);
        doc = std::make_unique<DocMan>();
        {
            // The path is made with doc as the document context, and the block closes that scope
            // before the insertion.
            CurrentDocContextScope scope(doc.get());
            rect = NewRectPath(FixedRect{F(0), F(0), F(100), F(50)});
        }
        doc->InsertElement(rect.get(), doc->GetDefaultLayer(), kAppendIndex);
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(rect.get());
        doc->SetSelection(selection.get(), false);
        // RunClipboardSpecial takes only a command number, unlike the dialog's Run, which is given
        // doc directly.
        SetCurrentDocMan(doc.get());
    }
    void TearDown() override {
        // The pasteboard is shared between tests; contents left in it would fail the check for
        // null contents after a Cancel.
        PasteBd::Get().Clear();
        // The global pointer is taken away before doc is destroyed, as is done below for the
        // board.
        SetCurrentDocMan(nullptr);
        rect.reset();
        doc.reset();
        SetAppBoard(nullptr);
        board.reset();
        LanguageFrameworkTest::TearDown();
    }

    // Interned names are equal by pointer, which is why the tests can compare MName pointers with
    // EXPECT_EQ.
    static MName* T(const char* name) { return MNameIntern(name); }
    MList* Types(const char* key) { return ObjectCast<MList>(board->Lookup(MNameIntern(key))); }
    // A value that is not an MString reads as empty text, so a wrong value fails the comparison
    // instead of being dereferenced.
    std::string Value(const char* key) {
        Object* v = board->Lookup(MNameIntern(key));
        auto* text = ObjectCast<MString>(v);
        return text ? text->GetString() : std::string();
    }

    static std::vector<std::string> Lines(plat::WindowId dialog) {
        std::vector<std::string> out;
        const auto count = plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < count; ++i) {
            // LB_GETTEXT is told no buffer size, so 260 bytes must hold the longest line and its
            // terminator.
            std::string text(260, '\0');
            plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i),
                              reinterpret_cast<intptr_t>(text.data()));
            // Cuts the zero padding. A three-letter line would otherwise stay 260 characters long
            // and never equal the three-character string from the list.
            text.resize(std::strlen(text.c_str()));
            out.push_back(text);
        }
        return out;
    }

    // Runs Copy Special; at the first tick the driver sees the lines, the
    // selected one, and answers with the line (or Cancel for -1).
    intptr_t RunCopySpecial(MList* types, const std::string& choose, std::vector<std::string>* lines,
                            std::string* selected, std::string* description) {
        // Neither answer of the dialog, 1 for OK and 0 for Cancel, so a run that never took place
        // shows.
        intptr_t result = -1;
        bool done = false;
        fwtest::RunWithDialogDriver(
            "CopySpecialDriver",
            [&] {
                const plat::WindowId dialog = plat::activeWindow();
                // The driver can tick again while the posted answer is still waiting; done keeps
                // it from answering twice.
                if (done || !dialog || !plat::isDialog(dialog))
                    return;
                done = true;
                *lines = Lines(dialog);
                const auto at = plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0);
                *selected = at >= 0 && size_t(at) < lines->size() ? (*lines)[size_t(at)] : "";
                // Empty text stands for Cancel, and the description is then left as it was.
                if (choose.empty()) {
                    // Posted rather than sent, so the callback returns before the dialog handles
                    // the button.
                    plat::post(dialog, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, plat::BN_CLICKED), 0);
                    return;
                }
                const auto line = std::find(lines->begin(), lines->end(), choose) - lines->begin();
                plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_SETCURSEL, uintptr_t(line), 0);
                // Setting the selection by message does not notify the dialog, so the notification
                // is made by hand. It is sent, not posted, so that the description is up to date
                // when read next.
                plat::send(dialog, plat::Ev::Command, kCopySpecialList,
                           plat::makeWparam(kCopySpecialList, plat::LBN_SELCHANGE), 0);
                *description = plat::text(plat::dlgItem(dialog, kCopySpecialDescription));
                plat::post(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
            },
            [&] {
                plat::testing::ExpectModalRuns expect;
                CCopySpecialDlg dialog;
                result = dialog.Run(types, doc.get(), frame);
            });
        return result;
    }

    OPtr<BlackBoard> board;
    std::unique_ptr<DocMan> doc;
    OPtr<Path> rect;
};

TEST_F(ClipboardSpecial, EachTypeHasItsTextIndexAndEntries) {
    struct Case {
        const char* type;
        // Equals the name index of the type's single entry, except for DataTypeEPSDocument: its
        // index is 5, while its entries use names 7, 8, 9, 10 and 15.
        int32_t index;
        std::vector<std::array<int16_t, 4>> entries;  // name, description, conversion, Photoshop
    } cases[] = {
        {"DataTypeASCII", 1, {{1, 1, 0, 0}}},
        {"DataTypeBMP", 2, {{2, 1, 0, 0}}},
        {"DataTypeWMF", 3, {{3, 1, 0, 0}}},
        {"DataTypeDIB", 4, {{4, 1, 0, 0}}},
        {"DataTypeEPSDocument", 5, {{7, 6, 1, 0}, {8, 7, 0, 0}, {9, 2, 2, 0}, {10, 3, 2, 3}, {15, 4, 2, 4}}},
        {"DataTypeEPS", 6, {{6, 5, 0, 0}}},
        {"DataTypeRTF", 11, {{11, 1, 0, 0}}},
        {"DataTypeIPTC", 12, {{12, 1, 0, 0}}},
        {"DataTypeEMF", 14, {{14, 1, 0, 0}}},
        {"DataTypeKVX3", 16, {{16, 8, 0, 0}}},
        {"DataTypePNG", 17, {{17, 1, 0, 0}}},
        {"DataTypeKVX4", 18, {{18, 9, 0, 0}}},
        {"DataTypeTIFF", 13, {{13, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipTypeIndex(T(c.type)), c.index) << c.type;
        // Compared as a whole, so the number and order of a type's entries count too.
        std::vector<std::array<int16_t, 4>> got;
        for (const CopySpecialEntry& e : CopySpecialEntries(T(c.type)))
            got.push_back({e.nameIndex, e.descriptionIndex, e.colorConversion, e.photoshop});
        EXPECT_EQ(got, c.entries) << c.type;
    }
    // The last two EPS-with-preview entries copy as EPS.
    const std::vector<CopySpecialEntry> eps = CopySpecialEntries(T("DataTypeEPSDocument"));
    // This entry has color conversion 2 like the two after it, but its Photoshop value is 0 and it
    // keeps the preview type.
    EXPECT_EQ(eps[2].type, T("DataTypeEPSDocument"));
    EXPECT_EQ(eps[3].type, T("DataTypeEPS"));
    EXPECT_EQ(eps[4].type, T("DataTypeEPS"));
    EXPECT_EQ(ClipTypeIndex(nullptr), 0);
    EXPECT_TRUE(CopySpecialEntries(nullptr).empty());
}

TEST_F(ClipboardSpecial, CopySpecialListsWritableTypesPlusTheBitmapsAndRemembersTheChoice) {
    RegisterWriter(classid::kWriter, T("DataTypeEPSDocument"), NewObject<WritesAnything>());
    RegisterWriter(classid::kWriter, T("DataTypeIPTC"), NewObject<WritesAnything>());
    // The order here is the order of the lines: 12 for IPTC, then the five EPS names, and nothing
    // for RTF.
    for (const char* type : {"DataTypeIPTC", "DataTypeEPSDocument", "DataTypeRTF"})
        Types("PBElemWriteTypes")->Append(T(type));
    const std::string fourth = LoadListString(kClipNameList, 10);
    // An empty text would make RunCopySpecial press Cancel instead of choosing a line.
    ASSERT_FALSE(fourth.empty());
    OPtr<MList> types(NewMList());
    std::vector<std::string> lines;
    std::string selected, description;
    EXPECT_EQ(RunCopySpecial(types.get(), fourth, &lines, &selected, &description), 1);
    // The native line, the five EPS lines (the RTF type has no writer that
    // writes), then the bitmap and DIB lines, which are always there.
    std::vector<std::string> expected;
    for (int item : {12, 7, 8, 9, 10, 15, 2, 4})
        expected.push_back(LoadListString(kClipNameList, item));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(selected, lines.front()) << "nothing remembered yet: line 0";
    std::string describe = LoadListString(kClipDescriptionList, 3);
    // Description 3 is a pattern; its %s takes the short name with the same index as the line, 10.
    describe.replace(describe.find("%s"), 2, LoadListString(kClipShortNameList, 10));
    EXPECT_EQ(description, describe);
    ASSERT_EQ(types->Count(), 1);
    // The chosen entry is {10, 3, 2, 3}: it returns plain EPS, color conversion 2 and Photoshop
    // value 3.
    EXPECT_EQ(types->At(0), T("DataTypeEPS"));
    // The conversion is stored as text and read back as 16.16 fixed point, so 2 becomes 131072.
    EXPECT_EQ(MStringToFixed(ObjectCast<MString>(board->Lookup(MNameIntern("CopySpecialColorConversion")))),
              2 << 16);
    EXPECT_EQ(Value("CopySpecialPhotoshop4"), "3");
    std::string remembered;
    ASSERT_TRUE(LoadSettingTextN("CopySpecial", kSettingNumberSuffix, remembered));
    EXPECT_EQ(remembered, fourth);
    // Reopened, the line chosen last time is selected by its text; Cancel
    // leaves the list empty.
    OPtr<MList> again(NewMList());
    lines.clear();
    EXPECT_EQ(RunCopySpecial(again.get(), "", &lines, &selected, &description), 0);
    EXPECT_EQ(selected, fourth);
    EXPECT_EQ(again->Count(), 0);
}

TEST_F(ClipboardSpecial, ACancelledCopySpecialCopiesNothing) {
    // The count belongs to the shared pasteboard and need not start at zero, so only a change
    // matters.
    const int32_t puts = PasteBd::Get().PutCount();
    bool answered = false;
    fwtest::RunWithDialogDriver(
        "CopySpecialCancel",
        [&] {
            const plat::WindowId dialog = plat::activeWindow();
            if (answered || !dialog || !plat::isDialog(dialog))
                return;
            answered = true;
            plat::post(dialog, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, plat::BN_CLICKED), 0);
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            RunClipboardSpecial(kCopySpecialCommand);
        });
    // Without this, the checks below would also pass if no dialog had opened.
    EXPECT_TRUE(answered);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts);
    EXPECT_EQ(PasteBd::Get().Contents(), nullptr);
    EXPECT_NE(board->Lookup(MNameIntern("DoingCopyPasteSpecial")), SharedYes());
}

TEST_F(ClipboardSpecial, PasteSpecialListsEachReadableTypeWithAFormatAndAText) {
    // Seven types go in and five come out, in the same order: DataTypeTIFF and DataTypeAnyContent
    // get no entry.
    for (const char* type : {"DataTypeIPTC", "DataTypeKVX4", "DataTypeTIFF", "DataTypeBMP", "DataTypeASCII",
                             "DataTypeEPS", "DataTypeAnyContent"})
        Types("PBReadTypes")->Append(T(type));
    // Comes before the entries and the expected rows, which both depend on the registered format
    // numbers.
    RegisterClipFormats();
    std::vector<MName*> types;
    const std::vector<plat::PasteEntry> entries = COlePasteSpecialDlg().BuildEntries(&types);
    struct Row {
        const char* type;
        uint32_t format;
        int32_t index;
    } rows[] = {{"DataTypeIPTC", RegisteredClipFormat(3), 12},
                {"DataTypeKVX4", RegisteredClipFormat(11), 18},
                {"DataTypeBMP", plat::CF_BITMAP, 2},
                {"DataTypeASCII", plat::CF_TEXT, 1},
                {"DataTypeEPS", RegisteredClipFormat(4), 6}};
    // Stops the test on a different count, since the loop uses one index for entries, types and
    // rows.
    ASSERT_EQ(entries.size(), std::size(rows));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(types[i], T(rows[i].type)) << i;
        EXPECT_EQ(entries[i].format, rows[i].format) << rows[i].type;
        EXPECT_EQ(entries[i].name, LoadListString(kClipNameList, rows[i].index)) << rows[i].type;
        EXPECT_EQ(entries[i].result, LoadListString(kClipResultList, rows[i].index)) << rows[i].type;
        // Two empty strings would satisfy the name comparison above, so the text itself must
        // exist.
        EXPECT_FALSE(entries[i].name.empty()) << rows[i].type;
    }
}

}  // namespace
}  // namespace iw::clipboard_special_test
