/*
 * Runs the two new-document wizards, one for print and one for screen documents, as property
 * sheets of four pages each. The pages only collect choices in a state struct, which reaches them
 * through the dialog's lparam and is then kept as a window property. Every page procedure goes
 * through RunPage, which handles the common messages and calls the hooks of that page's PageRole.
 * When the sheet has closed, the matching finish function makes the document, but only if the
 * summary page's Finish was pressed. It then places the chosen files and sets page size and units,
 * in that order.
 */
#include "Win/Shell/NewDocumentWizards.h"
#include "Core/Object/IWFile.h"

#include <string>

#include "Core/Command/PageCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MenuManager.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/propsheet.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace newdocwizards_detail {

constexpr const char* kPrintStateProp = "iw.PrintWizardState";
constexpr const char* kScreenStateProp = "iw.ScreenWizardState";
constexpr int32_t kSummaryList = 24504;
constexpr int32_t kPaperList = 20231, kUnitsList = 20230;
constexpr int32_t kPaperChoices = 8;
constexpr int32_t kAddPagesItem = 83;
constexpr int32_t kGridViewFlag = 1, kDefaultSnapViewFlag = 2;
constexpr uint32_t kSecondZoomCommand = 275;
// Lengths are fixed point with 16 fraction bits: a width of 550 points becomes 550 * 65536 =
// 36044800.
constexpr int32_t kLengthsPerPoint = 65536;

// Finds the wizard's state for a page. InitDialog stores the pointer and later messages read it
// back; Destroy removes the property but still returns the state, so the page can do its last
// clean-up. A message that comes before InitDialog finds no property, which RunPage meets by
// answering 0.
template <typename State>
State* StateOf(plat::Event& e, const char* prop) {
    if (e.kind == plat::Ev::InitDialog) {
        plat::setProp(e.window, prop, e.lparam);
        return reinterpret_cast<State*>(e.lparam);
    }
    if (e.kind == plat::Ev::Destroy) {
        auto* state = reinterpret_cast<State*>(plat::prop(e.window, prop));
        plat::removeProp(e.window, prop);
        return state;
    }
    return reinterpret_cast<State*>(plat::prop(e.window, prop));
}

int32_t NotifyCode(const plat::Event& e) { return reinterpret_cast<const plat::NotifyHeader*>(e.lparam)->code; }

// A dialog procedure's own return value only says that the message was handled; the answer the
// sheet reads is the one stored with setDlgResult. Both are needed for Next and Back to obey it.
intptr_t Answer(plat::WindowId page, intptr_t result) {
    plat::setDlgResult(page, result);
    return 1;
}

// A simulated click reaches the page's command handler just as a user's click does, so the choice
// is stored and the buttons are checked in one place.
void Click(plat::WindowId page, uint32_t id) { plat::sendDlgItem(page, id, plat::Ev::Control, plat::BM_CLICK, 0, 0); }

bool OwnerDraw(plat::Event& e) {
    if (e.kind == plat::Ev::MeasureItem) {
        MeasureOwnerDrawItem(plat::dlgItem(e.window, uint32_t(e.wparam)),
                             reinterpret_cast<plat::MeasureItemStruct*>(e.lparam));
        return true;
    }
    if (e.kind == plat::Ev::DrawItem) {
        DrawOwnerDrawItem(reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
        return true;
    }
    return false;
}

void CentreOnce(plat::WindowId page, bool* centred) {
    if (*centred)
        return;
    *centred = true;
    CenterWindowOnFrame(plat::parent(page));
}

void ShowButtons(plat::WindowId page, bool finish) {
    plat::sheetSetWizButtons(plat::parent(page), plat::PSWIZB_BACK | (finish ? plat::PSWIZB_FINISH : plat::PSWIZB_NEXT));
}

// Back on a first page: the wizard ends asking for the welcome centre.
template <typename State>
intptr_t BackToWelcome(plat::WindowId page, State* s) {
    // No page lies before this one, so the sheet is cancelled instead. With `finished` false no
    // document is made, and `back` makes the wizard's run function return 1. The answer -1 keeps
    // the sheet from changing pages meanwhile.
    s->finished = false;
    s->back = true;
    plat::sheetPressButton(plat::parent(page), plat::PSBTN_CANCEL);
    return Answer(page, -1);
}

// Fills a combo box from a string list whose items count from 1, so item n lands at index n - 1. A
// negative count reads until an item is empty or missing. With a fixed count an empty text is
// still added, which keeps the later indexes in step with their items; a missing item ends the
// loop in both cases.
void FillCombo(plat::WindowId page, uint32_t id, int32_t list, int32_t count, int32_t selected) {
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    for (int32_t item = 1; count < 0 || item <= count; ++item) {
        std::string text;
        try {
            text = LoadLanguageListString(list, item);
        } catch (const ExceptionRec&) {
            break;
        }
        if (text.empty() && count < 0)
            break;
        plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_SETCURSEL, selected, 0);
}

// The answer counts from 0 and is -1 when nothing is selected.
int32_t ComboChoice(plat::WindowId page, uint32_t id) {
    return int32_t(plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0));
}

void EnableAll(plat::WindowId page, std::initializer_list<uint32_t> ids, bool on) {
    for (uint32_t id : ids)
        if (plat::WindowId item = plat::dlgItem(page, id))
            plat::enable(item, on);
}

// A missing text turns into an empty one, so a summary is still built when a string cannot be
// loaded.
std::string Text(int32_t item) {
    try {
        return LoadLanguageListString(kSummaryList, item);
    } catch (const ExceptionRec&) {
        return std::string();
    }
}

// The files' names, four blanks before each, or item 7 without any.
void AppendFiles(std::string& text, MList* files, bool chosen, const std::string& sep) {
    if (!chosen || !files || files->Count() == 0) {
        text += Text(7) + sep;
        return;
    }
    for (int32_t i = 0; i < files->Count(); ++i) {
        // An entry that is no file channel, or has no file, still gets its own line, made from an
        // empty name.
        auto* channel = ObjectCast<FileChannel>(files->At(i));
        std::string name;
        if (MFile* file = channel ? channel->GetFile() : nullptr)
            file->GetName(name);
        text += "    " + PathDisplayText(name) + sep;
    }
}

// A new document from the application's New command, current afterwards;
// null when none was made (the limit of open documents, for one).
DocMan* NewWizardDocument() {
    auto* aide = ObjectCast<IwAppAide>(GetCurrentAide());
    if (!aide)
        return nullptr;
    // Success is judged by the current document: if it is the same after the command as before,
    // nothing was made, and the wizard must not change the document the user already had open.
    DocMan* before = GetCurrentDocMan();
    aide->NewDocument();
    DocMan* made = GetCurrentDocMan();
    return made != before ? made : nullptr;
}

void SetUnits(DocMan* document, int16_t code) {
    if (auto* units = ObjectCast<UnitHandler>(document->GetValue("Units"))) {
        // The copy is changed and set in place of the original, so anything else holding the old
        // UnitHandler keeps its units. A document without one is left alone.
        OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
        copy->SetUnits(code);
        document->SetCurrent("Units", copy.get());
    }
}

// The grid shown or snapping set, the menus told and the view zoomed to
// fit the page (the second zoom command).
void ShowTheDocument(DocMan* document) {
    if (DocumentView* view = document->GetActiveGrafView())
        document->SetViewFlag(view, kGridViewFlag, true);
    document->UpdateSelection(false);
    VeltoApp* app = PeekAppObject();
    if (auto* menus = ObjectCast<MenuMgr>(app ? app->GetValue(MNameIntern("MenuManager")) : nullptr))
        menus->UpdateEnabling();
    if (MApp* aide = GetCurrentAide())
        if (const plat::WindowId frame = aide->GetFrameWindow())
            plat::send(frame, plat::Ev::Command, kSecondZoomCommand, plat::makeWparam(kSecondZoomCommand, 0), 0);
}

// Builds and runs the sheet. Template, procedure and id are matched by index, and all four pages
// get the same state pointer, so the state must outlive the sheet. A missing language module or
// template raises before any window opens. The template id goes in with each page because Next and
// Back may answer with such an id to name their target.
template <typename Proc>
int32_t RunSheet(plat::WindowId parent, const int32_t (&pages)[4], const Proc (&procs)[4], intptr_t state) {
    const plat::Module* module = GetLanguageModule();
    plat::SheetSpec spec;
    spec.flags = plat::PSH_PROPSHEETPAGE | plat::PSH_WIZARD | plat::PSH_NOAPPLYNOW;
    spec.owner = parent;
    for (int i = 0; i < 4; ++i) {
        const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(pages[i]))) : nullptr;
        if (!tmpl)
            Raise(err::kMemory);
        spec.pages.push_back({tmpl, procs[i], state, uint32_t(pages[i])});
    }
    return int32_t(plat::propertySheet(spec));
}

}  // namespace newdocwizards_detail

using namespace newdocwizards_detail;

// Turns the paper combo's index into a paper code; the table must stay in the order of the paper
// list. Index 0 gives 7 and index 7 gives 10, while -1 (nothing selected) or 8 falls back to the
// entry at index 6, which is 2.
int32_t WizardPaperCode(int32_t index) {
    static constexpr int32_t kCodes[kPaperChoices] = {7, 4, 8, 9, 5, 6, 2, 10};
    return index >= 0 && index < kPaperChoices ? kCodes[index] : kCodes[6];
}

// Has to run before the sheet opens: the pages hand these lists on to be filled, and the defaults
// decide which buttons start out checked.
void InitPrintWizard(PrintWizardState* state) {
    *state = PrintWizardState{};
    state->firstFiles = NewMList(classid::kFileChannel);
    state->secondFiles = NewMList(classid::kFileChannel);
}

void InitScreenWizard(ScreenWizardState* state) {
    *state = ScreenWizardState{};
    state->movieList = NewMList(classid::kFileChannel);
    state->screenList = NewMList(classid::kFileChannel);
}

std::string BuildPrintWizardSummary(const PrintWizardState& s) {
    const std::string sep = Text(1);
    std::string text = Text(25) + sep + "    " + std::to_string(s.pages) + sep + Text(15) + sep;
    AppendFiles(text, s.firstFiles.get(), s.listChoice == int32_t(kPrintUseFiles), sep);
    // The stored choices are combo indexes from 0 and the list items start at 1, hence the + 1:
    // paper index 0 reads item 1. If the paper's text cannot be loaded, the units are not read
    // either and both lines stay blank.
    std::string paper, units;
    try {
        paper = LoadLanguageListString(kPaperList, s.paperIndex + 1);
        units = LoadLanguageListString(kUnitsList, s.units + 1);
    } catch (const ExceptionRec&) {
    }
    text += Text(22) + sep + "    " + paper + sep + Text(23) + sep + "    " + units + sep + Text(24) + sep;
    AppendFiles(text, s.secondFiles.get(), s.secondChoice == int32_t(kPrintUseFiles), sep);
    return text;
}

std::string BuildScreenWizardSummary(const ScreenWizardState& s) {
    const std::string sep = Text(1);
    const bool movie = s.kind == int32_t(kScreenMovieKind);
    std::string text = Text(12) + sep + Text(movie ? 13 : 14) + sep + Text(15) + sep;
    if (movie)
        AppendFiles(text, s.movieList.get(), s.movieFiles != int32_t(kMovieNoFiles), sep);
    else
        AppendFiles(text, s.screenList.get(), s.screenFiles != int32_t(kScreenNoFiles), sep);
    // The last line depends on the kind: a movie shows text 17 when tall and 16 otherwise, a
    // screen document shows 18.
    text += Text(11) + sep + "    " + Text(movie ? (s.movieHeight == int32_t(kMovieTall) ? 17 : 16) : 18);
    return text;
}

// ---- the pages ----

namespace newdocwizards_detail {

// What one page adds to the pages' common handling: its set-up, its
// commands, what Next and Back answer (0 the neighbouring page, -1 stay,
// or a page's template id) and whether it is the summary. The first page
// centres the sheet, clears the centring when it goes and answers Back by
// ending the wizard towards the welcome centre.
template <typename State>
struct PageRole {
    bool first = false;
    bool summary = false;
    void (*init)(plat::WindowId page, State* s) = nullptr;
    // Returns true when it has dealt with the command; false leaves the message to the default
    // handling.
    bool (*command)(plat::WindowId page, State* s, uint32_t id, uint16_t notice) = nullptr;
    // Besides choosing the target, Next is where a page with a file list reads the selection into
    // the state. A null hook counts as 0.
    intptr_t (*next)(plat::WindowId page, State* s) = nullptr;
    intptr_t (*back)(plat::WindowId page, State* s) = nullptr;
    // The summary page: the text it shows and the control that shows it.
    std::string (*summaryText)(const State& s) = nullptr;
    uint32_t summaryControl = 0;
};

// The one handler behind all eight page procedures. It finds the state, deals with owner-drawn
// controls and then handles each message according to the role. An exception from a hook ends here
// with answer 0, so it does not travel out through the dialog code that called the procedure.
template <typename State>
intptr_t RunPage(plat::Event& e, const char* prop, uint32_t icon, const PageRole<State>& role) {
    auto* s = StateOf<State>(e, prop);
    if (!s)
        return 0;
    if (OwnerDraw(e))
        return 1;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            if (role.first)
                CentreOnce(e.window, &s->centred);
            SetControlIcon(plat::dlgItem(e.window, icon), 2, true);
            if (role.init)
                role.init(e.window, s);
            return 1;
        case plat::Ev::Destroy:
            // The flag lives in the state and not in the window, so it is cleared with the page;
            // otherwise a second sheet run on the same state would not be centred.
            if (role.first)
                s->centred = false;
            return 0;
        case plat::Ev::Command:
            return role.command && role.command(e.window, s, e.code, plat::hiWord(e.wparam)) ? 1 : 0;
        case plat::Ev::Notify:
            switch (NotifyCode(e)) {
            case plat::PSN_SETACTIVE:
                // Activation happens on every visit, so the summary is built afresh and shows
                // choices changed after going back.
                ShowButtons(e.window, role.summary);
                if (role.summaryText)
                    plat::setDlgItemText(e.window, role.summaryControl, role.summaryText(*s));
                return Answer(e.window, 0);
            case plat::PSN_WIZNEXT:
                return Answer(e.window, role.next ? role.next(e.window, s) : 0);
            case plat::PSN_WIZBACK:
                if (role.first)
                    return BackToWelcome(e.window, s);
                return Answer(e.window, role.back ? role.back(e.window, s) : 0);
            case plat::PSN_WIZFINISH:
                // The only place that sets `finished`. Cancelling the sheet never comes through
                // here, so the finish functions then return without making a document.
                if (role.summary)
                    s->finished = true;
                return Answer(e.window, 0);
            default:
                return Answer(e.window, 0);
            }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// A pair of radio buttons choosing between placing nothing and the files
// of a list: the choice stored, the buttons checked and the list (with the
// other controls named) enabled only for the files.
void ChooseFilesButton(plat::WindowId page, int32_t* choice, uint32_t none, uint32_t use, uint32_t id,
                       std::initializer_list<uint32_t> withFiles) {
    *choice = int32_t(id);
    // The button's control id is itself the stored choice, which is why summaries and finish
    // functions compare the choice with ids such as kPrintUseFiles.
    plat::checkRadioButton(page, none, use, id);
    EnableAll(page, withFiles, id == use);
}

// -- the print-document pages

void ChoosePrintFolder(plat::WindowId page, PrintWizardState* s, uint32_t id) {
    // The folder is remembered with the refill because Next passes the matching folder item to
    // GetListBoxSelection; the two must name the same folder for the selected names to be found.
    s->folderChoice = int32_t(id);
    plat::checkRadioButton(page, kPrintFirstFolder, kPrintSecondFolder, id);
    FillFileListBox(page, kPrintFileList, id == kPrintFirstFolder ? kPrintFirstFolderItem : kPrintSecondFolderItem);
}

constexpr std::initializer_list<uint32_t> kPrintFileControls = {kPrintFileList,    kPrintFirstFolder,
                                                                 kPrintFirstFolderLabel, kPrintSecondFolder,
                                                                 kPrintSecondFolderLabel, kPrintFolderFrame};

const PageRole<PrintWizardState> kPrintPaperRole{
    true,
    false,
    [](plat::WindowId page, PrintWizardState* s) {
        FillCombo(page, kPrintPaperCombo, kPaperList, kPaperChoices, s->paperIndex);
        // The stored orientation is a button id, so clicking that button checks it by way of the
        // command handler below.
        Click(page, uint32_t(s->orientation));
        plat::setDlgItemText(page, kPrintPageCount, std::to_string(s->pages));
    },
    [](plat::WindowId page, PrintWizardState* s, uint32_t id, uint16_t notice) {
        if (id == kPrintPaperCombo && notice == plat::CBN_SELCHANGE) {
            s->paperIndex = int16_t(ComboChoice(page, kPrintPaperCombo));
            return true;
        }
        if (id == kPrintPortrait || id == kPrintLandscape) {
            s->orientation = int32_t(id);
            plat::checkRadioButton(page, kPrintPortrait, kPrintLandscape, id);
            return true;
        }
        if (id == kPrintPageCount && notice == plat::EN_CHANGE) {
            // Stored as a 16-bit number; a text that is no number, or none,
            // asks for one page.
            bool ok = false;
            const int32_t typed = plat::dlgItemInt(page, kPrintPageCount, &ok, false);
            // The number is cut to 16 bits: 70000 becomes 4464, and 40000 becomes -25536. A count
            // of 1 or less, negative ones included, makes FinishPrintWizard add no pages.
            s->pages = ok ? int32_t(int16_t(typed)) : 1;
            return true;
        }
        return false;
    },
};

const PageRole<PrintWizardState> kPrintFilesRole{
    false,
    false,
    [](plat::WindowId page, PrintWizardState* s) {
        // The list is filled first and then enabled or disabled, so it already holds the right
        // folder's files when the user switches to using files.
        ChoosePrintFolder(page, s, uint32_t(s->folderChoice));
        ChooseFilesButton(page, &s->listChoice, kPrintNoFiles, kPrintUseFiles, uint32_t(s->listChoice),
                          kPrintFileControls);
    },
    [](plat::WindowId page, PrintWizardState* s, uint32_t id, uint16_t) {
        switch (id) {
        case kPrintNoFiles:
        case kPrintUseFiles:
            ChooseFilesButton(page, &s->listChoice, kPrintNoFiles, kPrintUseFiles, id, kPrintFileControls);
            return true;
        case kPrintFirstFolder:
        case kPrintSecondFolder: ChoosePrintFolder(page, s, id); return true;
        // The labels are separate controls; a click on one is passed to its radio button and comes
        // back as the case above.
        case kPrintFirstFolderLabel: Click(page, kPrintFirstFolder); return true;
        case kPrintSecondFolderLabel: Click(page, kPrintSecondFolder); return true;
        default: return false;
        }
    },
    [](plat::WindowId page, PrintWizardState* s) -> intptr_t {
        // Read whichever button is checked, so the list may hold files although the choice is to
        // place none. Users of the list must check listChoice first.
        GetListBoxSelection(page, kPrintFileList, s->firstFiles.get(),
                            s->folderChoice == int32_t(kPrintFirstFolder) ? kPrintFirstFolderItem
                                                                        : kPrintSecondFolderItem);
        return 0;
    },
};

const PageRole<PrintWizardState> kPrintUnitsRole{
    false,
    false,
    [](plat::WindowId page, PrintWizardState* s) {
        // The number of units is not fixed here: -1 reads the list up to its end.
        FillCombo(page, kPrintUnitsCombo, kUnitsList, -1, s->units);
        FillFileListBox(page, kPrintSecondList, kPrintUnitsFolderItem);
        ChooseFilesButton(page, &s->secondChoice, kPrintNoFiles, kPrintUseFiles, uint32_t(s->secondChoice),
                          {kPrintSecondList});
    },
    [](plat::WindowId page, PrintWizardState* s, uint32_t id, uint16_t notice) {
        if (id == kPrintNoFiles || id == kPrintUseFiles) {
            ChooseFilesButton(page, &s->secondChoice, kPrintNoFiles, kPrintUseFiles, id, {kPrintSecondList});
            return true;
        }
        if (id == kPrintUnitsCombo && notice == plat::CBN_SELCHANGE) {
            s->units = int16_t(ComboChoice(page, kPrintUnitsCombo));
            return true;
        }
        return false;
    },
    [](plat::WindowId page, PrintWizardState* s) -> intptr_t {
        GetListBoxSelection(page, kPrintSecondList, s->secondFiles.get(), kPrintUnitsFolderItem);
        return 0;
    },
};

// The summary has no hooks of its own. Back falls to the neighbouring units page, since the print
// pages are walked strictly in order.
const PageRole<PrintWizardState> kPrintSummaryRole{
    false, true, nullptr, nullptr, nullptr, nullptr, &BuildPrintWizardSummary, kPrintSummary};

// -- the screen-document pages

intptr_t TheKindsPage(plat::WindowId, ScreenWizardState* s) {
    return s->kind == int32_t(kScreenMovieKind) ? kScreenWizardPages[1] : kScreenWizardPages[2];
}
intptr_t TheSummaryPage(plat::WindowId, ScreenWizardState*) { return kScreenWizardPages[3]; }
intptr_t TheFirstPage(plat::WindowId, ScreenWizardState*) { return kScreenWizardPages[0]; }

// No Back hook is given because RunPage answers Back on a first page itself, by ending the wizard.
const PageRole<ScreenWizardState> kScreenKindRole{
    true,
    false,
    [](plat::WindowId page, ScreenWizardState* s) { Click(page, uint32_t(s->kind)); },
    [](plat::WindowId page, ScreenWizardState* s, uint32_t id, uint16_t) {
        if (id != kScreenMovieKind && id != kScreenScreenKind)
            return false;
        s->kind = int32_t(id);
        plat::checkRadioButton(page, kScreenMovieKind, kScreenScreenKind, id);
        return true;
    },
    &TheKindsPage,
};

const PageRole<ScreenWizardState> kScreenMovieRole{
    false,
    false,
    [](plat::WindowId page, ScreenWizardState* s) {
        plat::checkRadioButton(page, kMovieShort, kMovieTall, uint32_t(s->movieHeight));
        FillFileListBox(page, kScreenFileList, kMovieFolderItem);
        ChooseFilesButton(page, &s->movieFiles, kMovieNoFiles, kMovieUseFiles, uint32_t(s->movieFiles),
                          {kScreenFileList});
    },
    [](plat::WindowId page, ScreenWizardState* s, uint32_t id, uint16_t) {
        if (id == kMovieNoFiles || id == kMovieUseFiles) {
            ChooseFilesButton(page, &s->movieFiles, kMovieNoFiles, kMovieUseFiles, id, {kScreenFileList});
            return true;
        }
        if (id == kMovieShort || id == kMovieTall) {
            s->movieHeight = int32_t(id);
            plat::checkRadioButton(page, kMovieShort, kMovieTall, id);
            return true;
        }
        return false;
    },
    [](plat::WindowId page, ScreenWizardState* s) -> intptr_t {
        GetListBoxSelection(page, kScreenFileList, s->movieList.get(), kMovieFolderItem);
        // The summary is named outright, since the neighbouring page is the one for screen
        // documents.
        return kScreenWizardPages[3];
    },
    &TheFirstPage,
};

const PageRole<ScreenWizardState> kScreenScreenRole{
    false,
    false,
    [](plat::WindowId page, ScreenWizardState* s) {
        FillFileListBox(page, kScreenFileList, kScreenFolderItem);
        // The list was filled just before, so this last step leaves it enabled only if files are
        // to be placed.
        ChooseFilesButton(page, &s->screenFiles, kScreenNoFiles, kScreenUseFiles, uint32_t(s->screenFiles),
                          {kScreenFileList});
    },
    [](plat::WindowId page, ScreenWizardState* s, uint32_t id, uint16_t) {
        if (id != kScreenNoFiles && id != kScreenUseFiles)
            return false;
        ChooseFilesButton(page, &s->screenFiles, kScreenNoFiles, kScreenUseFiles, id, {kScreenFileList});
        return true;
    },
    [](plat::WindowId page, ScreenWizardState* s) -> intptr_t {
        GetListBoxSelection(page, kScreenFileList, s->screenList.get(), kScreenFolderItem);
        return kScreenWizardPages[3];
    },
    &TheFirstPage,
};

// The neighbour before the summary is the screen page whatever the kind, so Back asks TheKindsPage
// for the page the user really came from.
const PageRole<ScreenWizardState> kScreenSummaryRole{
    false, true, nullptr, nullptr, nullptr, &TheKindsPage, &BuildScreenWizardSummary, kScreenSummary};

}  // namespace newdocwizards_detail

// The sheet calls a procedure with nothing but the event, so each of these ties one page to its
// property name, icon and role. The property must be that of its own wizard, as it decides which
// state type the pointer is read as.
intptr_t PrintPaperPageProc(plat::Event& e) {
    return RunPage(e, kPrintStateProp, kPrintWizardIcon, kPrintPaperRole);
}
intptr_t PrintFilesPageProc(plat::Event& e) {
    return RunPage(e, kPrintStateProp, kPrintWizardIcon, kPrintFilesRole);
}
intptr_t PrintUnitsPageProc(plat::Event& e) {
    return RunPage(e, kPrintStateProp, kPrintWizardIcon, kPrintUnitsRole);
}
intptr_t PrintSummaryPageProc(plat::Event& e) {
    return RunPage(e, kPrintStateProp, kPrintWizardIcon, kPrintSummaryRole);
}
intptr_t ScreenKindPageProc(plat::Event& e) {
    return RunPage(e, kScreenStateProp, kScreenWizardIcon, kScreenKindRole);
}
intptr_t ScreenMoviePageProc(plat::Event& e) {
    return RunPage(e, kScreenStateProp, kScreenWizardIcon, kScreenMovieRole);
}
intptr_t ScreenScreenPageProc(plat::Event& e) {
    return RunPage(e, kScreenStateProp, kScreenWizardIcon, kScreenScreenRole);
}
intptr_t ScreenSummaryPageProc(plat::Event& e) {
    return RunPage(e, kScreenStateProp, kScreenWizardIcon, kScreenSummaryRole);
}

// ---- finishing ----

void FinishPrintWizard(const PrintWizardState& s) {
    if (!s.finished)
        return;
    DocMan* document = NewWizardDocument();
    if (!document)
        return;
    // The choice decides and not the list, which can still hold a selection made before the user
    // turned to placing no files.
    if (s.listChoice == int32_t(kPrintUseFiles))
        PlaceFilesInDocument(document, s.firstFiles.get());
    if (s.secondChoice == int32_t(kPrintUseFiles))
        PlaceFilesInDocument(document, s.secondFiles.get());
    // The paper before the units: a new current page rebuilds the
    // document's units from its header.
    const bool landscape = s.orientation == int32_t(kPrintLandscape);
    SetDocumentPageSize(document, WizardPaperCode(s.paperIndex), landscape, 0, 0);
    SetUnits(document, s.units);
    // The new document already has a page, so only the rest are added: 5 pages asked for means 4
    // more. They copy kind, size, bleed and custom paper from the current page and so must come
    // after the page size is set.
    if (s.pages > 1 && document->GetActiveGrafView())
        if (Object* page = document->GetValue("CurrentPage"))
            AddPagesCmd(document, GetCommandName(kAddPagesItem), s.pages - 1, GetTagInt(page, tag::kPageKind),
                        GetTagFixed(page, tag::kPageWidth), GetTagFixed(page, tag::kPageHeight),
                        GetTagFixed(page, tag::kPageBleed), landscape, nullptr, nullptr,
                        GetTagObject(page, tag::kPageCustomPaper));
    document->SetDrawGridOnFamily(true);
    ShowTheDocument(document);
}

void FinishScreenWizard(const ScreenWizardState& s) {
    if (!s.finished)
        return;
    DocMan* document = NewWizardDocument();
    if (!document)
        return;
    const bool movie = s.kind == int32_t(kScreenMovieKind);
    // Only the list of the chosen kind counts. A user who went back and changed the kind may have
    // left files in the other one.
    if (movie && s.movieFiles == int32_t(kMovieUseFiles))
        PlaceFilesInDocument(document, s.movieList.get());
    else if (!movie && s.screenFiles == int32_t(kScreenUseFiles))
        PlaceFilesInDocument(document, s.screenList.get());
    // Sizes in points: a movie is 550 by 400, or 550 by 700 when tall, and a screen document is
    // 640 by 480.
    const int32_t width = movie ? 550 : 640;
    const int32_t height = movie ? (s.movieHeight == int32_t(kMovieTall) ? 700 : 400) : 480;
    // kPaperCallersSize goes with an explicit width and height, where the print wizard passes a
    // paper code and zeros. The units follow afterwards here too, so that setting the page cannot
    // undo them.
    SetDocumentPageSize(document, kPaperCallersSize, true, width * kLengthsPerPoint, height * kLengthsPerPoint);
    SetUnits(document, 0);
    document->SetCurrentOnFamily("SnapToGrid", MStringFromBool(true));
    document->SetViewFlag(nullptr, kDefaultSnapViewFlag, true);
    ShowTheDocument(document);
}

// ---- running ----

int32_t RunPrintDocumentWizard(plat::WindowId parent) {
    // The state lives on this stack frame while the pages hold its address, which works because
    // the sheet has closed by the time RunSheet returns. The sheet's own result is not used:
    // `finished` decides whether a document is made, and `back` gives the answer 1 that asks for
    // the welcome centre.
    PrintWizardState state;
    InitPrintWizard(&state);
    static const plat::WndProc procs[4] = {PrintPaperPageProc, PrintFilesPageProc, PrintUnitsPageProc,
                                           PrintSummaryPageProc};
    RunSheet(parent, kPrintWizardPages, procs, reinterpret_cast<intptr_t>(&state));
    FinishPrintWizard(state);
    return state.back ? 1 : 0;
}

int32_t RunScreenDocumentWizard(plat::WindowId parent) {
    ScreenWizardState state;
    InitScreenWizard(&state);
    // The order must match kScreenWizardPages, since TheKindsPage counts on the movie page at
    // index 1 and the screen page at index 2.
    static const plat::WndProc procs[4] = {ScreenKindPageProc, ScreenMoviePageProc, ScreenScreenPageProc,
                                           ScreenSummaryPageProc};
    RunSheet(parent, kScreenWizardPages, procs, reinterpret_cast<intptr_t>(&state));
    FinishScreenWizard(state);
    return state.back ? 1 : 0;
}

}  // namespace iw
