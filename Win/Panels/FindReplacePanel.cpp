// Find and replace text: the search's walk and replacements, the panel's
// controls and its floating window.

#include "Win/Panels/FindReplacePanel.h"

#include <algorithm>
#include <vector>
#include <string>
#include <utility>

#include "Core/Command/TextEditCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UserAbort.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/TextPanelWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/CharClasses.h"
#include "text/content/TextSearch.h"

namespace iw {

IW_REGISTER_CLASS(SearchText);
IW_REGISTER_CLASS(SearchTextAide);

namespace findpanel_detail {

constexpr uint32_t kFindTextCommand = 503;
// Longest match, in characters, that is passed on to the context line for display; a longer one is
// cut for showing, not for replacing.
constexpr int32_t kMaxShownMatch = 259;

const PrefDefault kMatchCaseDefault("TextFindMatchCase", "No");
const PrefDefault kWholeWordsDefault("TextFindMatchWholeWords", "No");
const PrefDefault kShowSelectionDefault("TextFindShowSelection", "Yes");
const PrefDefault kSmartQuotesDefault("DoSmartQuotes", "Yes");
// The panel opens unrolled until the user rolls it up.
const PrefDefault kSearchTextStateDefault("SearchTextState", "Yes");

std::string FindPanelItem(int32_t item) {
    return LoadLanguageListString(kFindPanelStrings, item);
}

// Names are interned, so the same name gives the same pointer. Notify relies on this when it
// compares keys with ==.
MName* FindPanelKey(const char* name) {
    return MNameIntern(name);
}

// The one panel window of the program.
plat::WindowId& FindPanelWindowId() {
    static plat::WindowId window = 0;
    return window;
}

// Characters that separate words in the context display.
bool ContextSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace findpanel_detail

using namespace findpanel_detail;

// ---- SearchText ----

SearchText* NewSearchText() {
    SearchText* search = NewObject<SearchText>();
    if (!search)
        throw ExceptionRec(-108);
    search->Init(classid::kSearchText);
    return search;
}

// The document points at the Replace All command while that command is being built. If the search
// goes away in the middle, this pointer has to be taken back first.
SearchText::~SearchText() {
    if (replaceAll_)
        DocSetBuildingMultiCmd(WalkDocument(), nullptr);
}

// state_ is 0 before the first search, 2 once text has been collected, 3 while a match stands, and
// 1 after a search has ended.
Object* SearchText::Init(int32_t classId) {
    TextEditor::Init(classId);
    state_ = 0;
    return this;
}

// The manager is set before InitAide, since the window's command handler finds the search through
// it. InitAide returns the panel whether or not its window could be made, so the window is tested
// here and its absence becomes an exception.
Object* SearchText::CreateAide() {
    SearchTextAide* panel = NewObject<SearchTextAide>();
    if (!panel)
        throw ExceptionRec(-108);
    panel->SetManager(this);
    panel->InitAide(classid::kSearchTextAide);
    if (!panel->Window())
        throw ExceptionRec(-108);
    return panel;
}

SearchTextAide* SearchText::GetFindPanel() const {
    return ObjectCast<SearchTextAide>(PeekAide());
}

void SearchText::Show() {
    TextEditor::Show();
    if (!IsSearching())
        return;
    // Another document became current: the search of the first ends.
    if (GetCurrentDocMan() && GetBoard() != board_)
        EndSearch(false, false);
    else
        Listen(true);
}

// listening_ mirrors the subscriptions, so repeated calls with the same value do nothing and each
// Subscribe is matched by one Unsubscribe. Listening is off while a step runs and comes back on
// afterwards if the search is still going.
void SearchText::Listen(bool on) {
    if (on == listening_)
        return;
    listening_ = on;
    if (on) {
        Subscribe(FindPanelKey("Selection"), 1, false);
        Subscribe(FindPanelKey("DocWillClose"), 1, false);
    } else {
        Unsubscribe(FindPanelKey("Selection"));
        Unsubscribe(FindPanelKey("DocWillClose"));
    }
}

void SearchText::Notify(Object* key, Object* value) {
    TextEditor::Notify(key, value);
    // While working_ is set the search is changing the selection itself; reacting to that would
    // end it in the middle of a step.
    if (!IsSearching() || working_)
        return;
    if (key == FindPanelKey("Selection")) {
        // The selection the search made itself (the block of the match)
        // may be told later, after the step ended.
        DocMan* document = WalkDocument();
        List* selection = document ? document->GetSelection() : nullptr;
        if (selection && selection->Count() == 1 && selection->At(0) == static_cast<Object*>(CurrentBlock()))
            return;
        EndSearch(false, false);
    } else if (key == FindPanelKey("DocWillClose")) {
        EndSearch(false, false);
    }
}

// A text of kSearchTextLimit bytes or more is not taken, and the previous text stays in force.
void SearchText::SetFindText(std::string_view text) {
    if (text.size() < kSearchTextLimit)
        find_ = std::string(text);
}

void SearchText::SetReplaceText(std::string_view text) {
    if (text.size() < kSearchTextLimit)
        replace_ = std::string(text);
}

// Starts a new search. The board is remembered so that Show can tell when another document has
// become current. With text collected, the first match is looked for at once; the result is true
// when that match is on show, and false when there was no text, no match, or the user broke off.
bool SearchText::CollectText(bool first, bool all) {
    board_ = GetBoard();
    bool collected = false;
    if (GetCurrentDocMan()) {
        working_ = true;
        collected = TextEditor::CollectText(first, all);
        working_ = false;
    }
    if (!collected) {
        if (SearchTextAide* panel = GetFindPanel())
            panel->ResetPanel();
        return false;
    }
    state_ = 2;
    if (!Continue(false))
        EndSearch(!stopped_, true);
    return state_ == 3;
}

// Runs one step of the walk, with ProcessText doing the work for each text. Listening is off and
// working_ is on for that time, and both flags are cleared again if the step throws. False means
// that no match is shown or that the user stopped; callers then read stopped_ to decide whether
// EndSearch reports.
bool SearchText::Continue(bool replacing) {
    replacing_ = replacing;
    stopped_ = false;
    Listen(false);
    working_ = true;
    bool shown = false;
    try {
        shown = ProcessNext();
    } catch (...) {
        working_ = false;
        replacing_ = false;
        throw;
    }
    working_ = false;
    replacing_ = false;
    if (stopped_)
        return false;
    if (IsSearching())
        Listen(true);
    return shown;
}

// Looks for the next match in the current text, from Position() up to End(). Returns 0 when a
// match is on show or the user broke off, 1 when this text has nothing more to give, and 2 from
// ReplaceMatches after a replacement, with the position already behind it.
int32_t SearchText::ProcessText() {
    if (stopped_)
        return 0;
    TString* text = CurrentText();
    if (!text)
        return 1;
    const std::u16string chars = text->Characters();
    const int32_t end = End();
    // The position may lie outside the part to search, for instance after the text became shorter;
    // clamped, it keeps the slice below from getting a negative length.
    const int32_t position = std::clamp(Position(), 0, end);
    if (CheckUserAbort()) {
        stopped_ = true;
        return 0;
    }
    // The options are read anew at each step, so a box ticked during a search counts from the next
    // step on.
    const bool matchCase = GetPrefBool("TextFindMatchCase");
    const bool wholeWords = GetPrefBool("TextFindMatchWholeWords");
    const std::u16string pattern = EncodeFindPattern(find_, matchCase);
    int32_t start = 0, length = 0;
    if (!FindInText(pattern, std::u16string_view(chars).substr(size_t(position), size_t(end - position)), matchCase,
                    wholeWords, &start, &length))
        return 1;
    // FindInText counts from the start of the slice: with position 10 and a match at 4 in the
    // slice, the match is at 14. The position stays on the match's start, which is why FindNext
    // must step past it.
    SetPosition(position + start);
    state_ = 3;
    if (replacing_)
        return ReplaceMatches(chars, pattern, position + start, length, end, matchCase, wholeWords);
    const bool show = GetPrefBool("TextFindShowSelection");
    SelectText(Position(), length, show);
    // A block shown in the view's editing is not taken into it again by a
    // Replace All that follows.
    if (show)
        shownBlock_ = CurrentBlock();
    if (SearchTextAide* panel = GetFindPanel()) {
        if (IsCJKEdition()) {
            panel->ShowMatchWide(chars, std::min(length, kMaxShownMatch), Position() + length, false);
        } else {
            const std::string shown = CurrentText8();
            panel->ShowMatch(std::string_view(shown).substr(size_t(Position()), size_t(std::min(length, kMaxShownMatch))),
                             shown, Position() + length, false);
        }
    }
    return 0;
}

// Replaces all matches in the rest of one text as a single edit and adds it to the Replace All
// command. chars is the text as it was before the edit, and all offsets in matches refer to it
// until the shift is worked out for the quotes.
int32_t SearchText::ReplaceMatches(const std::u16string& chars, const std::u16string& pattern, int32_t first,
                                   int32_t firstLength, int32_t end, bool matchCase, bool wholeWords) {
    TString* text = CurrentText();
    DocMan* document = WalkDocument();
    if (!text || !document || !replaceAll_)
        return 1;
    // Every further match of this part of the text, each looked for after
    // the one before as the replacing goes on: the text after a replacement
    // is the text as it was, searched from the end of the match.
    std::vector<std::pair<int32_t, int32_t>> matches{{first, firstLength}};
    // In "cat cat cat" with the first match at 0 and length 3, the search from 3 finds one at 4,
    // the search from 7 one at 8, and at 11 it ends. An empty match would leave the loop in place,
    // so it stops it.
    for (int32_t at = first + firstLength; at < end;) {
        int32_t start = 0, length = 0;
        if (!FindInText(pattern, std::u16string_view(chars).substr(size_t(at), size_t(end - at)), matchCase,
                        wholeWords, &start, &length) ||
            length <= 0)
            break;
        matches.emplace_back(at + start, length);
        at += start + length;
        // Polled once per 512 matches, so a very long text can still be broken off. Nothing of
        // this text has been changed yet at this point.
        if (matches.size() % 512 == 0 && CheckUserAbort()) {
            stopped_ = true;
            return 0;
        }
    }
    // The block is taken into the view's editing once, when the walk
    // reaches it: the view then recomposes and redraws it as its text
    // changes (a block changed outside the view's editing was left blank
    // on screen). The last match is the one the panel shows.
    Object* block = CurrentBlock();
    const bool enteredBlock = block != shownBlock_;
    shownBlock_ = block;
    const auto [lastStart, lastLength] = matches.back();
    SelectText(lastStart, lastLength, enteredBlock);
    if (SearchTextAide* panel = GetFindPanel()) {
        if (IsCJKEdition()) {
            panel->ShowMatchWide(chars, std::min(lastLength, kMaxShownMatch), lastStart + lastLength, false);
        } else {
            std::string shown;
            // One byte is made for each UTF-16 unit, so the offsets of the matches hold in this
            // copy too.
            shown.reserve(chars.size());
            for (char16_t c : chars)
                shown.push_back(CharTo1252(c));
            panel->ShowMatch(std::string_view(shown).substr(size_t(lastStart), size_t(std::min(lastLength, kMaxShownMatch))),
                             shown, lastStart + lastLength, false);
        }
    }
    // All the matches go as one edit of the range from the first to the
    // last, so that the text is changed and composed once however many
    // matches it holds. The range starts a character early inside a
    // paragraph: a typographic quote put in at its start looks at it.
    const std::u16string wide = EncodeReplacement(replace_);
    // The quote pass is needed just when the replacement itself contains a straight quote;
    // otherwise the range starts exactly at the first match.
    const bool quotes = GetPrefBool("DoSmartQuotes") && wide.find_first_of(u"\"'") != std::u16string::npos;
    int32_t rangeStart = first;
    if (quotes && rangeStart > 0 && chars[size_t(rangeStart - 1)] != 13)
        --rangeStart;
    const int32_t rangeEnd = lastStart + lastLength;
    std::vector<OPtr<TString>> pieces;
    std::vector<TString::Splice> splices;
    pieces.reserve(matches.size());
    splices.reserve(matches.size());
    for (const auto& [start, length] : matches) {
        OPtr<TString> piece;
        if (!wide.empty()) {
            // Each piece takes the tags of the match it replaces, so matches with different
            // formatting keep their own. With an empty replacement the piece stays null and the
            // match simply goes.
            OPtr<VDict> tags(text->GetRangeTags(start, length));
            piece = OPtr<TString>(NewTStringFromWide(tags.get(), wide.data(), int32_t(wide.size())));
        }
        // The splice holds a bare pointer. pieces keeps the strings alive until CopyRangeSpliced
        // has used them.
        splices.push_back(TString::Splice{start, length, piece.get(), true});
        pieces.push_back(piece);
    }
    OPtr<TString> inserted(text->CopyRangeSpliced(rangeStart, rangeEnd - rangeStart, splices));
    if (quotes) {
        // Each piece converted after the ones before it, as typed in turn.
        int32_t shift = first - rangeStart;
        for (const auto& [start, length] : matches) {
            const int32_t at = start - first + shift;
            inserted->SmartenQuotes(at, int32_t(wide.size()));
            shift += int32_t(wide.size()) - length;
        }
    }
    // The edit works on the text's selection, so the whole range is selected before the command is
    // made.
    text->SetSelection(rangeStart, rangeEnd - rangeStart);
    MName* name = MNameIntern(LoadLanguageListString(20100, kReplaceCommandItem));
    // When the range comes out with nothing to put in, the command gets null, just as
    // ReplaceSelected passes for an empty replacement.
    OPtr<TextEditCmd> edit(TextEditCmd::Create(document, name, text, inserted->PositionCount() > 1 ? inserted.get() : nullptr));
    try {
        edit->Do();
        // The edit has already run when it is added; the command collects it so that the whole can
        // be rolled back or handed to the document as one step.
        replaceAll_->Add(edit.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return 1;
    }
    // The walk goes on behind what was put in. Otherwise replacing "a" with "aa" would find its
    // own result again and never come to an end.
    SetPosition(rangeStart + edit->InsertedLength());
    replaced_ += int32_t(matches.size());
    return CheckUserAbort() ? (stopped_ = true, 0) : 2;
}

// Replaces the selection that the last step left on the match and returns the length put in, 0
// when there was no selection, an empty replacement or a failed edit. Callers add this to the
// position.
int32_t SearchText::ReplaceSelected() {
    TString* text = CurrentText();
    DocMan* document = WalkDocument();
    if (!text || !document)
        return 0;
    int32_t start = 0, length = 0;
    text->GetSelection(&start, &length);
    if (length <= 0)
        return 0;
    const std::u16string wide = EncodeReplacement(replace_);
    OPtr<TString> inserted;
    if (!wide.empty()) {
        OPtr<VDict> tags(text->GetRangeTags(start, length));
        inserted = OPtr<TString>(NewTStringFromWide(tags.get(), wide.data(), int32_t(wide.size())));
    }
    MName* name = MNameIntern(LoadLanguageListString(20100, kReplaceCommandItem));
    OPtr<TextEditCmd> edit(TextEditCmd::Create(document, name, text, inserted.get()));
    edit->SetSmartQuotes(GetPrefBool("DoSmartQuotes"));
    try {
        // During Replace All the edit runs directly and becomes a part of the collected command. A
        // single Replace goes through the document and is a command of its own.
        if (replaceAll_) {
            edit->Do();
            replaceAll_->Add(edit.get());
        } else {
            document->DoCommand(edit.get());
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return 0;
    }
    return edit->InsertedLength();
}

void SearchText::FindNext() {
    if (!IsSearching())
        return;
    Listen(false);
    TString* text = CurrentText();
    if (state_ == 3 && text) {
        int32_t start = 0, length = 0;
        text->GetSelection(&start, &length);
        // A match that is left alone is stepped over by one character, so overlapping matches are
        // found: "aa" in "aaa" is found at 0 and then at 1. With whole words on, the step is the
        // length of the match, and at least 1 so that the search moves on.
        SetPosition(Position() + (GetPrefBool("TextFindMatchWholeWords") ? std::max(length, 1) : 1));
    }
    PollAbortShowBusy();
    if (!Continue(false))
        EndSearch(!stopped_, false);
    StopBusyIndicator();
}

void SearchText::Replace(std::string_view replaceText) {
    if (!IsSearching())
        return;
    Listen(false);
    SetReplaceText(replaceText);
    working_ = true;
    // Without a match on show there is nothing to replace, and the call just looks for the next
    // one. working_ keeps the edit's own selection change from ending the search.
    const int32_t inserted = state_ == 3 ? ReplaceSelected() : 0;
    working_ = false;
    // The search goes on after what was put in.
    SetPosition(Position() + inserted);
    state_ = 2;
    PollAbortShowBusy();
    if (!Continue(false))
        EndSearch(!stopped_, false);
    StopBusyIndicator();
}

// Replaces the match on show and everything after it as one command and returns the number of
// replacements, 0 when no search is running or the user broke off. Order matters: the command is
// registered with the document before the first edit and taken off again before it is carried out
// or rolled back.
int32_t SearchText::ReplaceAll(std::string_view replaceText) {
    DocMan* document = GetCurrentDocMan();
    if (!document || !IsSearching())
        return 0;
    Listen(false);
    SetReplaceText(replaceText);
    // The document being walked is used where there is one, since the edits are made in that
    // document.
    document = WalkDocument() ? WalkDocument() : document;
    OPtr<MultiCmd> command(NewMultiCmd(document, MNameIntern(LoadLanguageListString(20100, kReplaceCommandItem))));
    replaceAll_ = command.get();
    replaced_ = 0;
    DocSetBuildingMultiCmd(document, command.get());
    // The replacements run one by one, outside the document's command run:
    // the document records the blocks they change for the whole, so that
    // each is recomposed and redrawn when the edit ends (and again when it
    // is rolled back).
    struct RunningScope {
        DocMan* document;
        bool own;
        // Takes the running flag just when it was not set yet; a flag set by someone further out
        // is left for them to clear.
        explicit RunningScope(DocMan* d) : document(d), own(!d->IsRunningCommand()) {
            if (own)
                document->SetCommandRunning(true);
        }
        void End() {
            if (!own)
                return;
            own = false;
            // The update comes while the document still counts as running a command; the flag goes
            // off after it.
            document->UpdateAfterChange(true, true);
            document->SetCommandRunning(false);
        }
        // Reached with own still set when an exception leaves the function before End. The flag is
        // then cleared without the update.
        ~RunningScope() {
            if (own)
                document->SetCommandRunning(false);
        }
    } running(document);
    PollAbortShowBusy();
    working_ = true;
    // The match on show sits at the current position, so it is replaced on its own and the
    // position moved behind it before the walk takes over.
    if (state_ == 3) {
        SetPosition(Position() + ReplaceSelected());
        ++replaced_;
    }
    working_ = false;
    state_ = 2;
    try {
        Continue(true);
    } catch (...) {
        // Both pointers to the command are dropped before the exception goes on, because the
        // command belongs to this function and dies with it.
        DocSetBuildingMultiCmd(document, nullptr);
        replaceAll_ = nullptr;
        StopBusyIndicator();
        throw;
    }
    DocSetBuildingMultiCmd(document, nullptr);
    replaceAll_ = nullptr;
    int32_t count = replaced_;
    if (stopped_) {
        if (command->HasParts()) {
            // The abort is reset before the rollback, and the rollback comes before running.End,
            // so the update there sees the restored text.
            ResetUserAbort();
            command->Rollback();
        }
        running.End();
        EndSearch(false, false);
        count = 0;
    } else {
        running.End();
        EndSearch(true, false);
        // The command goes to the document after the running flag is off and the search has ended,
        // so the selection changes it makes meet no search that listens. Without parts there is
        // nothing to carry out.
        if (command->HasParts())
            document->DoCommand(command.get());
    }
    if (BlackBoard* board = GetBoard())
        board->Set(FindPanelKey("RedrawSelection"), SharedYes());
    StopBusyIndicator();
    return count;
}

// Ends the search from any state and puts the panel back to its resting look. report asks for a
// message, withText for the one that quotes the text looked for; an abort or a changed selection
// ends it silently.
void SearchText::EndSearch(bool report, bool withText) {
    // Read before ResetWalk, as the message at the end needs to know whether the selection or the
    // whole document was walked.
    const bool selection = WalksSelection();
    ResetWalk();
    shownBlock_ = nullptr;
    state_ = 1;
    board_ = nullptr;
    Listen(false);
    if (SearchTextAide* panel = GetFindPanel())
        panel->ResetPanel();
    if (!report)
        return;
    if (withText)
        ShowWarningWithText(selection ? kFindEndedSelectionText : kFindEndedDocumentText, ShortenedFindText(find_));
    else
        ShowWarning(selection ? kFindEndedSelection : kFindEndedDocument, 0);
}

// ---- SearchTextAide ----

SearchTextAide::~SearchTextAide() {
    // The window's handlers capture this panel, so the window must let go of it before it is
    // destroyed. The shared id is cleared just when it names this panel's window, so a panel
    // without one does not disturb the other.
    if (plat::WindowId w = GetDialogWindow()) {
        if (auto* window = dynamic_cast<TextPanelWindow*>(AWindow::FromWindow(w)))
            window->Forget();
        if (FindPanelWindowId() == w)
            FindPanelWindowId() = 0;
    }
}

VeltoAide* SearchTextAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    if (FindPanelWindowId())
        return this;  // the one window exists already
    TextPanelWindow::Handlers handlers;
    handlers.made = [this](plat::WindowId w) {
        // The window is set here already, because SetActive and ResetPanel below do nothing
        // without one.
        SetDialogWindow(w);
        // The code lists show no choice, so that any code, the first
        // included, can be chosen at once.
        for (const auto& [list, strings] :
             {std::pair{kFindCodes, kFindCodeStrings}, std::pair{kReplaceCodes, kReplaceCodeStrings}}) {
            // Sixteen entries, one for each code in CodeOfItem; the position in the list is the
            // index into that table.
            FillComboFromStrings(w, list, strings, 16);
            plat::sendDlgItem(w, list, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(-1), 0);
        }
        const auto check = [&](uint32_t id, const char* pref) {
            plat::checkDlgButton(w, id, GetPrefBool(pref) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        };
        check(kShowSelection, "TextFindShowSelection");
        check(kWholeWords, "TextFindMatchWholeWords");
        check(kMatchCase, "TextFindMatchCase");
        SetActive(false);
        ResetPanel();
    };
    handlers.activated = [this](bool active) { SetActive(active); };
    handlers.command = [this](uint32_t id, uint32_t notification) { HandleCommand(id, notification); };
    auto* window = new TextPanelWindow(this, classid::kSearchText, kFindTextCommand, std::move(handlers));
    // The window object is deleted here just when it could not be created. The panel then stays
    // without a window, which CreateAide turns into an exception.
    if (window->Create(plat::ResId(uint32_t(kFindPanelTemplate)), nullptr, 0, GetLanguageModule()) != 1) {
        delete window;
        return this;
    }
    FindPanelWindowId() = window->GetHandle();
    SetDialogWindow(window->GetHandle());
    ResetPanel();
    return this;
}

SearchText* SearchTextAide::Search() const {
    return ObjectCast<SearchText>(GetManager());
}

void SearchTextAide::Activate() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    plat::show(w, plat::SW_SHOW);
    plat::update(w);
    Shown();
    DialogAide::Activate();
    StoreWindowPlacement(classid::kSearchText, w, 5, true);
    Refresh();
}

// Hides the panel and ends a running search without a message. Deactivate alone hides it and
// leaves the search as it is.
void SearchTextAide::Dismiss() {
    Deactivate();
    if (SearchText* search = Search(); search && search->IsSearching())
        search->EndSearch(false, false);
}

void SearchTextAide::Deactivate() {
    if (const plat::WindowId w = Window()) {
        plat::show(w, plat::SW_HIDE);
        // Activate stores the placement with true and this call with false, so the stored record
        // tells a shown panel from a hidden one.
        StoreWindowPlacement(classid::kSearchText, w, 5, false);
    }
    Hidden();
    SetActive(false);
}

void SearchTextAide::Refresh() {
    Shown();
    if (SearchText* search = Search(); search && search->IsSearching())
        SelectReplaceText();
    else
        active_ = false;
}

void SearchTextAide::SetActive(bool active) {
    active_ = active;
    // Activation restyles the buttons: the default one gets its style back.
    const int16_t keep = defaultButton_;
    defaultButton_ = 0;
    SetDefaultButton(keep);
}

// Makes one button the default, or none for 0. The one before gets the plain style back, so two
// never look like the default at once. HandleCommand also reads defaultButton_ to know what Enter
// should press.
void SearchTextAide::SetDefaultButton(int32_t id) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    if (defaultButton_ && defaultButton_ != id)
        plat::sendDlgItem(w, uint32_t(defaultButton_), plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_PUSHBUTTON, 1);
    defaultButton_ = int16_t(id);
    if (id) {
        plat::sendDlgItem(w, uint32_t(id), plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_DEFPUSHBUTTON, 1);
        plat::setDefId(w, uint32_t(id));
    } else {
        plat::setDefId(w, 0);
    }
}

// The look without a search: the find button carries item 1 instead of item 2, both replace
// buttons are off, and the find button works just when there is text to look for.
void SearchTextAide::ResetPanel() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    SetDefaultButton(0);
    plat::setDlgItemText(w, kFindButton, FindPanelItem(1));
    plat::enable(plat::dlgItem(w, kReplaceButton), false);
    plat::enable(plat::dlgItem(w, kReplaceAll), false);
    plat::enable(plat::dlgItem(w, kFindButton), !plat::dlgItemText(w, kFind).empty());
    context_.clear();
    plat::setDlgItemText(w, kContext, "");
}

// While a search runs the whole replacement is selected, ready to be typed over; otherwise the
// caret goes to its end with nothing selected.
void SearchTextAide::SelectReplaceText() {
    const plat::WindowId w = Window();
    if (!w)
        return;
    const int32_t end = int32_t(plat::dlgItemText(w, kReplace).size());
    SearchText* search = Search();
    const bool whole = search && search->IsSearching();
    plat::sendDlgItem(w, kReplace, plat::Ev::Control, plat::EM_SETSEL, whole ? 0 : uintptr_t(end), end);
}

void SearchTextAide::StatusText() {
    if (const plat::WindowId w = Window()) {
        context_ = FindPanelItem(3);
        plat::setDlgItemText(w, kContext, context_);
        // Painted at once, since the search that follows runs before the next paint message would
        // be handled.
        plat::update(plat::dlgItem(w, kContext));
    }
}

// Shows the stretch of text around the match in the one-line field, cut at word limits, with the
// match selected. A matchEnd and matchLength of 0 show a plain message from its start with no
// selection, as Replace All does with its result. Empty text clears the line.
void SearchTextAide::ShowContext(std::string_view text, int32_t matchEnd, int32_t matchLength) {
    const plat::WindowId w = Window();
    if (!w)
        return;
    const plat::WindowId line = plat::dlgItem(w, kContext);
    if (text.empty()) {
        context_.clear();
        plat::setDlgItemText(w, kContext, "");
        return;
    }
    std::string copy(text);
    // Each control character becomes one space, so the length and the match offsets stay as they
    // are.
    for (char& c : copy)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    const size_t end = size_t(std::clamp<int32_t>(matchEnd, 0, int32_t(copy.size())));
    const int32_t width = std::max(1, plat::clientRect(line).right);
    auto dc = plat::DC::window(line);
    // The field's own font has to be set for measuring, or the cut would not fit what is drawn.
    // Without a device context each byte counts as 6 wide.
    if (dc)
        if (auto* font = reinterpret_cast<const plat::Font*>(plat::send(line, plat::Ev::GetFont, 0, 0, 0)))
            dc->setFont(*font);
    const auto measure = [&](size_t from, size_t to) {
        return dc ? dc->textExtent(std::string_view(copy).substr(from, to - from)).cx : int32_t(to - from) * 6;
    };
    const auto wordStart = [&](size_t at) {
        return !ContextSeparator(copy[at]) && (at == 0 || ContextSeparator(copy[at - 1]));
    };
    // Back from the match end to half the width, then on to a word start.
    size_t begin = end, lastStart = std::string::npos;
    // lastStart ends up as the leftmost word start passed. In "the quick brown fox" with the match
    // ending at 19 and room for 12 characters, begin stops at 7 inside "quick" and is moved on to
    // 10, the start of "brown".
    while (begin > 0 && measure(begin - 1, end) < width / 2) {
        --begin;
        if (wordStart(begin))
            lastStart = begin;
    }
    if (begin > 0 && !wordStart(begin) && lastStart != std::string::npos)
        begin = lastStart;
    // Forward from the match end while the width holds, then back to a
    // word end.
    size_t stop = end, lastEnd = std::string::npos;
    // The part before the match end took at most half the width, so at least about half is left
    // for what follows.
    while (stop < copy.size() && measure(begin, stop + 1) <= width) {
        ++stop;
        if (!ContextSeparator(copy[stop - 1]) && (stop == copy.size() || ContextSeparator(copy[stop])))
            lastEnd = stop;
    }
    if (stop < copy.size() && lastEnd != std::string::npos && lastEnd >= end)
        stop = lastEnd;
    context_ = copy.substr(begin, stop - begin);
    plat::setDlgItemText(w, kContext, "");
    plat::update(line);
    plat::setDlgItemText(w, kContext, context_);
    plat::update(line);
    // The selection is counted from the start of the shown part: with begin 10, end 19 and a match
    // of 3 it runs from 6 to 9 in "brown fox". A negative value means that the match starts left
    // of the shown part, and nothing is selected.
    const int32_t selectFrom = int32_t(end - begin) - matchLength;
    if (selectFrom >= 0 && matchLength > 0)
        plat::sendDlgItem(w, kContext, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(selectFrom),
                          selectFrom + matchLength);
}

namespace findpanel_detail {

// One character as the code page stores it (a surrogate pair as one).
std::string CodePageBytes(std::u16string_view text, size_t at, size_t* units) {
    // Joins a surrogate pair to one character, so D83D DE00 becomes 1F600 and units is 2. A
    // surrogate without its partner is taken as it stands, with units 1.
    char32_t c = text[at];
    *units = 1;
    if (c >= 0xD800 && c < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00);
        *units = 2;
    }
    // The character is written as UTF-8 by hand, then converted to the code page. For E9 this
    // gives the bytes C3 A9.
    std::string utf8;
    if (c < 0x80) {
        utf8.push_back(char(c));
    } else if (c < 0x800) {
        utf8.push_back(char(0xC0 | (c >> 6)));
        utf8.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        utf8.push_back(char(0xE0 | (c >> 12)));
        utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        utf8.push_back(char(0x80 | (c & 0x3F)));
    } else {
        utf8.push_back(char(0xF0 | (c >> 18)));
        utf8.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        utf8.push_back(char(0x80 | (c & 0x3F)));
    }
    std::string bytes = plat::fromUtf8(utf8);
    // A character the conversion returns nothing for is shown as a question mark, so no piece is
    // empty and the reader sees that something stands there.
    return bytes.empty() ? std::string("?") : bytes;
}

bool WideSeparator(char16_t c) {
    return c == '\t' || c == '\r' || c == '\n' || IsSpaceChar(c);
}

}  // namespace findpanel_detail

// The counterpart of ShowContext for double-byte text. Characters and bytes no longer match one to
// one there, so the text is split into pieces of one character each, and all cutting is done
// between pieces; a character is never split in the middle.
void SearchTextAide::ShowContextWide(std::u16string_view text, int32_t matchEnd, int32_t matchLength) {
    using namespace findpanel_detail;
    const plat::WindowId w = Window();
    if (!w)
        return;
    const plat::WindowId line = plat::dlgItem(w, kContext);
    if (text.empty()) {
        context_.clear();
        plat::setDlgItemText(w, kContext, "");
        return;
    }
    // The characters as code-page pieces, white space shown as spaces.
    std::vector<std::string> pieces;
    std::vector<bool> separator;
    std::vector<size_t> firstUnit;  // the character each piece starts at
    for (size_t at = 0; at < text.size();) {
        size_t units = 1;
        const bool space = WideSeparator(text[at]);
        pieces.push_back(space ? std::string(" ") : CodePageBytes(text, at, &units));
        separator.push_back(space);
        firstUnit.push_back(at);
        at += units;
    }
    // Turns a UTF-16 offset into a piece number. With pieces starting at 0, 1 and 3, offset 3 is
    // piece 2, and offset 2, inside a pair, also goes to piece 2. The end of the text gives the
    // number of pieces.
    const auto pieceAt = [&](int32_t unit) {
        const size_t clamped = size_t(std::clamp<int32_t>(unit, 0, int32_t(text.size())));
        return size_t(std::lower_bound(firstUnit.begin(), firstUnit.end(), clamped) - firstUnit.begin());
    };
    const size_t end = pieceAt(matchEnd);
    const size_t matchStart = pieceAt(matchEnd - matchLength);
    const int32_t width = std::max(1, plat::clientRect(line).right);
    auto dc = plat::DC::window(line);
    if (dc)
        if (auto* font = reinterpret_cast<const plat::Font*>(plat::send(line, plat::Ev::GetFont, 0, 0, 0)))
            dc->setFont(*font);
    const auto joined = [&](size_t from, size_t to) {
        std::string out;
        for (size_t i = from; i < to; ++i)
            out += pieces[i];
        return out;
    };
    const auto measure = [&](size_t from, size_t to) {
        const std::string bytes = joined(from, to);
        return dc ? dc->textExtent(bytes).cx : int32_t(bytes.size()) * 6;
    };
    const auto wordStart = [&](size_t at) { return !separator[at] && (at == 0 || separator[at - 1]); };
    // Limits the shown text in bytes as well as in width; both loops below stop at whichever is
    // reached first.
    constexpr size_t kMaxShownBytes = 254;
    // Back from the match end to half the width, then on to a word start.
    size_t begin = end, lastStart = std::string::npos;
    while (begin > 0 && measure(begin - 1, end) < width / 2 && joined(begin - 1, end).size() <= kMaxShownBytes) {
        --begin;
        if (wordStart(begin))
            lastStart = begin;
    }
    if (begin > 0 && !wordStart(begin) && lastStart != std::string::npos)
        begin = lastStart;
    // Forward while the width and the byte budget hold, then back to a
    // word end.
    size_t stop = end, lastEnd = std::string::npos;
    while (stop < pieces.size() && measure(begin, stop + 1) <= width &&
           joined(begin, stop + 1).size() <= kMaxShownBytes) {
        ++stop;
        if (!separator[stop - 1] && (stop == pieces.size() || separator[stop]))
            lastEnd = stop;
    }
    if (stop < pieces.size() && lastEnd != std::string::npos && lastEnd >= end)
        stop = lastEnd;
    context_ = joined(begin, stop);
    plat::setDlgItemText(w, kContext, "");
    plat::update(line);
    plat::setDlgItemText(w, kContext, context_);
    plat::update(line);
    // The field's positions are code-page bytes.
    if (matchLength > 0 && matchStart >= begin && end > matchStart) {
        // Three double-byte characters before the match put the start of the selection at 6, not
        // 3.
        const size_t from = joined(begin, matchStart).size();
        const size_t to = from + joined(matchStart, std::min(end, stop)).size();
        plat::sendDlgItem(w, kContext, plat::Ev::Control, plat::EM_SETSEL, uintptr_t(from), intptr_t(to));
    }
}

void SearchTextAide::ShowMatchWide(std::u16string_view text, int32_t matchLength, int32_t matchEnd,
                                   bool skipButtons) {
    ShowContextWide(text, matchEnd, matchLength);
    ShowMatchButtons(skipButtons);
}

void SearchTextAide::ShowMatch(std::string_view matched, std::string_view text, int32_t matchEnd, bool skipButtons) {
    ShowContext(text, matchEnd, int32_t(matched.size()));
    ShowMatchButtons(skipButtons);
}

// The look while a match stands: all three buttons work, the find button carries item 2 and is the
// default. With skipButtons just the context line has changed.
void SearchTextAide::ShowMatchButtons(bool skipButtons) {
    const plat::WindowId w = Window();
    if (!w || skipButtons)
        return;
    plat::setDlgItemText(w, kFindButton, FindPanelItem(2));
    for (uint32_t id : {kFindButton, kReplaceButton, kReplaceAll})
        plat::enable(plat::dlgItem(w, id), true);
    SetDefaultButton(kFindButton);
    SelectReplaceText();
}

std::string SearchTextAide::CodeOfItem(int32_t index) {
    static const char* const kCodes[16] = {"^t", "^p", "^d", "^n", "^S", "^M", "^N", "^T",
                                           "\x97", "\x96", "^-", "^^", "^@", "^*", "^#", "^w"};
    // An index of -1, which a list without a choice reports, gives an empty string, so nothing is
    // appended.
    if (index < 0 || index >= 16)
        return {};
    // In a double-byte code page the bytes 0x97 and 0x96 can be the first half of a character and
    // would swallow what follows, so caret codes stand in for them.
    if (IsDoubleByteMode() && (index == 8 || index == 9))
        return index == 8 ? "^u" : "^v";
    return kCodes[index];
}

void SearchTextAide::HandleCommand(uint32_t id, uint32_t notification) {
    const plat::WindowId w = Window();
    SearchText* search = Search();
    if (!w || !search)
        return;
    const bool searching = search->IsSearching();
    const auto storeCheck = [&](uint32_t control, const char* pref) {
        SetPrefByName(pref, plat::isDlgButtonChecked(w, control) == plat::BST_CHECKED ? "Yes" : "No");
    };
    switch (id) {
        case plat::IDOK: {
            // Enter presses the default button just when one of the two text fields has the focus.
            // Replace All is not reached this way, even though it is a button of the panel.
            const plat::WindowId focus = plat::focus();
            if (focus == plat::dlgItem(w, kFind) || focus == plat::dlgItem(w, kReplace))
                if (defaultButton_ == int16_t(kReplaceButton) || defaultButton_ == int16_t(kFindButton))
                    HandleCommand(uint32_t(defaultButton_), plat::BN_CLICKED);
            return;
        }
        case kReplaceAll: {
            if (notification != plat::BN_CLICKED)
                return;
            StatusText();
            const int32_t count = search->ReplaceAll(plat::dlgItemText(w, kReplace));
            // The count goes in place of the text's "%d" (the text is not
            // used as a format: a stray directive would read past it).
            std::string result = FindPanelItem(6);
            const size_t at = result.find("%d");
            if (at != std::string::npos)
                result.replace(at, 2, std::to_string(count));
            // Shown after ReplaceAll has returned, because ending the search clears the context
            // line and would wipe the count.
            ShowContext(result, 0, 0);
            return;
        }
        case kShowSelection:
            storeCheck(kShowSelection, "TextFindShowSelection");
            // Ticked during a search, the box takes effect on the match that already stands, by
            // selecting it again with showing on.
            if (plat::isDlgButtonChecked(w, kShowSelection) == plat::BST_CHECKED && searching)
                if (TString* text = search->CurrentText()) {
                    int32_t start = 0, length = 0;
                    text->GetSelection(&start, &length);
                    search->SelectText(start, length, true);
                }
            SelectReplaceText();
            return;
        case kWholeWords:
            storeCheck(kWholeWords, "TextFindMatchWholeWords");
            SelectReplaceText();
            return;
        case kMatchCase:
            storeCheck(kMatchCase, "TextFindMatchCase");
            SelectReplaceText();
            return;
        case kFind:
            if (notification == plat::EN_CHANGE) {
                // An empty field turns the find button off. Any other change makes it the default,
                // so Enter looks for the new text even after the replacement had been edited.
                const bool any = !plat::dlgItemText(w, kFind).empty();
                plat::enable(plat::dlgItem(w, kFindButton), any);
                if (any)
                    SetDefaultButton(kFindButton);
            }
            return;
        case kReplace:
            // Editing the replacement while a match stands makes Enter replace it; without a
            // search there is nothing to replace and the default stays.
            if (notification == plat::EN_CHANGE && searching)
                SetDefaultButton(kReplaceButton);
            return;
        case kFindCodes:
        case kReplaceCodes: {
            if (notification != plat::CBN_SELCHANGE)
                return;
            const uint32_t field = id == kFindCodes ? kFind : kReplace;
            const auto index = static_cast<int32_t>(plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0));
            // The code goes to the end of the field, wherever the caret is. At most 255 bytes are
            // allowed: 254 and a two-byte code make 256, which beeps and leaves the field
            // unchanged.
            const std::string text = plat::dlgItemText(w, field) + CodeOfItem(index);
            if (text.size() >= 256) {
                plat::beep();
                return;
            }
            plat::setDlgItemText(w, field, text);
            return;
        }
        case kFindButton:
            if (notification != plat::BN_CLICKED)
                return;
            // The same button goes on with a running search or starts a new one. In both cases the
            // find text is taken from the field again, so an edited text is used from this step
            // on.
            if (searching) {
                StatusText();
                search->SetFindText(plat::dlgItemText(w, kFind));
                search->FindNext();
            } else {
                // No button is the default while the first search runs; a match found sets it
                // again through ShowMatchButtons.
                SetDefaultButton(0);
                StatusText();
                search->SetFindText(plat::dlgItemText(w, kFind));
                search->CollectText(true, false);
            }
            return;
        case kReplaceButton:
            if (notification != plat::BN_CLICKED || !searching)
                return;
            // The old context is cleared before the edit, as it would show text that is about to
            // change.
            context_.clear();
            plat::setDlgItemText(w, kContext, "");
            search->Replace(plat::dlgItemText(w, kReplace));
            return;
        default:
            return;
    }
}

}  // namespace iw
