// The tints panel in the running application on Qt's offscreen platform:
// colours shown and dropped on it, the colour of each well, tints added to
// the document's colour list and the shown base following that list.
#include <gtest/gtest.h>

#include <string>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MName.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Panels/TintsPanel.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"

namespace tintspanel_test {

using namespace iw;

// The tint value of a whole percentage: the smallest that names and shows
// as that percentage.
constexpr uint16_t Value(uint32_t p) { return uint16_t(p >= 100 ? 65535 : (p * 65536 + 99) / 100); }

// Each test starts with an open document and the tints panel shown. The tests drive the panel as a
// user would, with window messages and field text sent to its sheet, and then read the outcome
// from three places: the aide for the base and percentage, the manager for the shown colour, and
// the document for its colour list and command stack.
class TintsPanel : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        // A fatal assertion inside a called function returns from that function alone, so this
        // wrapper is what stops SetUp before it uses an application that failed to start.
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-tintspanel", false));
        manager = ObjectCast<TintMgr>(app->ShowPanel(classid::kTintMgr, true, true, true));
        ASSERT_NE(manager, nullptr);
        // The cast gives null for an aide of another type, so it is checked before the window is
        // taken from it.
        aide = dynamic_cast<TintMgrAide*>(manager->PeekAide());
        ASSERT_NE(aide, nullptr);
        w = aide->Window();
        ASSERT_NE(w, 0u);
    }
    // The answer hook and the preference are not part of the fixture object, so a value set by one
    // test would carry over to the next. gtest calls this even after a failed assertion in the
    // test body.
    void TearDown() override {
        SetNewTintAnswerForTesting(nullptr);
        SetPrefByName("SplitColorWell", "No");
        AppDocumentTest::TearDown();
    }
    MList* Colors() { return ObjectCast<MList>(doc->GetValue("ColorList")); }
    // Yellow and black stay 0, so two colours made here differ by name, cyan and magenta alone.
    OPtr<Color6> Named(const char* name, uint16_t c, uint16_t m) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, m, 0, 0);
        OPtr<UString> text(NewUString(name));
        color->SetName(text.get());
        return color;
    }
    OPtr<TintColor6> Tint(Color6* base, uint16_t value) {
        OPtr<TintColor6> tint(NewTintColor6());
        tint->Init(base, value);
        return tint;
    }
    std::string Field() { return plat::dlgItemText(w, kTintPercentField); }
    // The record lives on the stack and travels as an address, so the message must be handled
    // before the call returns. Its position is left alone because the message goes straight to the
    // base well.
    void Drop(Object* color) {
        DropRecord drop;
        drop.object = color;
        plat::sendDlgItem(w, kTintBaseWell, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    }
    // Compared as a difference between two readings: a rise of 1 means one command, however many
    // list entries it added.
    int32_t Steps() { return doc->GetCommandStack()->GetPosition(); }

    TintMgr* manager = nullptr;
    TintMgrAide* aide = nullptr;
    plat::WindowId w = 0;
};

// The drops build on each other: the 40 left by the tint is what the plain colour must keep, so
// the order matters.
TEST_F(TintsPanel, DroppedColoursMoveTheBaseOrOnlyThePercentage) {
    OPtr<Color6> red = Named("Red", 0, 65535);
    Drop(red.get());
    // Pointers are compared, so the base has to be the dropped object itself and not an equal
    // copy.
    EXPECT_EQ(aide->GetBase(), red.get());
    EXPECT_EQ(manager->GetShownColor(), red.get());
    plat::setDlgItemText(w, kTintPercentField, "25");
    EXPECT_EQ(aide->CustomPercent(), 25);

    // A tint of the present base only moves the percentage.
    OPtr<TintColor6> forty = Tint(red.get(), uint16_t(Value(40)));
    Drop(forty.get());
    EXPECT_EQ(aide->GetBase(), red.get());
    EXPECT_EQ(Field(), "40");

    // A plain colour becomes the base and the percentage stays.
    OPtr<Color6> blue = Named("Blue", 65535, 0);
    Drop(blue.get());
    EXPECT_EQ(aide->GetBase(), blue.get());
    EXPECT_EQ(Field(), "40");

    // Dropped on the sheet over well 150: the sheet finds the well.
    OPtr<Color6> plum = Named("Plum", 30000, 50000);
    // A drop on the sheet names no well, so the record carries a point: the centre of the well's
    // window rectangle.
    const plat::Rect r = plat::windowRect(plat::dlgItem(w, 150));
    DropRecord onSheet;
    onSheet.x = (r.left + r.right) / 2;
    onSheet.y = (r.top + r.bottom) / 2;
    onSheet.object = plum.get();
    plat::send(w, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&onSheet));
    EXPECT_EQ(aide->GetBase(), plum.get());

    // Typed values beyond the bar's range are brought back into it.
    plat::setDlgItemText(w, kTintPercentField, "250");
    // The change notification is sent by hand, with the field's id and EN_CHANGE packed together;
    // after it 250 must read 100.
    plat::send(w, plat::Ev::Command, kTintPercentField, plat::makeWparam(kTintPercentField, plat::EN_CHANGE),
               intptr_t(plat::dlgItem(w, kTintPercentField)));
    EXPECT_EQ(Field(), "100");
}

TEST_F(TintsPanel, EachWellGivesItsColour) {
    OPtr<Color6> base = Named("Green", 65535, 0);
    aide->SetColor(base.get(), true);
    plat::setDlgItemText(w, kTintPercentField, "35");
    // Wells 130 and 190 give their number less 100 as the percentage, so 130 expects Value(30) =
    // (1966080 + 99) / 100 = 19661. Well 200 follows the typed 35, and 210 gives either that or
    // the base, depending on the preference. The tint of a base row is a placeholder that is not
    // compared.
    const struct {
        uint32_t well;
        const char* split;
        bool base;
        uint16_t tint;
    } cases[] = {
        {100, "No", true, 0},         {130, "No", false, Value(30)}, {190, "No", false, Value(90)},
        {200, "No", false, Value(35)}, {210, "No", false, Value(35)}, {210, "Yes", true, 0},
        {200, "Yes", false, Value(35)},
    };
    for (const auto& c : cases) {
        // CurrentColor takes no argument; the preference and the last pressed well decide its
        // result, so both are set first.
        SetPrefByName("SplitColorWell", c.split);
        SetLastPressedTintWellForTesting(c.well);
        Object* color = aide->CurrentColor();
        ASSERT_NE(color, nullptr) << c.well;
        if (c.base) {
            EXPECT_EQ(color, base.get()) << c.well << " " << c.split;
            // A base row ends here, since the plain base colour is no TintColor6 and the cast
            // below would give null.
            continue;
        }
        auto* tint = ObjectCast<TintColor6>(color);
        ASSERT_NE(tint, nullptr) << c.well << " " << c.split;
        EXPECT_EQ(tint->GetBase(), base.get()) << c.well;
        EXPECT_EQ(tint->GetOwnTint(), c.tint) << c.well << " " << c.split;
    }
}

TEST_F(TintsPanel, AddedTintsBringTheirBaseAndFreeNamesAsOneStep) {
    MList* list = Colors();
    ASSERT_NE(list, nullptr);
    // The count is also the index of the next appended entry, so the checks hold whatever colours
    // the document starts with.
    const int32_t before = list->Count(), steps = Steps();
    OPtr<Color6> base = Named("Ochre", 0, 20000);
    OPtr<TintColor6> tint = Tint(base.get(), 32767);

    OPtr<TintColor6> first(AddTintToColorList(doc, tint.get(), "Pale", true));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(list->Count(), before + 2);  // the base, then the tint
    EXPECT_EQ(Steps(), steps + 1);
    auto* listedBase = ObjectCast<Color6>(list->At(before));
    ASSERT_NE(listedBase, nullptr);
    EXPECT_EQ(listedBase->GetNameText(), "Ochre");
    EXPECT_TRUE(listedBase->IsSpot(nullptr));
    // The returned tint must hang on the list's entry, which is why the comparison uses listedBase
    // and not the local colour.
    EXPECT_EQ(first->GetBase(), listedBase);
    EXPECT_EQ(first->GetNameText(), "Pale");

    // The base is in the list now: only the tint is added, its taken name
    // made free.
    OPtr<TintColor6> second(AddTintToColorList(doc, tint.get(), "Pale", true));
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(list->Count(), before + 3);
    EXPECT_EQ(second->GetNameText(), "Pale-1");
    // The tint passed in was built on the local base, yet the added one must again refer to the
    // listed entry.
    EXPECT_EQ(second->GetBase(), listedBase);

    // Through the dialog's answer: the tint of the panel's custom well.
    aide->SetColor(listedBase, true);
    plat::setDlgItemText(w, kTintPercentField, "60");
    // This stands in for the dialog: it supplies the name, leaves the flag as it was and accepts
    // by returning true.
    SetNewTintAnswerForTesting([](TintColor6*, std::string* name, bool*) {
        *name = "Pale";
        return true;
    });
    plat::send(w, plat::Ev::Command, kTintAddButton, plat::makeWparam(kTintAddButton, 0), 0);
    // Fatal, because the next line reads the entry at before + 3.
    ASSERT_EQ(list->Count(), before + 4);
    auto* third = ObjectCast<TintColor6>(list->At(before + 3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetNameText(), "Pale-2");
    // 60 % of 65536 is 39321.6, and Value rounds it up to 39322.
    EXPECT_EQ(third->GetOwnTint(), uint16_t(Value(60)));

    // Added under its display name, the percentage the one shown.
    OPtr<TintColor6> fourteen = Tint(listedBase, TintWellValue(kTintCustomWell, 14));
    OPtr<TintColor6> named(AddTintWithItsName(fourteen.get()));
    ASSERT_NE(named.get(), nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the name open.
    EXPECT_EQ(named->GetNameText().rfind("14%", 0), 0u) << named->GetNameText();
}

TEST_F(TintsPanel, ABaseGoneFromTheListIsShownAsAnUnnamedCopy) {
    MList* list = Colors();
    ASSERT_NE(list, nullptr);
    // This colour is never added to the list, so the search has nothing to find.
    OPtr<Color6> gone = Named("Vanished", 1000, 2000);
    manager->ShowColor(gone.get());
    manager->RefindShownColor(list);
    auto* shown = ObjectCast<Color6>(manager->GetShownColor());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, gone.get());
    EXPECT_EQ(shown->GetName(), nullptr);
    uint16_t a[4], b[4];
    // The components are compared as well, because the copy may lose its name but not its colour.
    shown->GetCMYK(a);
    gone->GetCMYK(b);
    EXPECT_EQ(std::vector<uint16_t>(a, a + 4), std::vector<uint16_t>(b, b + 4));
    EXPECT_EQ(aide->GetBase(), shown);

    // A listed colour is found again by its name.
    auto* listed = ObjectCast<Color6>(list->At(list->Count() - 1));
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(listed->GetName(), nullptr);
    // The clone has the same name but another address, so the last check passes only if the shown
    // colour was replaced by the list's own entry.
    OPtr<Color6> twin(ObjectCast<Color6>(listed->Clone()));
    manager->ShowColor(twin.get());
    manager->RefindShownColor(list);
    EXPECT_EQ(manager->GetShownColor(), listed);
}

TEST_F(TintsPanel, WithoutADocumentTheSheetIsDisabled) {
    const plat::WindowId field = plat::dlgItem(w, kTintPercentField), well = plat::dlgItem(w, kTintBaseWell);
    EXPECT_TRUE(plat::isEnabled(field));
    // The document itself stays open; the null in the notification is what disables the controls,
    // and sending the document again enables them.
    manager->Notify(MNameIntern("DocMan"), nullptr);
    EXPECT_FALSE(plat::isEnabled(field));
    EXPECT_FALSE(plat::isEnabled(well));
    EXPECT_TRUE(plat::isEnabled(w));
    manager->Notify(MNameIntern("DocMan"), doc);
    EXPECT_TRUE(plat::isEnabled(field));
}

}  // namespace tintspanel_test
