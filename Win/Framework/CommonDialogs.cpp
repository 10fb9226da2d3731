/*
 * Runs the platform's file, colour and print dialogs and remembers their window positions under a
 * key name; the file dialog can also remember folder, extension and filter. A caller goes through
 * Init, then the setters, then the run, since Init clears what was set. DoOpen and DoSave fill the
 * platform spec in Prepare, show the dialog and store the outcome in Finish. In between, the hooks
 * act on the dialog's events: they place its window, disable the other windows while it is open
 * and pick up the final position.
 */
#include "Win/Framework/CommonDialogs.h"

#include <cstring>
#include <filesystem>

#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/FileLocations.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace commondlg_detail {

// The open dialog's child templates: standard and with an additional control.
constexpr int32_t kOpenTemplate = 20355, kOpenTemplateVariant = 20356;

const plat::DlgTemplate* LanguageTemplate(int32_t id) {
    const plat::Module* lang = GetLanguageModule();
    return lang && id > 0 ? lang->dialog(plat::ResId(uint32_t(id))) : nullptr;
}

// The text of the file field as the C string it is (up to its first NUL).
std::string_view FirstString(const std::string& list) {
    // Answers a view into the list, so the string must outlive it.
    size_t end = list.find('\0');
    return std::string_view(list).substr(0, end == std::string::npos ? list.size() : end);
}

CommonFileDialog* RecordOf(plat::WindowId hook) {
    return reinterpret_cast<CommonFileDialog*>(plat::prop(hook, kCommonDialogProp));
}

intptr_t Chain(CommonFileDialog* record, plat::Event& e) {
    return record && record->chainedProc ? record->chainedProc(e) : 0;
}

// The key of the colour dialog that is open (one at a time).
std::string& TheColorDialogKey() {
    // Static because the key must last from the opening event, which brings the placement info, to
    // the closing event, which reads only this copy.
    static std::string key;
    return key;
}

std::string& ThePrintDialogKey() {
    static std::string key;
    return key;
}

struct DialogPlacementInfo {
    std::string key;
    std::string title;
};

// As a colour or print dialog opens: its title and remembered position
// from the placement info its Run passed (none without info), and the
// other windows disabled. `key` keeps the position's name for the close.
void OpenPlacedDialog(plat::WindowId window, intptr_t custData, std::string& key) {
    // Without info no title or position is set, but the windows are still disabled, to match the
    // close.
    auto* info = reinterpret_cast<const DialogPlacementInfo*>(custData);
    if (info && !info->title.empty())
        plat::setText(window, info->title);
    // Set even when empty, so a key left by an earlier dialog is not used for this one.
    key = info ? info->key : std::string();
    if (!key.empty())
        RestoreWindowPos(window, key);
    ModalDisableWindows(window, true);
}

// As such a dialog closes: its position kept under `key`, the other
// windows enabled again.
void ClosePlacedDialog(plat::WindowId window, const std::string& key) {
    if (!key.empty())
        SaveWindowPos(window, key);
    ModalDisableWindows(window, false);
}

}  // namespace commondlg_detail

// ---- the file dialog ----

void CommonFileDialog::InitFields(std::string_view key, plat::WindowId owner, std::string_view title) {
    fileName_.clear();
    initialFolder_.clear();
    defaultExtension_.clear();
    okResult_ = 0;
    filter_.clear();
    keyName_ = std::string(key);
    title_ = std::string(title);
    custData = FileDialogCustData{};
    custData.record = this;
    // Only the position is remembered by default; the flags for folder, extension and filter have
    // to be added after Init.
    rememberFlags = kRememberPosition;
    ofn_ = plat::FileDialogSpec{};
    ofn_.owner = owner;
    ofn_.flags = kFileDialogFlags;
    ofn_.hook = CommonFileDialogHook;
    filterIndex = -1;
    chainedProc = nullptr;
    defaultFilterIndex = 1;
    templateId_ = 0;
}

void CommonFileDialog::InitOpen(std::string_view key, plat::WindowId owner, std::string_view title) {
    InitFields(key, owner, title);
    defaultFilterIndex = 1;
    templateVariant = 0;
}

void CommonFileDialog::InitSave(std::string_view key, plat::WindowId owner, std::string_view title) {
    InitFields(key, owner, title);
    defaultFilterIndex = 2;
}

void CommonFileDialog::InitSaveUnowned(std::string_view key, std::string_view title) { InitSave(key, 0, title); }

void CommonFileDialog::SetFilter(std::string_view list) {
    // Copied through the empty string that ends the list.
    size_t end = list.find(std::string_view("\0\0", 2));
    if (list.empty() || list.front() == '\0')
        return;
    filter_ = std::string(list.substr(0, end == std::string_view::npos ? list.size() : end + 2));
}

void CommonFileDialog::FreeFilter() { filter_.clear(); }

// An empty text keeps the earlier value, here and in the two setters below.
void CommonFileDialog::SetFileName(std::string_view text) {
    if (!text.empty())
        fileName_ = std::string(text);
}

void CommonFileDialog::SetInitialFolder(std::string_view path) {
    if (!path.empty())
        initialFolder_ = std::string(path);
}

void CommonFileDialog::SetDefaultExtension(std::string_view text) {
    if (!text.empty())
        defaultExtension_ = std::string(text);
}

void CommonFileDialog::SetTemplate(int32_t templateId) {
    ofn_.flags |= plat::OFN_ENABLETEMPLATE;
    templateId_ = templateId;
}

void CommonFileDialog::SetPosition(int32_t x, int32_t y) {
    custData.x = x;
    custData.y = y;
}

void CommonFileDialog::PrepareInitialFolder() {
    // The caller's folder (the current document's), else the folder a file
    // was last opened from or saved in, else the one this dialog last
    // showed, else the user's documents folder: never the folder the
    // program happened to be started from.
    std::error_code ec;
    // The error_code form makes an unreadable path count as no folder instead of throwing.
    if (!initialFolder_.empty() && std::filesystem::is_directory(initialFolder_, ec))
        return;
    initialFolder_.clear();
    if (const std::string& last = GetLastFileFolder(); !last.empty() && std::filesystem::is_directory(last, ec)) {
        initialFolder_ = last;
        return;
    }
    std::string stored;
    if ((rememberFlags & kRememberFolder) && ReadDialogFolder(keyName_, &stored) && !stored.empty() &&
        std::filesystem::is_directory(stored, ec)) {
        initialFolder_ = stored;
        return;
    }
    initialFolder_ = plat::userDocumentsFolder().string();
}

void CommonFileDialog::PrepareDefaultExtension() {
    std::string stored;
    // A remembered name without extension leaves the caller's default: an
    // empty default would keep every later name typed without one as typed.
    if ((rememberFlags & kRememberExtension) && ReadDialogExtension(keyName_, &stored) && !stored.empty())
        defaultExtension_ = stored;
}

void CommonFileDialog::PrepareFilterIndex() {
    // An index set by the caller wins. A run also leaves the index set, so a second run without
    // Init starts from the last one.
    if (filterIndex != -1)
        return;
    int32_t stored = 0;
    if ((rememberFlags & kRememberFilterIndex) && ReadDialogFilterIndex(keyName_, &stored))
        filterIndex = stored;
    else
        filterIndex = defaultFilterIndex;
}

void CommonFileDialog::LoadPosition() {
    int32_t x = 0, y = 0;
    if ((rememberFlags & kRememberPosition) && ReadDialogPosition(keyName_, &x, &y)) {
        custData.x = x;
        custData.y = y;
        // Tells the hook to move the window once the dialog has been laid out.
        custData.positionKnown = 1;
    }
}

void CommonFileDialog::Prepare() {
    PrepareInitialFolder();
    PrepareDefaultExtension();
    PrepareFilterIndex();
    LoadPosition();
    custData.record = this;
    ofn_.file = fileName_;
    ofn_.initialDir = initialFolder_;
    ofn_.title = title_;
    ofn_.filter = filter_;
    ofn_.defExt = defaultExtension_;
    // Zero and negative indexes become 0; a stored -3 would otherwise turn into 4294967293.
    ofn_.filterIndex = filterIndex > 0 ? uint32_t(filterIndex) : 0;
    // The hook writes through this address, so the object must stay in place while the dialog
    // runs.
    ofn_.custData = reinterpret_cast<intptr_t>(&custData);
    ofn_.childTemplate = (ofn_.flags & plat::OFN_ENABLETEMPLATE) ? commondlg_detail::LanguageTemplate(templateId_) : nullptr;
}

int32_t CommonFileDialog::DoOpen() {
    if (ofn_.flags & plat::OFN_ENABLEHOOK) {
        // The standard child template, unless the caller chose its own.
        if (!(ofn_.flags & plat::OFN_ENABLETEMPLATE) || templateId_ == 0)
            templateId_ = templateVariant == 1 ? commondlg_detail::kOpenTemplateVariant : commondlg_detail::kOpenTemplate;
        // The flag and the id stay set after the run, so templateVariant counts for the first
        // DoOpen after an Init, and later runs keep that template.
        ofn_.flags |= plat::OFN_ENABLETEMPLATE;
    } else {
        ofn_.hook = CommonFileDialogHook;
        ofn_.flags |= plat::OFN_EXPLORER | plat::OFN_ENABLEHOOK;
    }
    Prepare();
    return Finish(plat::openFileDialog(ofn_));
}

int32_t CommonFileDialog::DoSave() {
    Prepare();
    return Finish(plat::saveFileDialog(ofn_));
}

int32_t CommonFileDialog::Finish(bool ok) {
    // Set first, because the save steps and GetFileCount read it. They also read fileName_ and
    // filterIndex, so those are taken over before the saves.
    okResult_ = ok ? 1 : 0;
    if (ok) {
        fileName_ = ofn_.file;
        filterIndex = int32_t(ofn_.filterIndex);
        SaveFolder();
        SaveExtension();
        SaveFilterIndex();
    }
    // Done after a cancel too: the hook put the last position into custData when the window was
    // destroyed.
    SavePosition();
    return okResult_;
}

void CommonFileDialog::SaveFolder() {
    if (!okResult_ || !(rememberFlags & kRememberFolder))
        return;
    std::string first(commondlg_detail::FirstString(fileName_));
    // A count of 1 means a single full path even with multiple selection, and that is handled like
    // an ordinary file below.
    if ((ofn_.flags & plat::OFN_ALLOWMULTISELECT) && GetFileCount() != 1) {
        // The first string of a list of several files is their folder.
        WriteDialogFolder(keyName_, first);
        return;
    }
    std::filesystem::path p(first);
    // From "/docs/a.txt" the folder becomes "/docs/"; for "/a.txt" the parent is already "/" and
    // gets no second slash.
    std::string folder = p.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    WriteDialogFolder(keyName_, folder);
}

void CommonFileDialog::SaveExtension() {
    if (!okResult_ || !(rememberFlags & kRememberExtension) || (ofn_.flags & plat::OFN_ALLOWMULTISELECT))
        return;
    std::string path(commondlg_detail::FirstString(fileName_));
    SetViewerFilePath(path);
    std::string ext = std::filesystem::path(path).extension().string();
    // The dot is cut off, so ".txt" is stored as "txt". A name without extension stores an empty
    // text, which PrepareDefaultExtension passes over.
    WriteDialogExtension(keyName_, ext.empty() ? std::string() : ext.substr(1));
}

void CommonFileDialog::SaveFilterIndex() {
    if (okResult_ && (rememberFlags & kRememberFilterIndex))
        WriteDialogFilterIndex(keyName_, filterIndex);
}

void CommonFileDialog::SavePosition() {
    if (rememberFlags & kRememberPosition)
        WriteDialogPosition(keyName_, custData.x, custData.y);
}

// Clears out in any case, then answers null after a cancel. A multiple selection is given whole,
// with the folder and the NULs that close the list.
const std::string* CommonFileDialog::GetResult(std::string& out) const {
    out.clear();
    if (!okResult_)
        return nullptr;
    if (!(ofn_.flags & plat::OFN_ALLOWMULTISELECT)) {
        out = std::string(commondlg_detail::FirstString(fileName_));
        return &out;
    }
    size_t end = fileName_.find(std::string_view("\0\0", 2));
    out = fileName_.substr(0, end == std::string::npos ? fileName_.size() : end + 2);
    return &out;
}

// Counts strings, not files, in a multiple selection: "/docs\0a.txt\0b.txt\0\0" gives 3, one more
// than the files, because the folder comes first.
int32_t CommonFileDialog::GetFileCount() const {
    if (!okResult_)
        return 0;
    if (!(ofn_.flags & plat::OFN_ALLOWMULTISELECT))
        return 1;
    int32_t count = 0;
    size_t at = 0;
    // Stops at the empty string that ends the list, or at the end of a text that lacks one.
    while (at < fileName_.size() && fileName_[at] != '\0') {
        ++count;
        size_t nul = fileName_.find('\0', at);
        if (nul == std::string::npos)
            break;
        at = nul + 1;
    }
    return count;
}

intptr_t CommonFileDialogHook(plat::Event& e) {
    // No exception may leave the hook, since the platform calls it; an event that fails answers 0.
    try {
        // The event's window is the child made from the template; the dialog itself is its parent,
        // so placing and disabling use frame.
        plat::WindowId frame = plat::parent(e.window);
        CommonFileDialog* record = commondlg_detail::RecordOf(e.window);
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            auto* spec = reinterpret_cast<plat::FileDialogSpec*>(e.lparam);
            auto* data = spec ? reinterpret_cast<FileDialogCustData*>(spec->custData) : nullptr;
            if (data && data->record)
                plat::setProp(e.window, kCommonDialogProp, reinterpret_cast<intptr_t>(data->record));
            ModalDisableWindows(frame, true);
            // Looked up again, because record was read before the property was set.
            commondlg_detail::Chain(commondlg_detail::RecordOf(e.window), e);
            return 1;
        }
        case plat::Ev::Notify: {
            auto* note = reinterpret_cast<plat::OfNotify*>(e.lparam);
            if (note && note->hdr.code == plat::CDN_FILEOK && note->spec &&
                commondlg_detail::FirstString(note->spec->file).size() > kMaxFileText) {
                // Refused: the alert, and the dialog stays for another name.
                ShowAlertDialog(LoadLanguageListString(25428, 1), 257, e.window);
                // The result 1 together with the answer 1 keeps the dialog open; the chained
                // procedure does not see a refused name.
                plat::setDlgResult(e.window, 1);
                return 1;
            }
            // Only now are the dialog's controls arranged, so the move comes here and not at
            // InitDialog.
            if (note && note->hdr.code == plat::CDN_INITDONE && record && record->custData.positionKnown)
                MoveWindowOrCentre(frame, record->custData.x, record->custData.y);
            commondlg_detail::Chain(record, e);
            return 0;
        }
        case plat::Ev::Destroy: {
            if (record) {
                // Measured while the window still exists; Finish stores these values after the
                // dialog call returns.
                plat::Rect r = plat::windowRect(frame);
                record->custData.x = r.left;
                record->custData.y = r.top;
            }
            ModalDisableWindows(frame, false);
            commondlg_detail::Chain(record, e);
            plat::removeProp(e.window, kCommonDialogProp);
            return 1;
        }
        default:
            return commondlg_detail::Chain(record, e);
        }
    } catch (...) {
        return 0;
    }
}

// ---- the colour dialog ----

void ColorDialog::Init(std::string_view key, plat::WindowId owner, std::string_view title) {
    keyName_ = std::string(key);
    title_ = std::string(title);
    owner_ = owner;
    color = 0;
    flags = plat::CC_PREVENTFULLOPEN | plat::CC_ENABLEHOOK;
    templateId_ = 0;
    okResult_ = 0;
}

void ColorDialog::SetTemplate(int32_t templateId) {
    flags |= plat::CC_ENABLETEMPLATE;
    templateId_ = templateId;
}

int32_t ColorDialog::Run() {
    // Lives in this call only, and the spec holds just its address, which is good as long as the
    // dialog runs inside chooseColor.
    commondlg_detail::DialogPlacementInfo info{keyName_, title_};
    plat::ColorDialogSpec spec;
    spec.owner = owner_;
    spec.color = color;
    // The custom colours start white at each run, so ones mixed by the user are not kept.
    for (plat::Color& c : spec.custom)
        c = plat::rgb(255, 255, 255);
    spec.flags = flags;
    spec.tmpl = (flags & plat::CC_ENABLETEMPLATE) ? commondlg_detail::LanguageTemplate(templateId_) : nullptr;
    spec.hook = ColorDialogHook;
    spec.custData = reinterpret_cast<intptr_t>(&info);
    okResult_ = plat::chooseColor(spec) ? 1 : 0;
    // Copied after a cancel too, but GetColor hands it out only when okResult_ is set.
    chosen_ = spec.color;
    return okResult_;
}

// After a cancel *out keeps the caller's value. The mask drops the top byte: 0x01FF8040 becomes
// 0x00FF8040.
plat::Color* ColorDialog::GetColor(plat::Color* out) const {
    if (okResult_)
        *out = chosen_ & 0x00FFFFFF;
    return out;
}

intptr_t ColorDialogHook(plat::Event& e) {
    try {
        std::string& key = commondlg_detail::TheColorDialogKey();
        if (e.kind == plat::Ev::InitDialog) {
            auto* spec = reinterpret_cast<plat::ColorDialogSpec*>(e.lparam);
            commondlg_detail::OpenPlacedDialog(e.window, spec ? spec->custData : 0, key);
        } else if (e.kind == plat::Ev::Command && plat::hiWord(e.wparam) == 0 && (e.code == 1 || e.code == 2)) {
            // Commands 1 and 2 are the OK and Cancel buttons. Here the close is tied to them,
            // while the print dialog uses the Destroy event.
            commondlg_detail::ClosePlacedDialog(e.window, key);
        }
    } catch (...) {
    }
    // Answers 0 for every event, so the dialog goes on with its own handling.
    return 0;
}

// ---- the print dialog ----

void PrintDialog::Init(std::string_view key, std::string_view title) {
    keyName_ = std::string(key);
    title_ = std::string(title);
    spec_ = plat::PrintDialogSpec();
    spec_.owner = 0;
    spec_.flags = kPrintDialogFlags;
    spec_.copies = 1;
    okResult_ = 0;
}

int32_t PrintDialog::Run() {
    commondlg_detail::DialogPlacementInfo info{keyName_, title_};
    spec_.hook = PrintDialogHook;
    spec_.custData = reinterpret_cast<intptr_t>(&info);
    okResult_ = plat::printDialog(spec_) ? 1 : 0;
    // The spec is a member and outlives this call but info does not, so its address must not stay
    // behind.
    spec_.hook = {};
    spec_.custData = 0;
    return okResult_;
}

intptr_t PrintDialogHook(plat::Event& e) {
    try {
        std::string& key = commondlg_detail::ThePrintDialogKey();
        if (e.kind == plat::Ev::InitDialog) {
            auto* spec = reinterpret_cast<plat::PrintDialogSpec*>(e.lparam);
            commondlg_detail::OpenPlacedDialog(e.window, spec ? spec->custData : 0, key);
        } else if (e.kind == plat::Ev::Destroy) {
            commondlg_detail::ClosePlacedDialog(e.window, key);
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace iw
