/*
 * Runs a modal wizard that gathers a document's starting set-up and then applies it.
 * RunSetupAssistant keeps one SetupChoices on its stack and passes its address to the four pages,
 * which store it as a window property and write the user's picks straight into it. The summary
 * page turns those same choices into text, and its Finish is what marks them as finished. Once the
 * sheet has closed, ApplySetupChoices changes the current document in a fixed order: files, paper,
 * units, then snapping, grid and rulers. Choices that were not finished change nothing.
 */
#include "Win/Panels/SetupAssistant.h"

#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogLists.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/ImportBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Command/PasteCmd.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Db/AppShell.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/MenuManager.h"
#include "platform/app.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/propsheet.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

// The data type recognised from a file's first bytes (FileRecognition.h,
// whose table type clashes with a function of Core/Db/Import.h when both
// headers meet in one translation unit).
MName* RecogniseFileDataType(MFile* file);

namespace setupassistant_detail {

// Indexed by the row of the paper combo, so the order must follow the paper names list: row 0
// gives kind 7, and the initial choice, row 6, gives kind 2.
constexpr int32_t kPaperKinds[kSetupPaperCount] = {7, 4, 8, 9, 5, 6, 2, 10};
constexpr const char* kChoicesProp = "iw.SetupChoices";
constexpr const char* kCentredProp = "iw.SetupCentred";
// Command names (string list 20100): placing a file and changing a page.
constexpr int32_t kPlaceCommandItem = 54;
constexpr int32_t kModifyPageCommandItem = 82;
// The ruler flag among the view flags.
constexpr int32_t kRulerViewFlag = 1;

// Null until InitDialog has stored the property; each page procedure then returns 0 and leaves the
// event unhandled.
SetupChoices* ChoicesOf(plat::WindowId page) {
    return reinterpret_cast<SetupChoices*>(plat::prop(page, kChoicesProp));
}

// Stores the choices on InitDialog; the page's choices for every event.
SetupChoices* PageChoices(plat::Event& e) {
    // The event's lparam is the address of the SetupChoices itself, stored before the lookup below
    // so that InitDialog already sees it.
    if (e.kind == plat::Ev::InitDialog)
        plat::setProp(e.window, kChoicesProp, e.lparam);
    return ChoicesOf(e.window);
}

// Null for every event but Notify, so the result may be used without a test only where the kind is
// already known to be Notify.
const plat::NotifyHeader* NotifyOf(const plat::Event& e) {
    return e.kind == plat::Ev::Notify ? reinterpret_cast<const plat::NotifyHeader*>(e.lparam) : nullptr;
}

// A command event packs the control id into the low 16 bits of wparam and the notification code
// into the next 16.
uint32_t CommandId(const plat::Event& e) {
    return uint32_t(e.wparam & 0xFFFF);
}

// The page answers a notification.
intptr_t Answer(plat::WindowId page, intptr_t result) {
    // A dialog procedure's own return value only says that the event was handled; the result meant
    // for the property sheet has to be stored in the dialog first.
    plat::setDlgResult(page, result);
    return 1;
}

// A string that cannot be loaded becomes an empty one, so a missing text leaves a gap in the
// summary instead of ending the wizard with an exception.
std::string ListText(int32_t list, int32_t item) {
    try {
        return LoadLanguageListString(list, item);
    } catch (const ExceptionRec&) {
        return {};
    }
}

void EnableFileControls(plat::WindowId page, bool on) {
    for (uint32_t id : {kSetupFileList, kSetupFirstFolder, kSetupFirstFolderLabel, kSetupSecondFolder,
                        kSetupSecondFolderLabel, kSetupFileListLabel})
        plat::enable(plat::dlgItem(page, id), on);
}

// Walks the list in order and places each file whose type and content can be read; a null list
// places nothing.
void PlaceChosenFiles(DocMan* document, MList* files) {
    if (!files)
        return;
    MName* name = GetCommandName(kPlaceCommandItem);
    for (int32_t i = 0; i < files->Count(); ++i) {
        // Each file on its own: one that cannot be read or placed is left out.
        try {
            auto* channel = ObjectCast<FileChannel>(files->At(i));
            MFile* file = channel ? channel->GetFile() : nullptr;
            if (!file)
                continue;
            MName* type = RecogniseFileDataType(file);
            OPtr<Object> header = ReadFileAsType(type, file);
            if (!header)
                continue;
            PlaceFileCmd(document, name, header.get(), 0, FixedPoint{}, FixedRect{}, false);
        } catch (const ExceptionRec&) {
        }
    }
}

// Gives the current page the chosen paper through a command. The page itself is not touched: a
// clone takes the new kind and size, and the command gets both the page and the clone.
void ApplyPaper(DocMan* document, int32_t index, bool landscape) {
    Object* page = document->GetValue("CurrentPage");
    const int32_t kind = PaperKindForIndex(index);
    if (!page || kind == 0)
        return;
    OPtr<VMpObj> changed(static_cast<VMpObj*>(page->Clone()));
    // These start as the page's present size because PaperSize takes them by address and may work
    // from what they hold.
    Fixed width = GetTagFixed(page, tag::kPageWidth), height = GetTagFixed(page, tag::kPageHeight);
    PaperSize(kind, landscape, &width, &height);
    PutTagInt(changed.get(), tag::kPageKind, kind);
    PutTagFixed(changed.get(), tag::kPageWidth, width);
    PutTagFixed(changed.get(), tag::kPageHeight, height);
    OPtr<AssocCmd> command = ModifyPageCmd(document, GetCommandName(kModifyPageCommandItem), page, changed.get(), false);
    DoCommandUnlessEmpty(document, command.get());
}

}  // namespace setupassistant_detail

void InitSetupChoices(SetupChoices* choices) {
    *choices = SetupChoices{};
    // Gives the pages and the summary a list to work with even before the files page has collected
    // a selection.
    choices->files = NewMList(classid::kFileChannel);
}

// The 0 for an index outside the table makes ApplyPaper leave the page alone: index 6 gives 2,
// while -1 and 8 give 0.
int32_t PaperKindForIndex(int32_t index) {
    return index >= 0 && index < kSetupPaperCount ? setupassistant_detail::kPaperKinds[index] : 0;
}

// Any value other than the second folder's button id counts as the first folder.
int32_t SetupFolderKind(int32_t fileKind) {
    return fileKind == kSetupSecondFolder ? kSetupSecondFolderKind : kSetupFirstFolderKind;
}

// Collects the lines first and joins them at the end, so that optional lines need no care about
// separators.
std::string BuildSetupSummary(const SetupChoices& c) {
    using setupassistant_detail::ListText;
    std::vector<std::string> parts;
    parts.push_back(ListText(kSetupSummaryList, 2));
    parts.push_back(ListText(kSetupSummaryList, c.style == kSetupPlainStyle ? 3 : 4));
    parts.push_back(ListText(kSetupSummaryList, 15));
    // Choosing to place files without selecting any reads the same as placing nothing: both take
    // item 7 below.
    if (c.placing == kSetupPlaceFiles && c.files && c.files->Count() > 0) {
        for (int32_t i = 0; i < c.files->Count(); ++i) {
            auto* channel = ObjectCast<FileChannel>(c.files->At(i));
            MFile* file = channel ? channel->GetFile() : nullptr;
            std::string name;
            if (file)
                file->GetName(name);
            parts.push_back("    " + PathDisplayText(name));
        }
        parts.push_back(ListText(kSetupSummaryList, 8));
        parts.push_back(ListText(kSetupSummaryList, c.fileKind == kSetupFirstFolder ? 10 : 9));
    } else {
        parts.push_back(ListText(kSetupSummaryList, 7));
    }
    parts.push_back(ListText(kSetupSummaryList, 11));
    // The choice counts from 0 and the string list from 1: the initial paper 6 shows item 7.
    parts.push_back("    " + ListText(kPaperNamesList, c.paper + 1));
    const std::string separator = ListText(kSetupSummaryList, 1);
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += parts[i];
        // The separator goes between parts only, so the text doesn't end with one.
        if (i + 1 < parts.size())
            text += separator;
    }
    return text;
}

// --- Pages

intptr_t SetupStylePageProc(plat::Event& e) {
    using namespace setupassistant_detail;
    SetupChoices* c = PageChoices(e);
    if (!c)
        return 0;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        // The style is stored as the id of its radio button, so it can be passed on as the button
        // to check. The same holds for placing, fileKind and orientation on the other pages.
        plat::checkRadioButton(e.window, kSetupPlainStyle, kSetupFullStyle, uint32_t(c->style));
        SetControlIcon(plat::dlgItem(e.window, kSetupPageIcon), 2, false);
        return 1;
    case plat::Ev::Command:
        switch (CommandId(e)) {
        // A click on the label acts like a click on its button, since the two are separate
        // controls.
        case kSetupPlainLabel:
        case kSetupPlainStyle:
            plat::checkRadioButton(e.window, kSetupPlainStyle, kSetupFullStyle, kSetupPlainStyle);
            c->style = kSetupPlainStyle;
            return 1;
        case kSetupFullLabel:
        case kSetupFullStyle:
            plat::checkRadioButton(e.window, kSetupPlainStyle, kSetupFullStyle, kSetupFullStyle);
            c->style = kSetupFullStyle;
            return 1;
        default:
            return 0;
        }
    case plat::Ev::Notify: {
        const plat::NotifyHeader* n = NotifyOf(e);
        const plat::WindowId sheet = plat::parent(e.window);
        if (n->code == plat::PSN_SETACTIVE) {
            // The property on the sheet remembers that it was centred, so coming back to this page
            // doesn't move a window the user has since dragged elsewhere.
            if (!plat::prop(sheet, kCentredProp)) {
                plat::setProp(sheet, kCentredProp, 1);
                CenterWindowOnFrame(sheet);
            }
            // Back is offered on the first page too, because here it means leaving the wizard.
            plat::sheetSetWizButtons(sheet, plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
            return Answer(e.window, 0);
        }
        if (n->code == plat::PSN_WIZBACK) {
            // Back from the first page leaves the wizard.
            c->finished = false;
            // RunSetupAssistant hands this flag to its caller as wentBack, which tells Back on
            // this page from an ordinary cancel.
            c->cancelled = true;
            plat::sheetPressButton(sheet, plat::PSBTN_CANCEL);
            // The -1 stops the sheet from turning the page itself; the pressed Cancel button
            // closes it.
            return Answer(e.window, -1);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Lets the user pick a folder and files in it. Radio choices are stored at once, but the list
// selection is read only when Next is pressed.
intptr_t SetupFilesPageProc(plat::Event& e) {
    using namespace setupassistant_detail;
    SetupChoices* c = PageChoices(e);
    if (!c)
        return 0;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        plat::checkRadioButton(e.window, kSetupPlaceNothing, kSetupPlaceFiles, uint32_t(c->placing));
        plat::checkRadioButton(e.window, kSetupFirstFolder, kSetupSecondFolder, uint32_t(c->fileKind));
        FillFileListBox(e.window, kSetupFileList, SetupFolderKind(c->fileKind));
        EnableFileControls(e.window, c->placing == kSetupPlaceFiles);
        return 1;
    case plat::Ev::MeasureItem:
        MeasureOwnerDrawItem(plat::dlgItem(e.window, uint32_t(e.wparam)), reinterpret_cast<plat::MeasureItemStruct*>(e.lparam));
        return 1;
    case plat::Ev::DrawItem:
        DrawOwnerDrawItem(reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
        return 1;
    case plat::Ev::Command:
        switch (CommandId(e)) {
        case kSetupPlaceNothing:
        case kSetupPlaceFiles:
            c->placing = int32_t(CommandId(e));
            plat::checkRadioButton(e.window, kSetupPlaceNothing, kSetupPlaceFiles, CommandId(e));
            EnableFileControls(e.window, c->placing == kSetupPlaceFiles);
            return 1;
        case kSetupFirstFolderLabel:
        case kSetupFirstFolder:
        case kSetupSecondFolderLabel:
        case kSetupSecondFolder: {
            // Maps a label to its button before anything is stored: 136 becomes 135 and 141
            // becomes 140, so fileKind holds button ids only.
            const uint32_t id = CommandId(e) == kSetupFirstFolderLabel    ? kSetupFirstFolder
                                : CommandId(e) == kSetupSecondFolderLabel ? kSetupSecondFolder
                                                                          : CommandId(e);
            plat::checkRadioButton(e.window, kSetupFirstFolder, kSetupSecondFolder, id);
            // The list is filled again only for a real change of folder; a repeated click on the
            // same button keeps the files already selected.
            if (c->fileKind != int32_t(id)) {
                c->fileKind = int32_t(id);
                FillFileListBox(e.window, kSetupFileList, SetupFolderKind(c->fileKind));
            }
            return 1;
        }
        default:
            return 0;
        }
    case plat::Ev::Notify: {
        const plat::NotifyHeader* n = NotifyOf(e);
        const plat::WindowId sheet = plat::parent(e.window);
        if (n->code == plat::PSN_SETACTIVE) {
            plat::sheetSetWizButtons(sheet, plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
            return Answer(e.window, 0);
        }
        if (n->code == plat::PSN_WIZNEXT) {
            // A new list for each Next, so going back and choosing again replaces the earlier
            // files instead of adding to them. It is filled even when nothing is to be placed; the
            // summary and ApplySetupChoices look at placing first.
            c->files = NewMList(classid::kFileChannel);
            GetListBoxSelection(e.window, kSetupFileList, c->files.get(), SetupFolderKind(c->fileKind));
            return Answer(e.window, 0);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Units and paper are stored as combo rows, while the orientation is stored as a button id.
intptr_t SetupUnitsPageProc(plat::Event& e) {
    using namespace setupassistant_detail;
    SetupChoices* c = PageChoices(e);
    if (!c)
        return 0;
    switch (e.kind) {
    case plat::Ev::InitDialog:
        FillComboFromStrings(e.window, kSetupUnitsCombo, kUnitNamesList, -1);
        FillComboFromStrings(e.window, kSetupPaperCombo, kPaperNamesList, kSetupPaperCount);
        // The combos must be filled before this, or there would be no row to select. The stored
        // value is the row number itself, so rows have to stay in the order of the string lists.
        plat::sendDlgItem(e.window, kSetupUnitsCombo, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(c->units), 0);
        plat::sendDlgItem(e.window, kSetupPaperCombo, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(c->paper), 0);
        plat::checkRadioButton(e.window, kSetupPortrait, kSetupLandscape, uint32_t(c->orientation));
        return 1;
    case plat::Ev::Command: {
        const uint32_t id = CommandId(e);
        const uint32_t code = uint32_t(e.wparam >> 16) & 0xFFFF;
        if (id == kSetupUnitsCombo || id == kSetupPaperCombo) {
            // Only a confirmed selection counts; moving through the open list and then leaving it
            // with Escape keeps the old choice.
            if (code != plat::CBN_SELENDOK)
                return 0;
            const intptr_t index = plat::sendDlgItem(e.window, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
            // A combo without a selection answers with a negative index, and the earlier choice
            // stays.
            if (index >= 0)
                (id == kSetupUnitsCombo ? c->units : c->paper) = int32_t(index);
            return 1;
        }
        c->orientation = int32_t(id);
        return 1;
    }
    case plat::Ev::Notify:
        if (NotifyOf(e)->code == plat::PSN_SETACTIVE) {
            plat::sheetSetWizButtons(plat::parent(e.window), plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
            return Answer(e.window, 0);
        }
        return 0;
    default:
        return 0;
    }
}

intptr_t SetupSummaryPageProc(plat::Event& e) {
    using namespace setupassistant_detail;
    SetupChoices* c = PageChoices(e);
    if (!c)
        return 0;
    if (e.kind == plat::Ev::InitDialog)
        return 1;
    if (e.kind != plat::Ev::Notify)
        return 0;
    const plat::NotifyHeader* n = NotifyOf(e);
    if (n->code == plat::PSN_SETACTIVE) {
        // Runs at each visit to the page, so the summary follows changes made after going back.
        // Finish takes the place of Next here.
        plat::sheetSetWizButtons(plat::parent(e.window), plat::PSWIZB_BACK | plat::PSWIZB_FINISH);
        plat::setDlgItemText(e.window, kSetupSummary, BuildSetupSummary(*c));
        return Answer(e.window, 0);
    }
    if (n->code == plat::PSN_WIZFINISH) {
        // The one place that sets finished to true; closing the wizard in any other way leaves the
        // document as it was.
        c->finished = true;
        return Answer(e.window, 0);
    }
    return 0;
}

// --- Running and applying

bool RunSetupAssistant(plat::WindowId parent, bool* wentBack) {
    // The pages keep the address of this local, so it has to outlive the sheet; propertySheet must
    // not return before the wizard has closed.
    SetupChoices choices;
    InitSetupChoices(&choices);
    const plat::Module* module = GetLanguageModule();
    plat::SheetSpec spec;
    spec.flags = plat::PSH_PROPSHEETPAGE | plat::PSH_WIZARD | plat::PSH_NOAPPLYNOW;
    spec.owner = parent;
    const plat::WndProc procs[4] = {SetupStylePageProc, SetupFilesPageProc, SetupUnitsPageProc,
                                    SetupSummaryPageProc};
    for (int i = 0; i < 4; ++i) {
        const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(kSetupPageDialogs[i]))) : nullptr;
        // A missing page template raises here, before any window has been opened.
        if (!tmpl)
            Raise(err::kMemory);
        spec.pages.push_back({tmpl, procs[i], reinterpret_cast<intptr_t>(&choices)});
    }
    plat::propertySheet(spec);
    // Called however the wizard ended, because ApplySetupChoices itself tests for finished.
    ApplySetupChoices(&choices);
    choices.files.reset();
    if (wentBack)
        *wentBack = choices.cancelled;
    return choices.finished;
}

void ApplySetupChoices(SetupChoices* choices) {
    using namespace setupassistant_detail;
    if (!choices || !choices->finished)
        return;
    VeltoApp* app = PeekAppObject();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return;
    if (choices->placing == kSetupPlaceFiles)
        PlaceChosenFiles(document, choices->files.get());
    // The paper first: a new current page rebuilds the document's units
    // from its header, which would undo units set before.
    ApplyPaper(document, choices->paper, choices->orientation == kSetupLandscape);
    if (auto* units = ObjectCast<UnitHandler>(document->GetValue("Units"))) {
        // The units are set on a clone, which then becomes the current value, so the object the
        // document holds isn't changed behind its back.
        OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
        copy->SetUnits(int16_t(choices->units));
        document->SetCurrent("Units", copy.get());
    }
    // One switch for all the helpers: the full style turns snapping, grid and rulers on, the plain
    // style turns them off.
    const bool on = choices->style != kSetupPlainStyle;
    for (const char* key : {"SnapToGrid", "SnapToGuides", "SnapToPoints"})
        document->SetCurrentOnFamily(key, MStringFromBool(on));
    document->SetDrawGridOnFamily(on);
    document->SetViewFlag(document->GetActiveGrafView(), kRulerViewFlag, on);
    // The menus are brought up to date last, once the settings above are in place. Without an
    // application object or menu manager this step is left out.
    if (auto* menus = ObjectCast<MenuMgr>(app ? app->GetValue(MNameIntern("MenuManager")) : nullptr))
        menus->UpdateEnabling();
}

}  // namespace iw
