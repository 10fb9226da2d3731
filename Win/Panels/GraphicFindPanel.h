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
#include "Core/Object/Object.h"
#include "platform/event.h"

namespace plat {
class DC;
struct DrawItemStruct;
}

namespace iw {

class Element;
class Group;
class KUISheet;
class MList;

inline constexpr int32_t kReplaceTabTemplate = 25201, kFindTabTemplate = 25301;
inline constexpr int32_t kReplaceSheetFirst = 25202, kReplaceSheetCount = 9;
inline constexpr int32_t kFindSheetFirst = 25302, kFindSheetCount = 13;
inline constexpr int32_t kFindReplaceHelpFind = 123, kFindReplaceHelpReplace = 122;
// The tabs' items.
// The graphic sheets: Replace 25206 (previews 100 find, 101 replacement;
// capture buttons 102 and 103; scale to fit 104), Find 25312 (preview 100,
// capture button 101).
inline constexpr int32_t kReplaceGraphicSheet = 4, kFindGraphicSheet = 10;
inline constexpr uint32_t kGraphicPreviewItem = 100, kReplacementPreviewItem = 101,
                          kCaptureFindItem = 102, kCaptureReplacementItem = 103, kFindCaptureItem = 101;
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
// Draws entry item.itemId of a style combo box (entry 0 any style, entry
// i style i - 1): highlighted when selected, in the grey of disabled text
// when the family lacks the style.
void DrawStyleEntry(const plat::DrawItemStruct& item, const std::string& text, uint8_t familyStyles);

// A clipboard's contents made ready for a graphic find or replace: its
// artwork pasted with its colours merged into the document (Paster, flags
// 31) into a new group that stays out of the document, every symbol
// instance in it registered with its symbol. Null for contents without
// artwork or without a document; a paste's error is posted (PostError) and
// gives null.
OPtr<Group> PrepareClipboardGraphic(Object* contents, DocMan* document);
// Draws the contents' artwork into the preview's client area: white,
// framed black, the artwork scaled to the area less 4 pixels each side
// (each side of the artwork counted as at least one point) and centred.
// Contents without artwork leave the empty frame.
void DrawGraphicPreview(plat::DC& dc, const plat::Rect& client, Object* contents);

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

    // The capture buttons: the clipboard's contents become the find graphic
    // (replacement false) or the replacement graphic, and the previews
    // repaint. An empty clipboard leaves no graphic; a clipboard that
    // cannot be read posts its error. Answers whether contents were taken.
    bool CaptureGraphic(bool replacement);
    Object* GetFindGraphic() const { return findGraphic_.get(); }
    Object* GetReplacementGraphic() const { return replacementGraphic_.get(); }

    intptr_t ReplaceTabEvent(plat::Event& e);
    intptr_t FindTabEvent(plat::Event& e);
    intptr_t SubSheetEvent(plat::Event& e, bool find, int32_t index);

private:
    void InitSubSheet(plat::WindowId w, bool find, int32_t index);
    void SelectSubSheet(bool find, int32_t index);
    FindScope Scope(bool find) const;

    KUISheet* replaceTab_ = nullptr;
    KUISheet* findTab_ = nullptr;
    void HookPreview(plat::WindowId sheet, uint32_t item, bool replacement);
    void RepaintPreviews();

    std::vector<std::string> styleNames_;
    // The clipboard contents captured for the find and for the replacement
    // (retained; may be null).
    OPtr<Object> findGraphic_, replacementGraphic_;
};

}  // namespace iw
