// The spelling panel: the checker's walk and answers, the panel's controls
// and its floating window, and the user dictionary's editor.

#include "Win/Panels/SpellingPanel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/TextPanelWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "text/SpellingService.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw {

IW_REGISTER_CLASS(SpellChecker);
IW_REGISTER_CLASS(SpellPanel);

namespace spellingpanel_detail {

// Limits on what the panel takes: the length of a word, of the context line and of the label, and
// the byte limit passed on when suggestions are asked for.
constexpr int32_t kMaxWord = 259, kMaxContext = 259, kSuggestionBytes = 1024, kMaxLabel = 63;

constexpr uint32_t kSpellingCommand = 323;

// The panel opens unrolled until the user rolls it up.
const PrefDefault kSpellCheckerStateDefault("SpellCheckerState", "Yes");

struct SpellingPanelState : RuntimeState {
    SpellingOptionsOpener optionsOpener = nullptr;
};

// The opener is kept in the runtime's state and starts as null; until SetSpellingOptionsOpener has
// been called, the options button opens nothing.
SpellingPanelState& PanelState() {
    return Runtime::Get().State<SpellingPanelState>();
}

std::string Item(int32_t item) {
    return LoadLanguageListString(kSpellingStrings, item);
}

bool IsSpaceOrFeed(char c) {
    return c == ' ' || c == '\n';
}

// Capital of a letter in code page 1252, where both letter ranges lie 0x20 above their capitals:
// 0xE9 (e acute) becomes 0xC9. 0xF7 is the division sign and stays, as does 0xFF, whose capital
// isn't at that distance.
char Upper1252(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char>(c - 0x20);
    return ch;
}

// Names are interned, so Notify can compare keys by address instead of by text.
MName* SpellKey(const char* name) {
    return MNameIntern(name);
}

}  // namespace spellingpanel_detail

using namespace spellingpanel_detail;


void SetSpellingOptionsOpener(SpellingOptionsOpener opener) {
    PanelState().optionsOpener = opener;
}

// ---- SpellChecker ----

SpellChecker* NewSpellChecker() {
    // Doesn't return null: a checker that cannot be made ends in an exception.
    SpellChecker* checker = NewObject<SpellChecker>();
    if (!checker)
        throw ExceptionRec(-108);
    checker->Init(classid::kSpellChecker);
    return checker;
}

SpellChecker::~SpellChecker() = default;

// Starts the spelling service and selects a language. state_ then tells where the checker stands:
// 0 no language, 1 ready, 2 a check has ended, 3 walking, and 4 to 7 stopped on a problem: 4 a
// questioned word, 5 a doubled word, 6 a doubled word with a blank or line feed before it, 7 a
// missing capital. CollectText and the panel's controls need a state above 0.
Object* SpellChecker::Init(int32_t classId) {
    TextEditor::Init(classId);
    state_ = 0;
    if (InitSpelling()) {
        // The stored name is read before the first offer stores its own.
        MString* storedValue = GetPrefValue("SpellLangName");
        // Copied as text, because SetLanguage below writes the same preference.
        const std::string stored = storedValue ? storedValue->GetString() : std::string();
        const std::vector<std::string> names = LanguageNames();
        // A stored language that is no longer offered gives way to the first one. With English and
        // German on offer, a stored French selects English and stores that name; a stored German
        // selects only German.
        bool storedFound = std::find(names.begin(), names.end(), stored) != names.end();
        for (size_t i = 0; i < names.size(); ++i)
            if ((i == 0 && !storedFound) || names[i] == stored)
                SetLanguage(names[i]);
        if (!names.empty())
            state_ = 1;
    }
    return this;
}

std::vector<std::string> SpellChecker::LanguageNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < SpellingLanguageCount(); ++i) {
        // An index whose name cannot be read is skipped, so positions in the result need not match
        // the service's own indexes.
        std::string name;
        if (GetSpellingLanguageName(i, &name))
            names.push_back(name);
    }
    return names;
}

// Makes the panel that belongs to this checker. The manager is set before InitAide because the
// panel finds its checker through it. InitAide reports a failed window only by leaving none, hence
// the test after it.
Object* SpellChecker::CreateAide() {
    SpellPanel* panel = NewObject<SpellPanel>();
    if (!panel)
        throw ExceptionRec(-108);
    panel->SetManager(this);
    panel->InitAide(classid::kSpellPanel);
    if (!panel->Window())
        throw ExceptionRec(-108);
    return panel;
}

SpellPanel* SpellChecker::GetSpellPanel() const {
    return ObjectCast<SpellPanel>(PeekAide());
}

void SpellChecker::Show() {
    TextEditor::Show();
    if (Checking() && GetBoard() != checkBoard_) {
        // Another document became current: the check of the first ends.
        EndCheck(false);
    }
}

// Listens for selection changes and closing documents only while a check runs. CollectText turns
// it on and EndCheck turns it off, so the two calls have to stay paired.
void SpellChecker::SubscribeWhileChecking(bool on) {
    if (on) {
        Subscribe(SpellKey("Selection"), 1, false);
        Subscribe(SpellKey("DocWillClose"), 1, false);
    } else {
        Unsubscribe(SpellKey("Selection"));
        Unsubscribe(SpellKey("DocWillClose"));
    }
}

// Ends the check when the user does something that makes the walk pointless. While working_ is set
// the notifications come from the checker's own collecting, walking or replacing, and reacting to
// them would end the check in the middle of a step.
void SpellChecker::Notify(Object* key, Object* value) {
    TextEditor::Notify(key, value);
    if (!Checking() || working_)
        return;
    if (key == SpellKey("Selection")) {
        // The selection the check made itself (the checked block alone) may
        // be told later, after the walk stopped on a word.
        DocMan* document = WalkDocument();
        List* selection = document ? document->GetSelection() : nullptr;
        if (selection && selection->Count() == 1 && selection->At(0) == static_cast<Object*>(CurrentBlock()))
            return;
        EndCheck(false);
    } else if (key == SpellKey("DocWillClose")) {
        EndCheck(false);
    }
    else if (key == SpellKey("CurrentDocBB") && GetBoard() != checkBoard_)
        EndCheck(false);
}

// Starts a check: gathers the text, then walks on to the first problem. The board is remembered so
// that Show and Notify can tell when another document has become current.
bool SpellChecker::CollectText(bool first, bool all) {
    checkBoard_ = GetBoard();
    lastText_ = nullptr;
    bool collected = false;
    if (state_ > 0 && GetCurrentDocMan()) {
        working_ = true;
        collected = TextEditor::CollectText(first, all);
        working_ = false;
    }
    // The order counts: the subscriptions must stand before Continue, because Continue may reach
    // the end of the text at once, and EndCheck then takes them away again.
    if (collected) {
        state_ = 3;
        SubscribeWhileChecking(true);
        Continue();
    } else if (SpellPanel* panel = GetSpellPanel()) {
        // Nothing to check: the panel, which the start button has just cleared, goes back to its
        // idle look.
        panel->Reset();
    }
    return false;
}

// Walks on until a problem is shown or the text runs out. Each answer of the user comes back here
// after setting the position, so this is the loop of the check, broken up by the user's answers.
void SpellChecker::Continue() {
    state_ = 3;
    working_ = true;
    bool stopped = false;
    try {
        stopped = ProcessNext();
    } catch (...) {
        // working_ has to be cleared on an exception too, or Notify would ignore every later
        // change of the selection.
        working_ = false;
        throw;
    }
    working_ = false;
    // Running out of text is the one ending that shows the closing message.
    if (!stopped)
        EndCheck(true);
}

// Checks the current text from the position on and handles the first finding. Returns 1 when this
// text has nothing more to check, 2 when the finding was dealt with without the user, and 0 when a
// problem was selected for an answer.
int32_t SpellChecker::ProcessText() {
    TString* text = CurrentText();
    if (!text)
        return 1;
    const std::string chars = CurrentText8();
    // A text seen for the first time sets the sentence state: at position 0 a sentence begins,
    // anywhere else the walk starts inside one. lastText_ is cleared wherever a text is finished,
    // so the next one is set up afresh.
    if (text != lastText_) {
        lastText_ = text;
        SetSentenceState(Position() == 0 ? kSentenceStart : kSentenceInside);
    }
    // The recorded end is held to the present length, so the substring below stays inside the
    // text.
    const int32_t partEnd = std::min<int32_t>(End(), int32_t(chars.size()));
    if (Position() >= partEnd) {
        lastText_ = nullptr;
        return 1;
    }
    int32_t at = 0, length = 0;
    const int32_t result =
        CheckSpelling(std::string_view(chars).substr(size_t(Position()), size_t(partEnd - Position())), &at, &length);
    if (result <= 0) {
        lastText_ = nullptr;
        return 1;
    }
    // The service counts from the start of the piece it was given. With the position at 10, a
    // finding at 4 with length 6 makes start 14 and end 20.
    SetPosition(Position() + at);
    const int32_t start = Position();
    const int32_t end = std::min<int32_t>(start + length, int32_t(chars.size()));
    // Only the copy for the panel and the service is cut at kMaxWord; end still marks the whole
    // word in the text.
    const std::string word = chars.substr(size_t(start), size_t(std::min(end - start, kMaxWord)));
    // True when the word is followed by an apostrophe and an s. 0x92 is the curly apostrophe in
    // code page 1252. The test on end + 1 keeps both characters inside the text.
    const bool possessive = end + 1 < int32_t(chars.size()) &&
                            (chars[size_t(end)] == '\'' || static_cast<unsigned char>(chars[size_t(end)]) == 0x92) &&
                            (chars[size_t(end) + 1] == 's' || chars[size_t(end) + 1] == 'S');
    SpellPanel* panel = GetSpellPanel();
    switch (result) {
        case kSpellQuestioned: {
            state_ = 4;
            std::vector<std::string> list;
            bool changeFlag = false;
            const int32_t count = GetSpellingSuggestions(word, &list, kSuggestionBytes, &changeFlag);
            if (count > 0 && changeFlag) {
                // A change-all word: replaced without showing it.
                SelectText(start, end - start, false);
                ReplaceSelection(list[0]);
                // The position goes behind the replacement, so the new word isn't checked in its
                // turn.
                SetPosition(start + int32_t(list[0].size()));
                return 2;
            }
            SelectText(start, end - start, true);
            if (panel)
                panel->ShowProblem(word, list.empty() ? std::string() : list[0], list, nullptr, chars, end, 1);
            // Skips the apostrophe and s in advance, because the answers add only the word's
            // length. For a three-letter word at 10 the position becomes 12; ignoring it adds 3
            // and gives 15, just behind the ending. A four-letter replacement gives 16, which is
            // right as well.
            if (possessive)
                SetPosition(Position() + 2);
            break;
        }
        case kSpellDoubledWord:
            // With the preference off, doubled words are passed over whole and the walk goes on
            // behind them.
            if (!GetPrefBool("SpellShowDupes")) {
                SetPosition(end);
                return 2;
            }
            // Change needs to know whether a blank stands before the word, so that deleting the
            // word can take it along.
            state_ = start > 0 && IsSpaceOrFeed(chars[size_t(start) - 1]) ? 6 : 5;
            SelectText(start, end - start, true);
            if (panel)
                panel->ShowProblem(word, word, {}, nullptr, chars, end, 2);
            break;
        default:  // a missing capital
            // Set before the preference is read, so the walk treats the word as standing inside a
            // sentence when it meets it again. The position isn't moved here, since the word's
            // spelling is still to be checked.
            SetSentenceState(kSentenceInside);
            if (!GetPrefBool("SpellShowCaps"))
                return 2;
            SelectText(start, 1, true);
            state_ = 7;
            // The problem is one letter only: for "hello" the panel shows h as the problem and
            // offers H as the answer.
            if (panel)
                panel->ShowProblem(word.substr(0, 1), std::string(1, Upper1252(word[0])), {}, nullptr, chars,
                                   start + 1, 3);
            break;
    }
    return 0;
}

void SpellChecker::Ignore(std::string_view word) {
    // After a missing capital the position stays, so the same word still gets its spelling check,
    // now as a word inside a sentence.
    if (state_ != 7)
        SetPosition(Position() + int32_t(word.size()));
    Continue();
}

// The word is registered before the walk goes on, so later occurrences are already covered.
void SpellChecker::IgnoreAll(std::string_view word) {
    IgnoreAllWord(word);
    SetPosition(Position() + int32_t(word.size()));
    Continue();
}

// Replaces the selected problem and walks on. The position moves by the length of the new text,
// not of the old word, because it must fit the text as it is after the replacement. After a
// missing capital it stays, so the corrected word is checked too.
void SpellChecker::Change(std::string_view text) {
    const int16_t shown = state_;
    if (shown != 7)
        SetPosition(Position() + int32_t(text.size()));
    // Replacing text changes the selection; without this flag Notify would take that for the
    // user's doing and end the check.
    working_ = true;
    if (shown == 6 && text.empty())
        if (TString* t = CurrentText()) {
            // The blank before a deleted doubled word goes with it.
            int32_t start = 0, length = 0;
            t->GetSelection(&start, &length);
            if (start > 0) {
                // In "the the cat" the second word is selected at 4 with length 3. This makes it 3
                // with length 4, and the deletion leaves "the cat" with the position at 3.
                t->SetSelection(start - 1, length + 1);
                SetPosition(Position() - 1);
            }
        }
    ReplaceSelection(text);
    working_ = false;
    SetSentenceState(kSentenceAfterChange);
    Continue();
}

// Only registers the pair. The occurrence on show isn't replaced here, so the panel calls Change
// right after; later ones are replaced in ProcessText without being shown.
void SpellChecker::ChangeAll(std::string_view word, std::string_view replacement) {
    ChangeAllWord(word, replacement);
}

// With continueCheck the added word is the one on show, so the walk passes it and goes on. Without
// it, a check that is running stays at its problem.
void SpellChecker::AddWord(std::string_view word, bool continueCheck) {
    AddToUserDictionary(word, {}, GetPrefBool("SpellAddLowerCase"));
    if (Checking() && continueCheck) {
        SetPosition(Position() + int32_t(word.size()));
        Continue();
    }
}

void SpellChecker::Suggest(std::string_view text) {
    std::vector<std::string> list;
    GetSpellingSuggestions(text, &list, kSuggestionBytes, nullptr);
    if (SpellPanel* panel = GetSpellPanel())
        panel->ShowSuggestions(list);
}

// Selects the language and stores it as the preference. During a check the walk goes on from its
// position, with lastText_ cleared so that ProcessText sets the sentence state again; the caller
// should have cleared the panel's old problem first.
void SpellChecker::SetLanguage(std::string_view name) {
    SelectSpellingLanguage(name);
    SetPrefByName("SpellLangName", name);
    if (Checking()) {
        lastText_ = nullptr;
        Continue();
    }
}

// The common end of each check, whether it ran to the end of the text or was broken off. Only a
// completed one redraws the selection and shows a message.
void SpellChecker::EndCheck(bool withMessage) {
    // Both are read before ResetWalk, since they describe the walk that is being dropped and are
    // needed for the message.
    const bool selection = WalksSelection();
    DocMan* document = WalkDocument();
    ResetWalk();
    checkBoard_ = nullptr;
    lastText_ = nullptr;
    state_ = 2;
    SubscribeWhileChecking(false);
    if (SpellPanel* panel = GetSpellPanel())
        panel->Reset();
    if (!withMessage)
        return;
    if (document)
        document->SetValue("RedrawSelection", SharedYes());
    ShowWarning(selection ? kSpellWarningSelection : kSpellWarningDocument, 0);
}

// ---- SpellPanel ----

SpellPanel::~SpellPanel() {
    // The window's handlers hold this panel's address, so the window is told to forget the panel
    // before it is gone.
    if (plat::WindowId w = GetDialogWindow())
        if (auto* window = dynamic_cast<TextPanelWindow*>(AWindow::FromWindow(w)))
            window->Forget();
}

// Creates the floating window and connects its events to the panel. If that fails, the window
// object is deleted and the panel is returned without a window, which CreateAide checks for.
VeltoAide* SpellPanel::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    TextPanelWindow::Handlers handlers;
    handlers.made = [this](plat::WindowId w) {
        SetDialogWindow(w);
        Reset();
    };
    handlers.command = [this](uint32_t id, uint32_t notification) { HandleCommand(id, notification); };
    auto* window = new TextPanelWindow(this, classid::kSpellChecker, kSpellingCommand, std::move(handlers));
    if (window->Create(plat::ResId(uint32_t(kSpellingPanelTemplate)), nullptr, 0, GetLanguageModule()) != 1) {
        delete window;
        return this;
    }
    SetDialogWindow(window->GetHandle());
    Reset();
    return this;
}

SpellChecker* SpellPanel::Checker() const {
    return ObjectCast<SpellChecker>(GetManager());
}

// Shows the panel and brings its controls into line with the checker. During a check the problem
// stays on show and the answer field gets the focus; otherwise the panel goes back to its idle
// look.
void SpellPanel::Activate() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    plat::show(w, plat::SW_SHOW);
    plat::update(w);
    Shown();
    DialogAide::Activate();
    if (SpellChecker* checker = Checker()) {
        EnableControls(checker->GetState() > 0);
        if (checker->Checking())
            FocusAnswer(untouched_);
        else if (checker->GetState() > 0)
            Reset();  // enabling took in the buttons of a problem
    }
}

// Hiding the panel also ends a running check, without the closing message, since nobody could
// answer its problems any more.
void SpellPanel::Dismiss() {
    if (const plat::WindowId w = Window())
        plat::show(w, plat::SW_HIDE);
    Reset();
    Hidden();
    if (SpellChecker* checker = Checker(); checker && checker->Checking())
        checker->EndCheck(false);
}

void SpellPanel::Hidden() {
    DialogAide::Hidden();
}

void SpellPanel::SelectLanguage(std::string_view name, bool select) {
    if (select)
        if (SpellChecker* checker = Checker())
            checker->SetLanguage(name);
}

void SpellPanel::EnableControls(bool enable) {
    Enable(enable);
}

// Moves the default look and the dialog's default id from one button to another; 0 leaves none.
// defaultButton_ is also what Enter in the answer field acts on, so buttons must change their role
// through this method.
void SpellPanel::SetDefaultButton(int32_t id) {
    const plat::WindowId w = Window();
    if (!w || id == defaultButton_)
        return;
    if (defaultButton_)
        plat::sendDlgItem(w, uint32_t(defaultButton_), plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_PUSHBUTTON, 1);
    defaultButton_ = int16_t(id);
    if (id) {
        plat::sendDlgItem(w, uint32_t(id), plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_DEFPUSHBUTTON, 1);
        plat::setDefId(w, uint32_t(id));
    } else {
        plat::setDefId(w, 0);
    }
}

// Puts the focus in the answer field, with the whole text selected so that typing replaces it, or
// with the caret behind the last character so that typing goes on.
void SpellPanel::FocusAnswer(bool whole) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    const plat::WindowId field = plat::dlgItem(w, kAnswer);
    plat::setFocus(field);
    const int32_t end = int32_t(Answer().size());
    plat::sendDlgItem(w, kAnswer, plat::Ev::Control, plat::EM_SETSEL, whole ? 0 : uintptr_t(end), end);
}

std::string SpellPanel::Answer() const {
    return Window() ? plat::dlgItemText(Window(), kAnswer) : std::string();
}

// Brings the panel to its idle look, with only the start button of the main row enabled and the
// stored problem forgotten.
void SpellPanel::Reset() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    // Setting the field's text sends the same change notice as typing. This flag keeps
    // HandleCommand from taking it for an edit.
    settingAnswer_ = true;
    plat::setDlgItemText(w, kStart, Item(1));
    plat::setDlgItemText(w, kChange, Item(2));
    plat::enable(plat::dlgItem(w, kStart), true);
    // The loop relies on the ids from kChange to kSuggest being one run of answer buttons.
    for (uint32_t id = kChange; id <= kSuggest; ++id)
        plat::enable(plat::dlgItem(w, id), false);
    plat::setDlgItemText(w, kAnswer, "");
    plat::setDlgItemText(w, kContext, "");
    plat::setDlgItemText(w, kProblem, "");
    plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_RESETCONTENT, 0, 0);
    settingAnswer_ = false;
    label_.clear();
    word_.clear();
    kind_ = 0;
    untouched_ = true;
    SetDefaultButton(kStart);
}

// Shows the part of the text around the problem that fits the line, cut at blanks. The word's end
// should lie near the middle, leaving room for what follows.
void SpellPanel::ShowContext(std::string_view text, int32_t wordEnd) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    std::string copy(text.substr(0, size_t(std::clamp<int32_t>(int32_t(text.size()), 0, int32_t(text.size())))));
    // Tabs and line ends become blanks so that the text stays on one line and the searches below
    // have one kind of word border to look for.
    for (char& c : copy)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    wordEnd = std::clamp<int32_t>(wordEnd, 0, int32_t(copy.size()));
    const plat::WindowId line = plat::dlgItem(w, kContext);
    const int32_t width = std::max(1, plat::clientRect(line).right);
    auto dc = plat::DC::window(line);
    if (dc)
        if (auto* font = reinterpret_cast<const plat::Font*>(plat::send(line, plat::Ev::GetFont, 0, 0, 0)))
            dc->setFont(*font);
    auto measure = [&](size_t from, size_t to) {
        // Without a device context each character counts as 6 units wide, so a result still comes
        // out.
        return dc ? dc->textExtent(std::string_view(copy).substr(from, to - from)).cx : int32_t(to - from) * 6;
    };
    // Back from the word's end to half the width, then to a word's start.
    size_t begin = size_t(wordEnd);
    while (begin > 0 && measure(begin - 1, size_t(wordEnd)) <= width / 2)
        --begin;
    while (begin > 0 && begin < size_t(wordEnd) && copy[begin - 1] != ' ')
        ++begin;
    // Forward past the word while the width holds, then back to a word's end.
    size_t end = size_t(wordEnd);
    // In the same example the line has room for 16 characters from 14, more than the text has, so
    // end reaches 26 and "libary today" is shown.
    while (end < copy.size() && measure(begin, end + 1) <= width && end - begin < size_t(kMaxContext))
        ++end;
    if (end < copy.size())
        while (end > size_t(wordEnd) && copy[end] != ' ')
            --end;
    plat::setDlgItemText(w, kContext, copy.substr(begin, end - begin));
}

void SpellPanel::ShowWord(std::string_view word) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    // The label and the word share one field. Only the word is selected: behind a label of 10
    // characters the selection starts at 11, after the blank.
    const std::string shown = label_.empty() ? std::string(word) : label_ + " " + std::string(word);
    plat::setDlgItemText(w, kProblem, shown);
    const int32_t from = label_.empty() ? 0 : int32_t(label_.size()) + 1;
    plat::sendDlgItem(w, kProblem, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(from), int32_t(shown.size()));
}

void SpellPanel::ShowSuggestions(const std::vector<std::string>& list) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_RESETCONTENT, 0, 0);
    for (const std::string& s : list)
        plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s.c_str()));
}

// Puts a problem on the panel and waits for the user. The kind decides on the label and the
// buttons: 1 is a questioned word, 2 a doubled word and 3 a missing capital. Ignoring all,
// changing all and adding are offered for questioned words only.
void SpellPanel::ShowProblem(std::string_view word, std::string_view answer, const std::vector<std::string>& list,
                             const char* label, std::string_view text, int32_t wordEnd, int32_t kind) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    word_ = std::string(word.substr(0, size_t(kMaxWord)));
    kind_ = kind;
    ShowContext(text, wordEnd);
    settingAnswer_ = true;
    plat::setDlgItemText(w, kAnswer, answer);
    settingAnswer_ = false;
    // During a check the start button becomes the ignore button, so it gets another text;
    // HandleCommand makes the same distinction.
    plat::setDlgItemText(w, kStart, Item(3));
    ShowSuggestions(list);
    const int32_t labelItem = kind == 1 ? 4 : kind == 2 ? 5 : 7;
    // The label must be set before ShowWord, which puts it in front of the word.
    label_ = (label ? std::string(label) : Item(labelItem)).substr(0, size_t(kMaxLabel));
    SetDefaultButton(kStart);
    plat::enable(plat::dlgItem(w, kStart), true);
    plat::enable(plat::dlgItem(w, kChange), true);
    const bool questioned = kind == 1;
    plat::enable(plat::dlgItem(w, kIgnoreAll), questioned);
    plat::enable(plat::dlgItem(w, kChangeAll), questioned);
    plat::enable(plat::dlgItem(w, kAdd), questioned);
    plat::enable(plat::dlgItem(w, kSuggest), false);
    // For a doubled word the change button deletes it as long as the answer is untouched, and its
    // text says so.
    plat::setDlgItemText(w, kChange, Item(kind == 2 ? 6 : 2));
    if (questioned && !list.empty())
        plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_SETCURSEL, 0, 0);
    if (!word.empty())
        ShowWord(word);
    // Set after the fields are filled: from here on only the user's typing makes the answer count
    // as edited.
    untouched_ = true;
    FocusAnswer(true);
}

// Empties the panel between two problems. word_, kind_ and untouched_ are kept, unlike in Reset.
void SpellPanel::ClearProblem() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    label_ = Item(8);
    settingAnswer_ = true;
    plat::setDlgItemText(w, kProblem, label_);
    plat::setDlgItemText(w, kAnswer, "");
    plat::setDlgItemText(w, kContext, "");
    plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_RESETCONTENT, 0, 0);
    settingAnswer_ = false;
    for (uint32_t id = kChange; id <= kSuggest; ++id)
        plat::enable(plat::dlgItem(w, id), false);
}

// Fits the buttons to what the user has typed. An empty answer makes the start button the default,
// an answer during a check the change button, and one outside a check the suggest button.
void SpellPanel::AnswerEdited() {
    const plat::WindowId w = Window();
    SpellChecker* checker = Checker();
    const std::string answer = Answer();
    if (answer == word_ && untouched_)
        return;
    plat::enable(plat::dlgItem(w, kAdd), !answer.empty());
    plat::enable(plat::dlgItem(w, kSuggest), !answer.empty());
    untouched_ = false;
    if (answer.empty()) {
        SetDefaultButton(kStart);
    } else if (checker && checker->Checking()) {
        // A typed answer replaces the doubled word instead of deleting it, so the button goes back
        // to its usual text.
        if (kind_ == 2)
            plat::setDlgItemText(w, kChange, Item(2));
        SetDefaultButton(kChange);
    } else {
        SetDefaultButton(kSuggest);
    }
}

// A click on the problem field takes back the user's edits: the answer becomes the problem word
// again and the buttons return to the defaults for its kind.
void SpellPanel::ProblemFieldClicked() {
    SpellChecker* checker = Checker();
    const plat::WindowId w = Window();
    if (!w || !checker || !checker->Checking())
        return;
    settingAnswer_ = true;
    plat::setDlgItemText(w, kAnswer, word_);
    settingAnswer_ = false;
    if (kind_ == 2) {
        plat::setDlgItemText(w, kChange, Item(6));
        SetDefaultButton(kChange);
    } else {
        SetDefaultButton(kStart);
    }
    untouched_ = true;
    FocusAnswer(true);
}

// Handles the panel's commands. Before an answer goes to the checker, the problem is cleared: the
// checker walks on inside that call and may show the next problem, which a later clearing would
// wipe out.
void SpellPanel::HandleCommand(uint32_t id, uint32_t notification) {
    const plat::WindowId w = Window();
    SpellChecker* checker = Checker();
    if (!w || !checker)
        return;
    const bool checking = checker->Checking();
    switch (id) {
        case plat::IDOK: {
            const plat::WindowId focus = plat::focus();
            if (focus == plat::dlgItem(w, kAnswer)) {
                // Enter in the answer field presses the current default button, if it is one of
                // these three.
                if (defaultButton_ == int16_t(kChange) || defaultButton_ == int16_t(kStart) ||
                    defaultButton_ == int16_t(kSuggest))
                    HandleCommand(uint32_t(defaultButton_), plat::BN_CLICKED);
            } else {
                const bool keep = untouched_;
                const std::string answer = Answer();
                plat::enable(plat::dlgItem(w, kAdd), !answer.empty());
                plat::enable(plat::dlgItem(w, kSuggest), !answer.empty());
                // Forced to false so that AnswerEdited doesn't return early for an unchanged word;
                // the real value is put back afterwards.
                untouched_ = false;
                AnswerEdited();
                untouched_ = keep;
            }
            return;
        }
        case kAnswer:
            if (notification == plat::EN_CHANGE && !settingAnswer_)
                AnswerEdited();
            return;
        case kProblem:
            if (notification == plat::EN_SETFOCUS)
                ProblemFieldClicked();
            return;
        case kStart:
            if (notification != plat::BN_CLICKED)
                return;
            for (uint32_t b = kChange; b <= kSuggest; ++b)
                plat::enable(plat::dlgItem(w, b), false);
            if (checking) {
                // A copy, because the checker gets only a view of the text and word_ is rewritten
                // when the next problem is shown.
                const std::string word = word_;
                ClearProblem();
                untouched_ = true;
                checker->Ignore(word);
            } else {
                SetDefaultButton(0);
                ClearProblem();
                untouched_ = true;
                checker->CollectText(true, false);
            }
            return;
        case kChange:
        case kList:
            if (id == kList && notification == plat::LBN_SELCHANGE) {
                const intptr_t index = plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0);
                if (index < 0)
                    return;
                char buffer[512] = {};
                const intptr_t n = plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_GETTEXTLEN,
                                                     uintptr_t(index), 0);
                // Checked before the text is fetched: the list box copies the whole entry and its
                // closing zero, so 511 characters are the most the buffer can take. A negative
                // length means that there is no such entry.
                if (n < 0 || n >= intptr_t(sizeof buffer))
                    return;
                plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(index),
                                  reinterpret_cast<intptr_t>(buffer));
                settingAnswer_ = true;
                plat::setDlgItemText(w, kAnswer, buffer);
                settingAnswer_ = false;
                plat::enable(plat::dlgItem(w, kAdd), buffer[0] != 0);
                plat::enable(plat::dlgItem(w, kSuggest), buffer[0] != 0);
                if (checking)
                    SetDefaultButton(kChange);
                // A suggestion taken from the list doesn't count as typing, so the field is
                // selected whole and the next key replaces it.
                untouched_ = true;
                FocusAnswer(true);
                return;
            }
            if ((id == kChange && notification == plat::BN_CLICKED) || (id == kList && notification == plat::LBN_DBLCLK)) {
                if (!checking)
                    return;
                std::string answer = Answer();
                // An untouched answer to a doubled word stands for deleting it, and an empty
                // replacement is how Change is told so.
                if (kind_ == 2 && untouched_)
                    answer.clear();
                ClearProblem();
                checker->Change(answer);
            }
            return;
        case kIgnoreAll:
            if (notification != plat::BN_CLICKED || !checking)
                return;
            {
                const std::string word = word_;
                ClearProblem();
                checker->IgnoreAll(word);
            }
            return;
        case kChangeAll:
            if (notification != plat::BN_CLICKED || !checking)
                return;
            {
                // Both are taken before ClearProblem, which empties the answer field.
                const std::string word = word_, answer = Answer();
                ClearProblem();
                checker->ChangeAll(word, answer);
                checker->Change(answer);
            }
            return;
        case kAdd:
            if (notification != plat::BN_CLICKED)
                return;
            if (checking) {
                plat::enable(plat::dlgItem(w, kAdd), false);
                // An untouched answer means that the problem word itself is added, and the check
                // goes on. A typed answer is added as it stands, and the problem stays on show,
                // still waiting for its answer.
                if (untouched_) {
                    const std::string word = word_;
                    ClearProblem();
                    checker->AddWord(word, true);
                } else {
                    checker->AddWord(Answer(), false);
                    FocusAnswer(false);
                }
            } else {
                checker->AddWord(Answer(), false);
                FocusAnswer(false);
                SetDefaultButton(kStart);
            }
            return;
        case kSuggest:
            if (notification != plat::BN_CLICKED)
                return;
            plat::enable(plat::dlgItem(w, kSuggest), false);
            checker->Suggest(Answer());
            if (checking) {
                SetDefaultButton(kChange);
                plat::sendDlgItem(w, kList, plat::Ev::Control, plat::LB_SETCURSEL, 0, 0);
            } else {
                SetDefaultButton(kStart);
            }
            // Asking for suggestions counts as an edit, so a later change uses the text in the
            // field.
            untouched_ = false;
            FocusAnswer(false);
            return;
        case kOptions: {
            if (notification != plat::BN_CLICKED)
                return;
            MString* before = GetPrefValue("SpellLangName");
            // Copied as text before the options open, because they may replace the stored value.
            const std::string old = before ? before->GetString() : std::string();
            if (PanelState().optionsOpener)
                PanelState().optionsOpener();
            MString* after = GetPrefValue("SpellLangName");
            const std::string now = after ? after->GetString() : std::string();
            if (now == old)
                return;
            // A new language during a check clears the problem and walks on, since the word may be
            // right in that language. Outside a check the answer field, unless empty, just gets
            // new suggestions.
            if (checker->Checking()) {
                SetDefaultButton(0);
                ClearProblem();
                checker->SetLanguage(now);
            } else {
                checker->SetLanguage(now);
                if (!Answer().empty()) {
                    checker->Suggest(Answer());
                    FocusAnswer(false);
                }
            }
            return;
        }
        default:
            return;
    }
}

// ---- the user dictionary's editor ----

void RunUserDictionaryEditor(int32_t lexicon) {
    // Distances from the lower right corner of each control to that of the client area, taken once
    // when the dialog opens. Resizing keeps them, so the text field grows and the buttons move
    // with the corner.
    struct Layout {
        int32_t lexicon;
        plat::Size textGap{}, okGap{}, cancelGap{};
    } layout{lexicon};
    RunResourceDialog(kUserDictionaryTemplate, 0, reinterpret_cast<intptr_t>(&layout), [&layout](plat::Event& e) -> intptr_t {
        const plat::WindowId w = e.window;
        auto gapOf = [&](uint32_t id) {
            const plat::Rect client = plat::clientRect(w);
            // Window rectangles come in screen coordinates; both corners are converted so that
            // they can be compared with the client area.
            plat::Rect r = plat::windowRect(plat::dlgItem(w, id));
            const plat::Point topLeft = plat::fromScreen(w, {r.left, r.top});
            const plat::Point bottomRight = plat::fromScreen(w, {r.right, r.bottom});
            return std::pair<plat::Rect, plat::Size>{plat::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y},
                                                     plat::Size{client.right - bottomRight.x, client.bottom - bottomRight.y}};
        };
        switch (e.kind) {
            case plat::Ev::InitDialog:
                RestoreWindowPos(w, "EditUserDictDlg");
                layout.textGap = gapOf(104).second;
                layout.okGap = gapOf(plat::IDOK).second;
                layout.cancelGap = gapOf(plat::IDCANCEL).second;
                plat::setDlgItemText(w, 104, LoadUserDictionaryText(layout.lexicon));
                return 1;
            case plat::Ev::Size: {
                const plat::Rect client = plat::clientRect(w);
                auto [text, unused] = gapOf(104);
                (void)unused;
                // The upper left corner stays and the other follows the window: with a client
                // width of 400 and a gap of 10 the right edge is at 390. At least 10 units are
                // kept in both directions.
                plat::setPos(plat::dlgItem(w, 104), 0,
                             plat::Rect{text.left, text.top, std::max(text.left + 10, client.right - layout.textGap.cx),
                                        std::max(text.top + 10, client.bottom - layout.textGap.cy)},
                             plat::SWP_NOZORDER);
                for (auto [id, gap] : {std::pair{uint32_t(plat::IDOK), layout.okGap},
                                       std::pair{uint32_t(plat::IDCANCEL), layout.cancelGap}}) {
                    auto [r, ignored] = gapOf(id);
                    (void)ignored;
                    // The buttons keep their size and only move: with a client width of 400, a gap
                    // of 100 and a button 75 wide, it spans 225 to 300.
                    const int32_t right = client.right - gap.cx, bottom = client.bottom - gap.cy;
                    plat::setPos(plat::dlgItem(w, id), 0,
                                 plat::Rect{right - (r.right - r.left), bottom - (r.bottom - r.top), right, bottom},
                                 plat::SWP_NOZORDER);
                }
                return 0;
            }
            case plat::Ev::GetMinMaxInfo:
                if (auto* info = reinterpret_cast<plat::MinMaxInfo*>(e.lparam)) {
                    info->minTrackSize = {250, 150};
                    return 0;
                }
                return 0;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    // Only OK writes the text back to the dictionary; both ways out store the
                    // window's position, and do so while the window still exists.
                    SaveUserDictionaryText(layout.lexicon, plat::dlgItemText(w, 104));
                    SaveWindowPos(w, "EditUserDictDlg");
                    EndModalDialog(w, plat::IDOK);
                    return 1;
                }
                if (e.code == plat::IDCANCEL) {
                    SaveWindowPos(w, "EditUserDictDlg");
                    EndModalDialog(w, plat::IDCANCEL);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    });
}

}  // namespace iw
