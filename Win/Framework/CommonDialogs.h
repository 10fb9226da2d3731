#pragma once
// The program's wrappers of the common dialogs. A record lives for one
// call: initialise it, adjust fields, run once, read the result (and, for a
// file dialog, FreeFilter). Each dialog is known by a key name under which
// its screen position (and for file dialogs the folder, the extension and
// the filter index, as the remember flags ask) is stored in the settings
// store; the application is disabled while it runs.
//
// Names, folders and multi-selection lists are growing strings (POSIX
// paths); a file text longer than 256 characters is still refused with an
// alert, and the dialog stays open.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/commondlg.h"

namespace iw {

// The flags the initialisers set: OFN_EXPLORER, OFN_FILEMUSTEXIST,
// OFN_PATHMUSTEXIST, OFN_ENABLEHOOK, OFN_HIDEREADONLY, OFN_OVERWRITEPROMPT.
inline constexpr uint32_t kFileDialogFlags = 0x81826;
inline constexpr size_t kMaxFileText = 256;
// Remember flags.
inline constexpr uint16_t kRememberPosition = 1, kRememberFolder = 2, kRememberExtension = 4,
                          kRememberFilterIndex = 8;
// The property that binds a file dialog's hook window to its record.
inline constexpr char kCommonDialogProp[] = "_X_COMMONDLGPROC_X_";

class CommonFileDialog;

// The custom data handed to the dialog: a chained procedure finds its
// caller data here.
struct FileDialogCustData {
    CommonFileDialog* record = nullptr;
    int32_t positionKnown = 0;
    int32_t x = 0;
    int32_t y = 0;
    void* callerData = nullptr;
};

class CommonFileDialog {
public:
    void InitOpen(std::string_view key, plat::WindowId owner, std::string_view title);
    void InitSave(std::string_view key, plat::WindowId owner, std::string_view title);
    void InitSaveUnowned(std::string_view key, std::string_view title);
    void InitFields(std::string_view key, plat::WindowId owner, std::string_view title);
    // A double-NUL-ended list of (display text, pattern) pairs, copied whole.
    void SetFilter(std::string_view list);
    void FreeFilter();
    void SetFileName(std::string_view text);
    void SetInitialFolder(std::string_view path);
    void SetDefaultExtension(std::string_view text);
    // Adds OFN_ENABLETEMPLATE with a dialog of the language module.
    void SetTemplate(int32_t templateId);
    void SetPosition(int32_t x, int32_t y);
    // Run the dialog (see CommonDialogs.cpp); the OK result.
    int32_t DoOpen();
    int32_t DoSave();
    // Null after cancel; otherwise out holds the path (or, with multiple
    // selection, the whole list through the empty string that ends it).
    const std::string* GetResult(std::string& out) const;
    // 0 after cancel; 1 without multiple selection; else the strings of the
    // list (1 for one file, else the folder plus one per file).
    int32_t GetFileCount() const;

    // Fields callers set directly after initialising.
    uint16_t rememberFlags = kRememberPosition;
    uint32_t& flags() { return ofn_.flags; }
    int32_t filterIndex = -1;  // -1: not set
    int32_t defaultFilterIndex = 1;
    plat::WndProc chainedProc;
    int32_t templateVariant = 0;  // open dialogs: 0 standard, 1 with an additional control
    FileDialogCustData custData;

    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetInitialFolder() const { return initialFolder_; }
    const std::string& GetKeyName() const { return keyName_; }
    int32_t GetOKResult() const { return okResult_; }
    const plat::FileDialogSpec& GetSpec() const { return ofn_; }

private:
    void PrepareInitialFolder();
    void PrepareDefaultExtension();
    void PrepareFilterIndex();
    void LoadPosition();
    void Prepare();
    int32_t Finish(bool ok);
    void SaveFolder();
    void SaveExtension();
    void SaveFilterIndex();
    void SavePosition();

    std::string fileName_;
    std::string initialFolder_;
    std::string defaultExtension_;
    std::string filter_;  // empty: none
    std::string keyName_;
    std::string title_;
    int32_t okResult_ = 0;
    int32_t templateId_ = 0;
    plat::FileDialogSpec ofn_;
};

// The hook of the file dialogs (the child dialog below the chooser).
intptr_t CommonFileDialogHook(plat::Event& e);

// The colour chooser: position stored under the key, the application
// disabled while it runs.
class ColorDialog {
public:
    void Init(std::string_view key, plat::WindowId owner, std::string_view title);
    void SetTemplate(int32_t templateId);
    int32_t Run();
    // After OK only: the chosen colour, its top byte cleared.
    plat::Color* GetColor(plat::Color* out) const;

    plat::Color color = 0;
    uint32_t flags = 0;

private:
    std::string keyName_;
    std::string title_;
    plat::WindowId owner_ = 0;
    int32_t templateId_ = 0;
    int32_t okResult_ = 0;
    plat::Color chosen_ = 0;
};

intptr_t ColorDialogHook(plat::Event& e);

// The print dialog: the print queue and the number of copies, its position
// stored under the key, the application disabled while it runs. The flags
// the initialiser sets: PD_HIDEPRINTTOFILE, PD_ENABLEPRINTHOOK,
// PD_RETURNDC, PD_NOPAGENUMS and PD_NOSELECTION.
inline constexpr uint32_t kPrintDialogFlags = 0x10110C;
class PrintDialog {
public:
    void Init(std::string_view key, std::string_view title);
    int32_t Run();

    // The record the dialog fills: after OK the chosen queue (the device
    // names) and copies (the device mode). Callers may set the queue shown
    // first and the copies before running.
    plat::PrintDialogSpec& GetSpec() { return spec_; }
    const std::string& GetPrinter() const { return spec_.printer; }
    uint16_t GetCopies() const { return spec_.copies; }
    int32_t GetOKResult() const { return okResult_; }

private:
    std::string keyName_;
    std::string title_;
    plat::PrintDialogSpec spec_;
    int32_t okResult_ = 0;
};

// The print dialog's hook: the title and the stored position at InitDialog
// (the application disabled), the position stored again at Destroy (the
// application enabled).
intptr_t PrintDialogHook(plat::Event& e);

}  // namespace iw
