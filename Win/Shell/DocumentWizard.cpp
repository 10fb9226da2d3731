/*
 * Runs a four-page property sheet that gathers the choices for a new document, then opens a
 * template and applies them. RunDocumentWizard keeps one WizardState on its stack and hands its
 * address to the page procedures, which write the user's choices into it. The kind page settles
 * which template folder the template page lists, and the summary page turns the state into text.
 * After the sheet has closed, FinishDocumentWizard reads the same state: it opens the file first,
 * then sets up the current document.
 */
#include "Win/Shell/DocumentWizard.h"

#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MenuManager.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/propsheet.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace docwizard_detail {

constexpr const char* kStateProp = "iw.WizardState";
constexpr int32_t kRulerViewFlag = 1;

// Empty until a test sets it; OpenFile and FinishDocumentWizard take an empty opener as "use the
// aide".
WizardFileOpener& Opener() {
    static WizardFileOpener opener;
    return opener;
}

// The state pointer comes as the lparam of InitDialog and is kept as a window property, since
// later events use lparam for their own data. An event that arrives before InitDialog finds no
// property, so the page procedures test for null.
WizardState* StateOf(plat::Event& e) {
    if (e.kind == plat::Ev::InitDialog) {
        plat::setProp(e.window, kStateProp, e.lparam);
        return reinterpret_cast<WizardState*>(e.lparam);
    }
    return reinterpret_cast<WizardState*>(plat::prop(e.window, kStateProp));
}

const plat::NotifyHeader* NotifyOf(const plat::Event& e) {
    return reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
}

// A page's answer to a notification goes into the dialog result; the returned 1 only says that the
// event was handled.
intptr_t Answer(plat::WindowId page, intptr_t result) {
    plat::setDlgResult(page, result);
    return 1;
}

// Goes through the button itself, so the page's own Command case runs as it does for a user's
// click.
void Click(plat::WindowId page, uint32_t id) {
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::BM_CLICK, 0, 0);
}

// Leaves listedFolder alone: the difference from templateFolder is what makes the template page
// refill its list.
void ChooseKind(plat::WindowId page, WizardState* s, uint32_t id) {
    plat::checkRadioButton(page, kWizardPrintKind, kWizardScreenKind, id);
    s->kind = int32_t(id);
    s->templateFolder = WizardTemplateFolder(s->kind);
}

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

void ShowIcon(plat::WindowId page) { SetControlIcon(plat::dlgItem(page, kWizardIcon), 2, false); }

std::string ListText(int32_t item) { return LoadLanguageListString(kWizardSummaryList, item); }

// A null list adds nothing. An item without a file still gets its line, made from an empty name.
void AppendNames(std::string& text, MList* list, const std::string& sep) {
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* channel = ObjectCast<FileChannel>(list->At(i));
        MFile* file = channel ? channel->GetFile() : nullptr;
        std::string name;
        if (file)
            file->GetName(name);
        text += "    " + PathDisplayText(name) + sep;
    }
}

void OpenFile(IWFile* file) {
    MName* type = nullptr;
    // With true the call fetches the file's type; FinishDocumentWizard passes false to set it.
    file->AccessDataType(&type, true);
    if (Opener()) {
        Opener()(file, type ? std::string(type->GetText()) : std::string());
        return;
    }
    if (auto* aide = ObjectCast<IwAppAide>(GetCurrentAide()))
        aide->OpenFileQuietly(file);
}

}  // namespace docwizard_detail

using namespace docwizard_detail;

void SetWizardFileOpenerForTest(WizardFileOpener opener) { Opener() = std::move(opener); }

// Any kind but the screen one counts as print: 110 gives folder item 9, 100 gives 10.
int32_t WizardTemplateFolder(int32_t kind) { return kind == int32_t(kWizardScreenKind) ? 9 : 10; }
int32_t WizardDefaultTemplateItem(int32_t kind) { return kind == int32_t(kWizardScreenKind) ? 14 : 15; }

void InitWizardPages(WizardState* state) {
    *state = WizardState{};
    // The lists must exist before the sheet runs, because the pages pass them to
    // GetListBoxSelection to be filled.
    state->files = NewMList(classid::kFileChannel);
    state->templates = NewMList(classid::kFileChannel);
}

std::string BuildWizardSummary(const WizardState& s) {
    const std::string sep = ListText(1);
    std::string text = ListText(11) + sep + ListText(s.kind == int32_t(kWizardScreenKind) ? 21 : 20) + sep +
                       ListText(15) + sep;
    // The radio is tested as well as the list, because the files page stores the list's selection
    // even when nothing is to be placed. With kind 100 and no files, the text so far is items 11,
    // 20 and 15, followed by item 7.
    if (s.placing == int32_t(kWizardPlaceFiles) && s.files && s.files->Count() > 0)
        AppendNames(text, s.files.get(), sep);
    else
        text += ListText(7) + sep;
    text += ListText(19) + sep;
    if (s.templateChoice == int32_t(kWizardChosenTemplate) && s.templates && s.templates->Count() > 0)
        AppendNames(text, s.templates.get(), sep);
    else
        text += ListText(7) + sep;
    return text;
}

// ---- pages ----

intptr_t WizardKindPageProc(plat::Event& e) {
    WizardState* s = StateOf(e);
    if (!s)
        return 0;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        // The sheet, not the page, is centred, and just once, so a later InitDialog would not move
        // it again.
        if (!s->centred) {
            s->centred = true;
            CenterWindowOnFrame(plat::parent(e.window));
        }
        ShowIcon(e.window);
        ChooseKind(e.window, s, uint32_t(s->kind));
        return 1;
    case plat::Ev::Command:
        switch (e.code) {
        // Controls 105 and 115 choose the same kinds as the radios 100 and 110.
        case 105:
        case kWizardPrintKind: ChooseKind(e.window, s, kWizardPrintKind); return 1;
        case 115:
        case kWizardScreenKind: ChooseKind(e.window, s, kWizardScreenKind); return 1;
        default: return 0;
        }
    case plat::Ev::Notify: {
        const plat::WindowId sheet = plat::parent(e.window);
        switch (NotifyOf(e)->code) {
        case plat::PSN_SETACTIVE:
            // Back stays enabled on this first page because it is the way out to the caller.
            plat::sheetSetWizButtons(sheet, plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
            return Answer(e.window, 0);
        // There is no earlier page, so Back closes the sheet by pressing Cancel. The back flag
        // tells this apart from a plain Cancel, and -1 refuses the page change.
        case plat::PSN_WIZBACK:
            s->finished = false;
            s->back = true;
            plat::sheetPressButton(sheet, plat::PSBTN_CANCEL);
            return Answer(e.window, -1);
        default: return Answer(e.window, 0);
        }
    }
    default:
        return 0;
    }
}

intptr_t WizardFilesPageProc(plat::Event& e) {
    WizardState* s = StateOf(e);
    if (!s)
        return 0;
    // Measure and draw events of the file list are answered before the page's own cases.
    if (OwnerDraw(e))
        return 1;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        ShowIcon(e.window);
        FillFileListBox(e.window, kWizardFileList, kWizardFilesFolder);
        plat::checkRadioButton(e.window, kWizardPlaceNothing, kWizardPlaceFiles, uint32_t(s->placing));
        // The list follows the radio from the start, as it does after each click below.
        plat::enable(plat::dlgItem(e.window, kWizardFileList), s->placing == int32_t(kWizardPlaceFiles));
        return 1;
    case plat::Ev::Command:
        if (e.code == kWizardPlaceNothing || e.code == kWizardPlaceFiles) {
            s->placing = int32_t(e.code);
            plat::checkRadioButton(e.window, kWizardPlaceNothing, kWizardPlaceFiles, e.code);
            plat::enable(plat::dlgItem(e.window, kWizardFileList), e.code == kWizardPlaceFiles);
            return 1;
        }
        return 0;
    case plat::Ev::Notify:
        switch (NotifyOf(e)->code) {
        case plat::PSN_SETACTIVE:
            plat::sheetSetWizButtons(plat::parent(e.window), plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
            return Answer(e.window, 0);
        // The selection is read on Next, so going back, changing it and pressing Next again
        // replaces what the summary shows.
        case plat::PSN_WIZNEXT:
            GetListBoxSelection(e.window, kWizardFileList, s->files.get(), kWizardFilesFolder);
            return Answer(e.window, 0);
        default: return Answer(e.window, 0);
        }
    default:
        return 0;
    }
}

intptr_t WizardTemplatePageProc(plat::Event& e) {
    WizardState* s = StateOf(e);
    if (!s)
        return 0;
    if (OwnerDraw(e))
        return 1;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        ShowIcon(e.window);
        return 1;
    case plat::Ev::Command:
        if (e.code == kWizardDefaultTemplate) {
            s->templateChoice = int32_t(e.code);
            plat::checkRadioButton(e.window, kWizardDefaultTemplate, kWizardChosenTemplate, e.code);
            plat::enable(plat::dlgItem(e.window, kWizardTemplateList), false);
            return 1;
        }
        if (e.code == kWizardChosenTemplate) {
            s->templateChoice = int32_t(e.code);
            plat::checkRadioButton(e.window, kWizardDefaultTemplate, kWizardChosenTemplate, e.code);
            plat::enable(plat::dlgItem(e.window, kWizardTemplateList), true);
            // A negative answer means no row is selected; the first is then taken, so that
            // choosing a template starts with one picked.
            if (plat::sendDlgItem(e.window, kWizardTemplateList, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0) < 0)
                plat::sendDlgItem(e.window, kWizardTemplateList, plat::Ev::Control, plat::LB_SETCURSEL, 0, 0);
            return 1;
        }
        return 0;
    case plat::Ev::Notify:
        switch (NotifyOf(e)->code) {
        case plat::PSN_SETACTIVE:
            plat::sheetSetWizButtons(plat::parent(e.window), plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
            // The kind can change after this page was created, so the list is filled on
            // activation. listedFolder starts at -1, which forces the first fill; going from print
            // to screen changes 10 to 9 and fills again. With an unchanged folder the list and its
            // selection are left as they are.
            if (s->templateFolder != s->listedFolder) {
                FillFileListBox(e.window, kWizardTemplateList, s->templateFolder);
                s->listedFolder = s->templateFolder;
                // The click restores the radio and the list's enabled state, and selects a row in
                // the new list if a template is to be chosen.
                Click(e.window, uint32_t(s->templateChoice));
            }
            return Answer(e.window, 0);
        case plat::PSN_WIZNEXT:
            GetListBoxSelection(e.window, kWizardTemplateList, s->templates.get(), s->templateFolder);
            return Answer(e.window, 0);
        default: return Answer(e.window, 0);
        }
    default:
        return 0;
    }
}

intptr_t WizardSummaryPageProc(plat::Event& e) {
    WizardState* s = StateOf(e);
    if (!s)
        return 0;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        ShowIcon(e.window);
        return 1;
    case plat::Ev::Notify:
        switch (NotifyOf(e)->code) {
        // Built anew on each activation, since the user may have gone back and changed a choice.
        case plat::PSN_SETACTIVE:
            plat::sheetSetWizButtons(plat::parent(e.window), plat::PSWIZB_BACK | plat::PSWIZB_FINISH);
            plat::setDlgItemText(e.window, kWizardSummary, BuildWizardSummary(*s));
            return Answer(e.window, 0);
        case plat::PSN_WIZFINISH:
            s->finished = true;
            return Answer(e.window, 0);
        default: return Answer(e.window, 0);
        }
    default:
        return 0;
    }
}

// ---- running and finishing ----

void FinishDocumentWizard(WizardState* s) {
    // Cancel and Back leave finished false, so the caller can call this however the sheet ended.
    if (!s->finished || (!Opener() && !ObjectCast<IwAppAide>(GetCurrentAide())))
        return;
    // Just the first selected template counts. An empty selection falls through to the kind's
    // default template.
    auto* chosen = s->templateChoice == int32_t(kWizardChosenTemplate) && s->templates && s->templates->Count() > 0
                       ? ObjectCast<FileChannel>(s->templates->At(0))
                       : nullptr;
    if (chosen && chosen->GetFile()) {
        if (auto* file = ObjectCast<IWFile>(chosen->GetFile())) {
            OpenFile(file);
        } else {
            std::string path;
            chosen->GetFile()->GetPath(path);
            // This is a new file object on the same path, not a copy on disk; it is given the
            // template data type before opening.
            OPtr<IWFile> copy = NewIWFile(path, nullptr);
            MName* type = MNameIntern("DataTypeIPTC");
            copy->AccessDataType(&type, false);
            OpenFile(copy.get());
        }
    } else {
        // The folder is item 7 and the file name item 15 for print or 14 for screen.
        const std::filesystem::path path = BuildAppFilePath(kWizardDefaultsFolder) /
                                           LoadLanguageListString(kWizardFolderList, WizardDefaultTemplateItem(s->kind));
        OPtr<IWFile> file = NewIWFile(path.string(), nullptr);
        MName* type = MNameIntern("DataTypeIPTC");
        file->AccessDataType(&type, false);
        OpenFile(file.get());
    }
    // Fetched after the opening, because everything below changes the current document; without
    // one the setup ends here.
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return;
    if (auto* units = ObjectCast<UnitHandler>(document->GetValue("Units"))) {
        // The units are changed on a clone and then set, so the object the document holds is not
        // altered in place.
        OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
        copy->SetUnits(int16_t(s->kind == int32_t(kWizardScreenKind) ? 3 : 2));
        document->SetCurrent("Units", copy.get());
    }
    // The files list may hold a selection although the user chose to place nothing, so the radio
    // decides.
    if (s->placing == int32_t(kWizardPlaceFiles))
        PlaceFilesInDocument(document, s->files.get());
    VeltoApp* app = PeekAppObject();
    if (DocumentView* view = document->GetActiveGrafView())
        document->SetViewFlag(view, kRulerViewFlag, true);
    document->UpdateSelection(false);
    if (auto* menus = ObjectCast<MenuMgr>(app ? app->GetValue(MNameIntern("MenuManager")) : nullptr))
        menus->UpdateEnabling();
    // Sent to the frame as a command, with the id also in the low word of wparam and 0 in the high
    // word.
    if (MApp* aide = GetCurrentAide())
        if (const plat::WindowId frame = aide->GetFrameWindow())
            plat::send(frame, plat::Ev::Command, kSecondZoomCommand, plat::makeWparam(kSecondZoomCommand, 0), 0);
}

bool RunDocumentWizard(plat::WindowId parent) {
    // The pages hold this object's address, so it must outlive the sheet.
    WizardState state;
    InitWizardPages(&state);
    const plat::Module* module = GetLanguageModule();
    plat::SheetSpec spec;
    spec.flags = plat::PSH_PROPSHEETPAGE | plat::PSH_WIZARD | plat::PSH_NOAPPLYNOW;
    spec.owner = parent;
    const plat::WndProc procs[4] = {WizardKindPageProc, WizardFilesPageProc, WizardTemplatePageProc,
                                    WizardSummaryPageProc};
    for (int i = 0; i < 4; ++i) {
        // A missing module or page template raises before the sheet is shown.
        const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(kWizardPages[i]))) : nullptr;
        if (!tmpl)
            Raise(err::kMemory);
        // The third value reaches the page as the lparam of InitDialog, where StateOf picks it up.
        spec.pages.push_back({tmpl, procs[i], reinterpret_cast<intptr_t>(&state)});
    }
    plat::propertySheet(spec);
    FinishDocumentWizard(&state);
    // False after Finish and after a plain Cancel alike.
    return state.back;
}

}  // namespace iw
