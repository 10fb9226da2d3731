#pragma once
// The sheets of tabbed panels in their least form, on the panel library's
// KUIPanel, until the library's own sheet manager and tabbed panels are
// built:
// - ASheetManager, KUITabPanel: a panel holding sheets (dialog aides' pages)
//   behind tabs, one of them current; its window comes from the language
//   module's template.
// - KUISheet: one sheet; its window is a child dialog of the panel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel-library/kui32.h"
#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class DialogAide;
class KUITabPanel;

class KUISheet {
public:
    KUISheet(KUITabPanel* panel, DialogAide* aide, plat::WindowId window, std::string tabText)
        : panel_(panel), aide_(aide), window_(window), tabText_(std::move(tabText)) {}
    KUITabPanel* GetKUITabPanel() const { return panel_; }
    DialogAide* GetAide() const { return aide_; }
    plat::WindowId GetHandle() const { return window_; }
    // The least form has no tab buttons of its own.
    plat::WindowId GetTabButtonHandle() const { return 0; }
    const std::string& GetTabText() const { return tabText_; }
    void SetTabText(std::string text) { tabText_ = std::move(text); }

private:
    friend class KUITabPanel;
    KUITabPanel* panel_;
    DialogAide* aide_;  // not retained
    plat::WindowId window_;
    std::string tabText_;
    int32_t templateId_ = 0;
};

class ASheetManager : public KUIPanel {
public:
    KUISheet* GetCurrentSheet() const { return GetSheet(current_); }
    int32_t GetCurrentSheetIndex() const { return current_; }
    int32_t GetPanelSheetCount() const { return int32_t(sheets_.size()); }
    KUISheet* GetSheet(int32_t index) const;
    // Shows the sheet and hides the others.
    void SelectSheet(KUISheet* sheet);

protected:
    std::vector<std::unique_ptr<KUISheet>> sheets_;
    int32_t current_ = -1;
};

class KUITabPanel : public ASheetManager {
public:
    using KUIPanel::Create;
    // Makes the panel's window from the language module's template (a
    // floating dialog with no owner); false when it cannot be made.
    bool Create(int32_t templateId, DialogAide* aide, plat::WindowId owner);
    // Loads the aide's page (its dialog template) as a new sheet; null when
    // the panel has no window.
    KUISheet* LoadKUISheet(int32_t templateId, DialogAide* aide, plat::WindowId owner, bool flag);
    // Moves the sheet into the target panel.
    void MoveKUISheet(KUITabPanel* target, KUISheet* sheet);
    // A new panel made by CloneObject with the same template.
    KUITabPanel* CloneKUITabPanel();

    virtual KUITabPanel* CloneObject() = 0;
    virtual bool GetTabDragFlag() { return tabDrag_; }
    // Takes a sheet (made by LoadKUISheet or moved here).
    virtual void AddKUISheet(plat::WindowId window, KUISheet* sheet);
    // Gives the sheet up (the caller takes it or lets it go).
    virtual std::unique_ptr<KUISheet> RemoveKUISheet(KUISheet* sheet);

    void SetTabDragFlag(bool flag) { tabDrag_ = flag; }
    void SetTabSelectFlag(bool flag) { tabSelect_ = flag; }
    bool GetTabSelectFlag() const { return tabSelect_; }
    int32_t GetTemplateId() const { return templateId_; }

    intptr_t OnCommand(plat::Event& e);
    void OnInitDialog() {}

protected:
    // Where a sheet that is added arrives before AddKUISheet files it.
    std::unique_ptr<KUISheet> arriving_;

private:
    // A page of the template inside the panel (0 without the template).
    plat::WindowId MakePage(int32_t templateId, std::string* tabText);
    int32_t templateId_ = 0;
    bool tabDrag_ = true;
    bool tabSelect_ = true;
};

}  // namespace iw
