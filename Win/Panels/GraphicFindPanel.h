#pragma once
// The find and replace graphics panel (panel 150, tab of panel group 10,
// Edit > Find Graphics and Window > Find): FindMgr follows the current
// document and hands the panel's choices to the graphic find criteria and
// replace actions (Core/Command/GraphicFindCriteria.h, GraphicReplace.h);
// FindMgrAide (151) owns the two tabs, Replace (template 25201) and Find
// (25301), each switching a nested sheet of attribute controls by its
// attribute choice 100 (Replace: 25202 to 25210; Find: 25302 to 25314),
// with the scope 101 and the run button 102. Without a document the panel
// is disabled.

#include <cstdint>
#include <string>

#include <vector>

#include "Core/Command/GraphicFindCriteria.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "platform/event.h"

namespace iw {

class KUISheet;
class MList;

inline constexpr int32_t kReplaceTabTemplate = 25201, kFindTabTemplate = 25301;
inline constexpr int32_t kReplaceSheetFirst = 25202, kReplaceSheetCount = 9;
inline constexpr int32_t kFindSheetFirst = 25302, kFindSheetCount = 13;
inline constexpr int32_t kFindReplaceHelpFind = 123, kFindReplaceHelpReplace = 122;
// The tabs' items.
inline constexpr uint32_t kFindAttributeItem = 100, kFindScopeItem = 101, kFindRunItem = 102,
                          kFindAddItem = 103, kFindRemoveItem = 104, kFindResultItem = 105,
                          kReplaceResultItem = 103;

// The styles (bit i: style i, 0 plain to 3 bold italic) the family offers;
// all four for an empty name, the any-family entry or a family not found.
uint8_t FamilyStyleBits(const std::string& family);
// The style a style combo box shows after a choice: a style the family
// lacks gives way to the style chosen last in these boxes, else to the
// family's first style; -1 (any or keep) stays. Every choice of a style the
// family has becomes the one chosen last (process-wide).
int32_t ResolveStyleChoice(uint8_t familyStyles, int32_t chosenStyle);
void ResetStyleChoiceForTesting();

class FindMgr : public DocPanel, public GraphicFindReporter {
    IW_OBJECT_CLASS(FindMgr, classid::kFindMgr)
public:
    FindMgr() = default;
    void AttachDocument() override;
    // "StyleList" refreshes the style names, "ColorList" the colour wells,
    // "DocMan" enables the panel when a document is present.
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kFindMgrAide; }
    Object* CreateAide() override;
    void ShowResultCount(int32_t count, bool found) override;
};

// -108 when memory runs out.
FindMgr* NewFindMgr();

class FindMgrAide : public DialogAide {
    IW_OBJECT_CLASS(FindMgrAide, classid::kFindMgrAide)
public:
    FindMgrAide() = default;
    ~FindMgrAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;

    void ShowResultCount(int32_t count, bool found);
    // Wells showing a named colour that left the list get an unnamed copy;
    // empty wells the list's first colour.
    void RefreshColorWells(MList* colors);
    void RefreshStyleNames(MList* styles);

    // The tabs and their current nested sheets (null before they exist).
    KUISheet* GetReplaceTab() const { return replaceTab_; }
    KUISheet* GetFindTab() const { return findTab_; }
    plat::WindowId CurrentSubSheet(bool find) const;
    // Runs the chosen criterion (find) or action (replace) as button 102
    // does; answers the count.
    int32_t RunFind();
    int32_t RunReplace();

    intptr_t ReplaceTabEvent(plat::Event& e);
    intptr_t FindTabEvent(plat::Event& e);
    intptr_t SubSheetEvent(plat::Event& e, bool find, int32_t index);

private:
    void InitSubSheet(plat::WindowId w, bool find, int32_t index);
    void SelectSubSheet(bool find, int32_t index);
    FindScope Scope(bool find) const;

    KUISheet* replaceTab_ = nullptr;
    KUISheet* findTab_ = nullptr;
    std::vector<std::string> styleNames_;
};

}  // namespace iw
