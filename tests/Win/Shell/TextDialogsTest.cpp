// The tab and leading dialogs driven as a user drives them, the type size
// dialog's field and answer, and the case-change exception words spread
// over their fifty preference keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/AppResources.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "text/content/TagSets.h"
#include "Core/Object/MName.h"
#include "Core/Props/Prefs.h"
#include "Win/Panels/TextDialogs.h"
#include "tests/support/AppDocumentTest.h"

namespace textdialogs_test {

using namespace iw;

// The type size answer and the exception words are held outside the test's document, so TearDown
// puts both back before the base class takes the document down. The other preferences are not
// reset here; a test that changes them restores them itself.
class TextDialogs : public apptest::AppDocumentTest {
protected:
    // A fatal failure in the helper would only leave the helper; the macro also leaves SetUp, and
    // gtest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-textdialogs", false)); }
    void TearDown() override {
        SetTypeSizeAnswerForTesting(nullptr);
        SaveCaseExceptions({});
        AppDocumentTest::TearDown();
    }
    // Reads one key as stored, without going through LoadCaseExceptions. The number is padded to
    // two digits, so 1 reads CaseChangeExceptions01. A key without a value and a key with an empty
    // one both give "".
    static std::string Key(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "CaseChangeExceptions%02d", n);
        MString* v = GetPrefValue(name);
        return v ? std::string(v->GetText()) : std::string();
    }
};

TEST_F(TextDialogs, TypedSizesAreReadAsPointsWithinTheirRange) {
    // Numbers out of range are accepted and moved to the nearest limit (-3 gives 0, 40000 gives
    // 32000), while text that is not wholly a number is refused, "12pt" included. Blanks around
    // the number are allowed and a comma counts as the decimal sign.
    const struct {
        const char* typed;
        bool ok;
        double points;
    } cases[] = {{"24", true, 24},      {" 10.5 ", true, 10.5}, {"7,25", true, 7.25}, {"-3", true, 0},
                 {"40000", true, 32000}, {"", false, 0},        {"abc", false, 0},    {"12pt", false, 0}};
    for (const auto& c : cases) {
        Fixed size = -1;
        EXPECT_EQ(ReadTypeSizeField(c.typed, &size), c.ok) << c.typed;
        if (c.ok) {
            // One Fixed step is 1/65536, about 0.000015, so the tolerance leaves room for rounding
            // but not for a wrong digit.
            EXPECT_NEAR(FixedToDouble(size), c.points, 1e-4) << c.typed;
        }
    }
    SetTypeSizeAnswerForTesting([](const std::string&) -> const char* { return "18"; });
    Fixed size = 0;
    ASSERT_TRUE(RunTypeSizeDialog(&size));
    EXPECT_EQ(size, 18 * 65536);
    // A null answer ends the dialog without a size: the call returns false and the caller's 5 must
    // survive.
    SetTypeSizeAnswerForTesting([](const std::string&) -> const char* { return nullptr; });
    size = 5;
    EXPECT_FALSE(RunTypeSizeDialog(&size));
    EXPECT_EQ(size, 5);
}

// The type size dialog opens with the text's size: the font's, or, for a
// selection of several fonts of one size, the size they share (the text
// attributes then hold the size as a component and no font); nothing when
// the sizes differ too.
TEST_F(TextDialogs, TheTypeSizeDialogOpensWithTheSizeTheSelectionShares) {
    // Static because the answer function below captures nothing and can still reach a static
    // local.
    static std::string shown;
    SetTypeSizeAnswerForTesting([](const std::string& text) -> const char* {
        shown = text;
        // Null ends each run without a size; only the text the dialog opened with matters here.
        return nullptr;
    });
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, 24 * 65536));
    OPtr<VDict> one(NewTagSet()), shared(NewTagSet()), mixed(NewTagSet());
    PutTagObject(one.get(), tag::kFont, font.get());
    PutTagFixed(shared.get(), tag::kFontSizePart, DoubleToFixed(10.5));
    // This set is not empty, but it has neither a font nor a size, which is the case where the
    // field must open blank.
    PutTagInt(mixed.get(), tag::kLeadingMode, 2);
    const struct {
        VDict* attributes;
        const char* shown;
    } cases[] = {{one.get(), "24.00"}, {shared.get(), "10.50"}, {mixed.get(), ""}};
    for (const auto& c : cases) {
        // Reset on each pass, so an answer function that is never called cannot pass on the
        // previous case's text. Without it a stale "" could also satisfy the last case.
        shown = "unset";
        doc->SetValue("TextAttrsCur", c.attributes);
        Fixed size = 0;
        EXPECT_FALSE(RunTypeSizeDialog(&size));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(TextDialogs, ExceptionWordsFillTheKeysInOrder) {
    // 300 words of eight letters: 28 to a key (28 x 9 - 1 = 251 characters;
    // a 29th would reach 260).
    std::mt19937 random(175);
    // The generator has a constant seed and mt19937's sequence is fixed by the standard, so each
    // run draws the same words.
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string w;
        // Only a to z are drawn, so no word contains the blank that separates words within a key.
        for (int j = 0; j < 8; ++j)
            w += char('a' + random() % 26);
        words.push_back(w);
    }
    SaveCaseExceptions(words);
    // Ten full keys take 280 of the 300 words. Each holds 28 x 8 letters and 27 blanks, 251
    // characters, with no blank at the end.
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(Key(n).size(), 251u) << n;
    // The 20 words left over make 20 x 8 letters and 19 blanks, 179 characters.
    EXPECT_EQ(Key(11).size(), size_t(20 * 9 - 1));
    EXPECT_EQ(Key(12), "");
    // Two words of eight letters and the blank between them make 17 characters.
    EXPECT_EQ(Key(1).substr(0, 17), words[0] + " " + words[1]);
    EXPECT_EQ(LoadCaseExceptions(), words);

    // More words than fifty keys hold: the rest is dropped; saving fewer
    // empties the keys behind them.
    std::vector<std::string> many(28 * 50 + 7, "abcdefgh");
    // 1407 words go in and 1400 come back; the last seven find no key.
    SaveCaseExceptions(many);
    EXPECT_EQ(LoadCaseExceptions().size(), size_t(28 * 50));
    // The fifty keys are full at this point, so reading back just these two words shows that the
    // later keys were emptied and not merely left behind.
    SaveCaseExceptions({"Inkwright", "iPhone"});
    EXPECT_EQ(Key(1), "Inkwright iPhone");
    EXPECT_EQ(Key(2), "");
    EXPECT_EQ(LoadCaseExceptions(), (std::vector<std::string>{"Inkwright", "iPhone"}));
}


// ---- The tab and leading dialogs

// The dialog of the title while it is open: `look` sees it first, then OK
// (or Cancel) ends it.
struct DialogSteps {
    // Compared with the window's whole text, so it must match the dialog's caption exactly.
    const char* title;
    std::function<void(plat::WindowId)> look;
    bool ok = true;
    // Set by Drive when the dialog is found. It keeps the steps from running twice, and tests
    // assert it because a dialog that never opened would otherwise skip the checks in `look`
    // unnoticed.
    bool seen = false;
};

// Runs `run`, which is expected to block in a modal dialog, while the driver's callback searches
// the top-level windows for a visible dialog with the right title. The closing command is posted
// whatever `look` did: a failed ASSERT inside `look` leaves only that function, so the dialog
// still ends and `run` returns.
template <class Run>
void Drive(DialogSteps& steps, Run run) {
    fwtest::RunWithDialogDriver(
        "TextDialogsDriver",
        [&] {
            if (steps.seen)
                return;
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == steps.title) {
                    // Set before `look` runs, so that a further driver call made while `look` is
                    // sending messages returns at once.
                    steps.seen = true;
                    steps.look(w);
                    const uint32_t end = steps.ok ? plat::IDOK : plat::IDCANCEL;
                    // Posted and not sent, so the dialog gets the command through its message
                    // queue instead of being ended in the middle of this callback.
                    plat::post(w, plat::Ev::Command, end, end, 0);
                }
        },
        [&] {
            plat::testing::ExpectModalRuns driven;
            run();
        });
}

intptr_t Send(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(w, plat::Ev::Control, code, wparam, lparam);
}

// Gives the text of the chosen list item, not of the edit field. With no selection the index is
// negative and the result is "(none)". The buffer has one byte more than the reported length for
// the closing null, and the resize cuts it off again: "...." uses five bytes and returns four.
std::string Selected(plat::WindowId combo) {
    const intptr_t sel = Send(combo, plat::CB_GETCURSEL);
    if (sel < 0)
        return "(none)";
    std::string text(size_t(Send(combo, plat::CB_GETLBTEXTLEN, uintptr_t(sel))) + 1, '\0');
    Send(combo, plat::CB_GETLBTEXT, uintptr_t(sel), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The start index -1 makes the search cover the list from its first item. Text that matches no
// item gives a negative index, which clears the selection instead of choosing something, so
// callers should pass an item that exists.
void Choose(plat::WindowId combo, const std::string& item) {
    const intptr_t at =
        Send(combo, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)), reinterpret_cast<intptr_t>(item.c_str()));
    Send(combo, plat::CB_SETCURSEL, uintptr_t(at));
}

TEST_F(TextDialogs, LeadersReadAndShowAsTheirCharacter) {
    // The wording for no leader is taken from the resource list, so the test does not depend on
    // its text. It must not be empty, or its reading case would be the same as the one for ""
    // below.
    const std::string none = LoadListString(kTabLeaderList, 1);
    ASSERT_FALSE(none.empty());
    // A leader shows as four copies of its character. Both 0 and kNoLeader show as the entry for
    // none.
    const struct {
        uint16_t leader;
        std::string text;
    } shown[] = {{0, none}, {kNoLeader, none}, {'.', "...."}, {'*', "****"}, {0x2026, "\u2026\u2026\u2026\u2026"}};
    for (const auto& c : shown)
        EXPECT_EQ(LeaderText(c.leader), c.text) << c.leader;
    // Reading takes the first character, however often it is repeated: "*" and "----" both work.
    // U+00B7 takes two bytes in UTF-8 and must still come back as one code, so reading by bytes
    // would fail here. Empty text means no leader.
    const struct {
        std::string text;
        uint16_t leader;
    } read[] = {{none, kNoLeader}, {"*", '*'}, {"----", '-'}, {"\u00B7", 0x00B7}, {"", kNoLeader}};
    for (const auto& c : read)
        EXPECT_EQ(LeaderOfText(c.text), c.leader) << c.text;
}

// The tab dialog shows the tab's values (no position as 0, the leader
// among the list or added to it) and gives back what is typed and chosen,
// only on OK.
TEST_F(TextDialogs, TheTabDialogShowsAndReadsTheTabsValues) {
    const std::string none = LoadListString(kTabLeaderList, 1);
    // The first six values are what the dialog gets and must show, the rest what is entered and
    // must come back. In the second row 6554/65536 is just over 0.1, so 36 x 65536 + 6554 shows as
    // 36.10, and the typed 144.5 returns as 144 x 65536 + 32768.
    const struct {
        int16_t alignment;
        Fixed position;
        uint16_t leader;
        const char* alignmentShown;
        const char* positionShown;
        std::string leaderShown;
        // What the user does, and what comes back.
        const char* typedPosition;
        std::string leaderTyped;  // chosen when an item, else typed
        int16_t alignmentChosen;
        Fixed positionBack;
        uint16_t leaderBack;
    } cases[] = {
        {0, kNoTabPosition, kNoLeader, "Left", "0.00", none, "72", "****", 2, 72 * 65536, '*'},
        {3, 36 * 65536 + 6554, '.', "Decimal", "36.10", "....", "144.5", none, 1, 144 * 65536 + 32768, kNoLeader},
        {1, 18 * 65536, '#', "Right", "18.00", "####", "18", "=", 1, 18 * 65536, '='},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignmentShown);
        int16_t alignment = c.alignment;
        Fixed position = c.position;
        uint16_t leader = c.leader;
        // The opening values are checked before anything is changed, since the steps below
        // overwrite the same controls.
        DialogSteps steps{"Tab", [&](plat::WindowId w) {
                              const plat::WindowId alignments = plat::dlgItem(w, kTabAlignmentCombo);
                              const plat::WindowId leaders = plat::dlgItem(w, kTabLeaderCombo);
                              EXPECT_EQ(Selected(alignments), c.alignmentShown);
                              EXPECT_EQ(plat::dlgItemText(w, kTabPositionField), c.positionShown);
                              EXPECT_EQ(Selected(leaders), c.leaderShown);
                              // The alignment number is used directly as the list index, so the
                              // items must stay in the order of the values: 0 is Left, 1 Right and
                              // 3 Decimal.
                              Send(alignments, plat::CB_SETCURSEL, uintptr_t(intptr_t(c.alignmentChosen)));
                              plat::setDlgItemText(w, kTabPositionField, c.typedPosition);
                              if (Send(leaders, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                                       reinterpret_cast<intptr_t>(c.leaderTyped.c_str())) >= 0) {
                                  Choose(leaders, c.leaderTyped);
                              } else {
                                  // The selection is cleared before the text is set, so that the
                                  // leader shown at opening does not stay chosen beside the typed
                                  // one.
                                  Send(leaders, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)));
                                  plat::setText(leaders, c.leaderTyped);
                              }
                          }};
        bool ok = false;
        Drive(steps, [&] { ok = RunTabDialog(&alignment, &position, &leader); });
        ASSERT_TRUE(steps.seen);
        ASSERT_TRUE(ok);
        EXPECT_EQ(alignment, c.alignmentChosen);
        EXPECT_EQ(position, c.positionBack);
        EXPECT_EQ(leader, c.leaderBack);
    }
    // Cancel changes nothing.
    int16_t alignment = 2;
    Fixed position = 50 * 65536;
    uint16_t leader = '-';
    DialogSteps cancel{"Tab", [&](plat::WindowId w) { plat::setDlgItemText(w, kTabPositionField, "99"); }, false};
    // Starts as true, so the false expected below can only come from the dialog.
    bool ok = true;
    Drive(cancel, [&] { ok = RunTabDialog(&alignment, &position, &leader); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(alignment, 2);
    EXPECT_EQ(position, 50 * 65536);
    EXPECT_EQ(leader, '-');
}

// The leading dialog opens with the typing attributes' method and value (a
// percentage for method 2) and applies what OK finds; without a method or
// value in the attributes it opens empty, and a method alone is applied
// alone.
TEST_F(TextDialogs, TheLeadingDialogOpensWithTheTextsLeadingAndAppliesIt) {
    // Fetches the attributes from the document on each call, so a check after a dialog sees what
    // the document holds then, even if the set was replaced.
    auto typing = [&] { return ObjectCast<VDict>(doc->GetValue("TextAttrsCur")); };
    OPtr<VDict> start(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, 12 * 65536));
    PutTagObject(start.get(), tag::kFont, font.get());
    PutTagInt(start.get(), tag::kLeadingMode, 2);
    PutTagFixed(start.get(), tag::kLeading, DoubleToFixed(1.2));
    doc->SetValue("TextAttrsCur", start.get());
    doc->SetValue("TextAttrsDflts", start.get());
    // Method 2 keeps a factor and shows it as a percentage: 1.2 opens as 120.00, and the typed 150
    // is stored as 1.5.
    DialogSteps percent{"Leading", [&](plat::WindowId w) {
                            EXPECT_EQ(Selected(plat::dlgItem(w, kLeadingMethodCombo)), "Percent");
                            EXPECT_EQ(plat::dlgItemText(w, kLeadingValueField), "120.00");
                            plat::setDlgItemText(w, kLeadingValueField, "150");
                        }};
    Drive(percent, [&] { EXPECT_TRUE(RunLeadingDialog()); });
    ASSERT_TRUE(percent.seen);
    EXPECT_EQ(GetTagInt(typing(), tag::kLeadingMode), 2);
    EXPECT_EQ(GetTagFixed(typing(), tag::kLeading), DoubleToFixed(1.5));

    // Mixed text: the attributes lack both.
    OPtr<VDict> mixed(CloneTags(typing()));
    // The tags are removed from a clone, which keeps the font and the other attributes as the
    // first dialog left them.
    mixed->RemoveTag(tag::kLeadingMode);
    mixed->RemoveTag(tag::kLeading);
    doc->SetValue("TextAttrsCur", mixed.get());
    DialogSteps methodOnly{"Leading", [&](plat::WindowId w) {
                               EXPECT_EQ(Selected(plat::dlgItem(w, kLeadingMethodCombo)), "(none)");
                               EXPECT_EQ(plat::dlgItemText(w, kLeadingValueField), "");
                               // The value field stays empty, so OK has a method and no value to
                               // apply. "Fixed" is stored as method 1.
                               Choose(plat::dlgItem(w, kLeadingMethodCombo), "Fixed");
                           }};
    Drive(methodOnly, [&] { EXPECT_TRUE(RunLeadingDialog()); });
    ASSERT_TRUE(methodOnly.seen);
    EXPECT_EQ(GetTagInt(typing(), tag::kLeadingMode), 1);
    // Leaving the value empty must not be reported as an error either.
    EXPECT_EQ(PendingErrorCount(), 0);

    // Typed values are kept to the method's range.
    const struct {
        const char* text;
        int32_t method;
        double value;
    } typed[] = {{"120", 2, 1.2}, {"2000", 2, 10.0}, {"-5", 1, 0.0}, {"-5", 0, -5.0}, {"7,5", 1, 7.5}, {"5000", 0, 1000.0}};
    // The limits depend on the method. Method 2 divides by 100 and stops at 10, so 2000 gives
    // 10.0. Method 1 does not go below 0, so -5 gives 0, while method 0 keeps -5 and lowers 5000
    // to 1000.
    for (const auto& c : typed) {
        Fixed value = 0;
        ASSERT_TRUE(ReadLeadingField(c.text, c.method, &value)) << c.text;
        EXPECT_NEAR(FixedToDouble(value), c.value, 1e-4) << c.text << " method " << c.method;
    }
    Fixed value = 0;
    EXPECT_FALSE(ReadLeadingField("auto", 1, &value));
}


// The text case options: the size and flags from their keys, the words
// from the fifty keys; Add and a typed label add a word, Remove drops the
// chosen ones, OK writes the size kept to 0..1000 %, the words and the
// flags.
TEST_F(TextDialogs, TheTextCaseOptionsEditTheWordsTheSizeAndTheFlags) {
    SaveCaseExceptions({"NASA", "iPhone", "McDonald"});
    SetPrefByName("SmallCapsPct", "75.0");
    // The size is stored with one decimal after being kept in range: 1500 becomes 1000.0 and -5
    // becomes 0.0. The last row also sets the 80.0 that the cancelled run must leave alone.
    const struct {
        const char* typedSize;
        const char* stored;
    } sizes[] = {{"1500", "1000.0"}, {"-5", "0.0"}, {"80", "80.0"}};
    // Only the first pass checks the opening state and edits the words and the flag. The later
    // passes change just the size, so the checks after the loop also show that repeated OKs write
    // the words and flags back unchanged.
    int run = 0;
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.typedSize);
        DialogSteps steps{"Change Case Options", [&](plat::WindowId w) {
                              const plat::WindowId list = plat::dlgItem(w, kExceptionWords);
                              if (run == 0) {
                                  EXPECT_EQ(plat::dlgItemText(w, kSmallCapsField), "75");
                                  EXPECT_EQ(Send(plat::dlgItem(w, 106), plat::BM_GETCHECK), 1) << "title case";
                                  EXPECT_EQ(Send(plat::dlgItem(w, 103), plat::BM_GETCHECK), 0) << "upper case";
                                  ASSERT_EQ(Send(list, plat::LB_GETCOUNT), 3);
                                  // Add a word, remove the second one.
                                  plat::send(w, plat::Ev::Command, kAddWordButton,
                                             plat::makeWparam(kAddWordButton, plat::BN_CLICKED),
                                             intptr_t(plat::dlgItem(w, kAddWordButton)));
                                  plat::setDlgItemText(w, kWordLabelField, "GmbH");
                                  // The label is set by program, so no focus change is relied on;
                                  // the kill-focus notice is sent by hand to make the dialog take
                                  // GmbH as the new item's word.
                                  plat::send(w, plat::Ev::Command, kWordLabelField,
                                             plat::makeWparam(kWordLabelField, plat::EN_KILLFOCUS),
                                             intptr_t(plat::dlgItem(w, kWordLabelField)));
                                  // Index -1 with 0 deselects every item, so that a selection left
                                  // on the new word does not get it removed too. Then index 1,
                                  // iPhone, is chosen alone.
                                  Send(list, plat::LB_SETSEL, 0, -1);
                                  Send(list, plat::LB_SETSEL, 1, 1);
                                  plat::send(w, plat::Ev::Command, kRemoveWordsButton,
                                             plat::makeWparam(kRemoveWordsButton, plat::BN_CLICKED),
                                             intptr_t(plat::dlgItem(w, kRemoveWordsButton)));
                                  Send(plat::dlgItem(w, 103), plat::BM_SETCHECK, 1);
                              }
                              plat::setDlgItemText(w, kSmallCapsField, c.typedSize);
                          }};
        Drive(steps, [&] { EXPECT_TRUE(RunTextCaseOptions()); });
        ASSERT_TRUE(steps.seen);
        MString* size = GetPrefValue("SmallCapsPct");
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(std::string(size->GetText()), c.stored);
        ++run;
    }
    EXPECT_EQ(LoadCaseExceptions(), (std::vector<std::string>{"NASA", "McDonald", "GmbH"}));
    EXPECT_TRUE(GetPrefBool("UseExceptionsForUpperCase"));
    EXPECT_TRUE(GetPrefBool("UseExceptionsForTitleCase"));
    // Cancel keeps everything.
    DialogSteps cancel{"Change Case Options", [&](plat::WindowId w) {
                           plat::setDlgItemText(w, kSmallCapsField, "10");
                           Send(plat::dlgItem(w, 103), plat::BM_SETCHECK, 0);
                       },
                       false};
    Drive(cancel, [&] { EXPECT_FALSE(RunTextCaseOptions()); });
    EXPECT_EQ(std::string(GetPrefValue("SmallCapsPct")->GetText()), "80.0");
    EXPECT_TRUE(GetPrefBool("UseExceptionsForUpperCase"));
    // The fixture's TearDown resets only the words, so the flag and the size are put back here for
    // later tests.
    SetPrefByName("UseExceptionsForUpperCase", "No");
    SetPrefByName("SmallCapsPct", "75.0");
}

// A word typed into the word field before Add is pressed becomes the new
// word; Add with the field empty still starts an empty one to edit.
TEST_F(TextDialogs, AWordTypedBeforeAddIsTheWordAdded) {
    SaveCaseExceptions({"NASA"});
    DialogSteps steps{"Change Case Options", [&](plat::WindowId w) {
                          const plat::WindowId list = plat::dlgItem(w, kExceptionWords);
                          // Sends the button's click notice straight to the dialog. The send
                          // returns after it was handled, so the list can be counted right away.
                          auto add = [&] {
                              plat::send(w, plat::Ev::Command, kAddWordButton,
                                         plat::makeWparam(kAddWordButton, plat::BN_CLICKED),
                                         intptr_t(plat::dlgItem(w, kAddWordButton)));
                          };
                          plat::setDlgItemText(w, kWordLabelField, "iPhone");
                          add();
                          ASSERT_EQ(Send(list, plat::LB_GETCOUNT), 2);
                          // The field must be blank again after Add, or the next Add would find
                          // the old word in it.
                          EXPECT_EQ(plat::dlgItemText(w, kWordLabelField), "");
                          plat::setDlgItemText(w, kWordLabelField, "McDonald");
                          add();
                          EXPECT_EQ(Send(list, plat::LB_GETCOUNT), 3);
                          add();  // empty field: a new item whose label is edited
                          EXPECT_EQ(Send(list, plat::LB_GETCOUNT), 4);
                          // No kill-focus notice and no Add follow this text, so OK itself has to
                          // take the label still being edited. GmbH in the saved words below
                          // depends on that.
                          plat::setDlgItemText(w, kWordLabelField, "GmbH");
                      }};
    Drive(steps, [&] { EXPECT_TRUE(RunTextCaseOptions()); });
    ASSERT_TRUE(steps.seen);
    EXPECT_EQ(LoadCaseExceptions(), (std::vector<std::string>{"NASA", "iPhone", "McDonald", "GmbH"}));
}

}  // namespace textdialogs_test
