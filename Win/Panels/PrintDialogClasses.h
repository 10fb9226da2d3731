#pragma once
// The small window classes of the print dialogs: CWnd binds an object to
// its dialog window (window property "CWndObject"), CDialog adds the
// application's dialog conventions (centred on the frame, listed among the
// application's dialogs, the other windows disabled while it is open), and
// CPrintDialog the control helpers and the state both print dialogs share.
// PRINTINFO carries the document and the settings being edited between the
// dialogs; PRINTERITEM is one entry of the printer list.
//
// The classes sit on the framework's dialog aides (RunResourceDialog and the
// modal helpers of Win/Framework); they own no second window system.

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class PrintDoc;
struct PrinterDevMode;

// One printer of the list: a CUPS queue (an instance "name/inst" is an
// entry of its own). Names are kept whole, never cut to a fixed buffer.
struct PRINTERITEM {
    std::string name;
    std::string driver;
    std::string port;
};

struct PRINTINFO {
    DocMan* document = nullptr;
    // The settings being edited.
    OPtr<PrintDoc> settings;
    // The settings as the chosen preset holds them (to show "+name" after
    // a change).
    OPtr<PrintDoc> presetSettings;
    // The caller's paper rectangle and the printer's device mode.
    FixedRect* paper = nullptr;
    PrinterDevMode* devMode = nullptr;
};

class CWnd {
public:
    explicit CWnd(plat::WindowId window);
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    plat::WindowId GetWindow() const { return window_; }
    // Attaches the object to the window as its "CWndObject" property, once
    // it is whole (the window's events find it from then on); destruction
    // removes the property.
    void Attach();
    static constexpr std::string_view kPropertyName = "CWndObject";
    // The object attached to the window, or null.
    static CWnd* FromWindow(plat::WindowId window);

private:
    plat::WindowId window_ = 0;
};

class CDialog : public CWnd {
public:
    // Centres the window on the frame, lists it among the application's
    // dialogs and disables the other windows; destruction undoes the last
    // two.
    explicit CDialog(plat::WindowId window) : CDialog(window, true) {}
    ~CDialog() override;

protected:
    // A child panel (modal false) keeps its place and leaves the other
    // windows alone.
    CDialog(plat::WindowId window, bool modal);

private:
    bool modal_ = true;
};

class CPrintDialog : public CDialog {
public:
    explicit CPrintDialog(plat::WindowId window, bool modal = true) : CDialog(window, modal) {}

    intptr_t Send(uint32_t item, uint32_t message, uintptr_t wparam, intptr_t lparam) const;
    // Checks the first box and unchecks the second (either may be 0).
    void SetCheck(uint32_t on, uint32_t off = 0) const;
    bool GetCheck(uint32_t item) const;
    // The control's text read as a number; 0 when it is none.
    double GetNumber(uint32_t item) const;
    // Selects the first entry that begins with the text, else the
    // fallback index (-1: the box is left as it is).
    void SelectPrefix(uint32_t item, std::string_view text, int32_t fallback = -1) const;
    void Enable(uint32_t item, bool on) const;
    void Show(uint32_t item, bool on) const;
    std::string Text(uint32_t item) const;
    void SetText(uint32_t item, std::string_view text) const;
    // The combo box's entries replaced by the texts.
    void FillCombo(uint32_t item, const std::vector<std::string>& texts) const;
    int32_t ComboIndex(uint32_t item) const;
    // The selected entry's text, else the edit text.
    std::string ComboText(uint32_t item) const;
    std::string EntryText(uint32_t item, int32_t index) const;
};

// The preset and printer-description controls that the print dialog and
// the setup dialog share: 301 choose a PPD, 302 the presets, 303 the PPD's
// name, 305 use the PPD, and (setup dialog) 31205 load a preset from a
// file. They edit the settings `settings` gives and keep the preset's
// saved settings in *presetCopy; `reshow` shows the settings again after
// the settings were replaced.
class CPresetControls {
public:
    CPresetControls(const CPrintDialog& dialog, std::function<PrintDoc*()> settings, OPtr<PrintDoc>* presetCopy,
                    std::function<void()> reshow)
        : d_(dialog), settings_(std::move(settings)), preset_(presetCopy), reshow_(std::move(reshow)) {}
    // The preset combo refilled from the preset folder.
    void Fill() const;
    // The settings' preset (tag 15593) selected, as "+name" when the
    // settings differ from the preset's.
    void Select() const;
    // The chosen preset read into the settings; a "+" entry is refused
    // (code 0).
    void Apply();
    void ChoosePPD();
    void UsePPD();
    bool AttachPPD(const std::string& path, bool quiet);
    void ShowPPDName() const;
    // 31205: a preset chosen with the open-file dialog read into the
    // settings; false when the dialog was cancelled or the file refused.
    bool LoadFromFile();
    // Reads the preset file into the settings as a whole: the settings
    // stay as they were when the file does not read or names a PPD that
    // cannot be read (warning 19). The preset's name goes into 15593.
    bool ReadPreset(const std::string& path, const std::string& name);

private:
    PrintDoc* Settings() const { return settings_(); }
    const CPrintDialog& d_;
    std::function<PrintDoc*()> settings_;
    OPtr<PrintDoc>* preset_;
    std::function<void()> reshow_;
};

}  // namespace iw
