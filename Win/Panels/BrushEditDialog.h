#pragma once
// The brush editing dialog (template 25064): the brush's name, its tips
// built from the document's symbols, each tip's mode, follow-path flag,
// count and the four variations, with previews of the shown tip's symbol
// (101) and of the whole brush (102). BrushEditDlgCore is the model side
// and works on a brush in no list (a new brush or a clone), so nothing in
// the document changes until the one command at the end; BrushEditDlg is
// the window side.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/Object.h"
#include "platform/base.h"

namespace iw {

class Brush;
class BrushTip;
class Command;
class DocMan;
class Element;
class MList;
class PopupSlider;
class SymbolClass;

inline constexpr int32_t kBrushEditTemplate = 25064;
inline constexpr int32_t kBrushModeList = 25401, kBrushQuestionList = 25402, kBrushSpecialModeList = 25408;
inline constexpr uint32_t kBrushEditName = 100, kBrushEditSymbolPreview = 101, kBrushEditBrushPreview = 102,
                          kBrushEditAdd = 104, kBrushEditTips = 105, kBrushEditRemove = 106, kBrushEditUp = 107,
                          kBrushEditDown = 108, kBrushEditStretch = 109, kBrushEditRepeat = 110,
                          kBrushEditFollowPath = 111, kBrushEditCount = 144;
// The mode combos of rotation, spacing, offset and size; each one's value
// fields are at +2 (first) and +5 (second), the second value's controls at
// +4 .. +6.
inline constexpr uint32_t kBrushEditAngleMode = 113, kBrushEditSpacingMode = 121, kBrushEditOffsetMode = 129,
                          kBrushEditSizeMode = 137;
inline constexpr uint32_t kBrushEditSymbolCommand = 200;

class BrushEditDlgCore {
public:
    BrushEditDlgCore();
    virtual ~BrushEditDlgCore();
    BrushEditDlgCore(const BrushEditDlgCore&) = delete;
    BrushEditDlgCore& operator=(const BrushEditDlgCore&) = delete;

    // The window side; the core has none.
    virtual bool Run() { return false; }
    virtual void ShowTip(BrushTip* tip) { tip_ = tip; }
    virtual void UpdateModeControls() {}
    virtual void UpdateBrushPreview() {}
    virtual void UpdateSymbolPreview() {}

    // The shown tip's mode (then shown again), its follow-path flag (off
    // when its artwork cannot be bent).
    virtual void SetMode(int32_t mode);
    virtual void SetFollowPath(bool on);
    // A tip for the candidate appended; null for an index outside them.
    virtual BrushTip* AddTip(int32_t index);
    // The shown tip leaves the tips; nothing is shown then.
    virtual void RemoveTip();
    // The shown tip one place later (up) or earlier in the tips.
    virtual void MoveTip(bool up);

    // Retains the brush and keeps its name as the one that may always stay.
    void SetBrush(Brush* brush);
    void SetName(const std::string& text);
    // The name kept, or one no other brush of the current document has and
    // not empty (warnings 0 and 30 otherwise).
    bool ValidateName();
    void SetCount(int32_t count);
    // The symbols of the library list a new tip may use: plain symbols
    // whose artwork uses no brush of the edited brush's name.
    void CollectSymbols(MList* library);
    // The first tip from the document's selection: a lone symbol instance
    // gives a tip of its symbol; other artwork, after the question of item
    // 1 of list 25402 (yes: a new symbol of it, no: the same with an
    // instance in its place, cancel: nothing), becomes a new symbol whose
    // tip is appended, the symbol command handed back for the brush's own
    // command to carry. False (error 73 posted when the selection was
    // empty or could not become a symbol) when no tip was added.
    bool AddTipFromSelection(DocMan* document, OPtr<Command>* symbolCommand);

    Brush* GetBrush() const { return brush_.get(); }
    BrushTip* GetShownTip() const { return tip_; }
    const std::vector<SymbolClass*>& Candidates() const { return candidates_; }
    int32_t TipCount() const;
    int32_t IndexOfTip(BrushTip* tip) const;

protected:
    std::vector<SymbolClass*> candidates_;  // not retained
    OPtr<Brush> brush_;
    BrushTip* tip_ = nullptr;
    OPtr<Object> startName_;
};

class BrushEditDlg : public BrushEditDlgCore {
public:
    BrushEditDlg();
    ~BrushEditDlg() override;

    // Runs template 25064 modally over the main window; true for OK.
    bool Run() override;
    void ShowTip(BrushTip* tip) override;
    void UpdateModeControls() override;
    void UpdateBrushPreview() override;
    void UpdateSymbolPreview() override;
    void RemoveTip() override;
    void MoveTip(bool up) override;

    intptr_t DialogProc(plat::Event& e);
    plat::WindowId Window() const { return window_; }
    Element* BrushPreview() const { return brushPreview_.get(); }
    Element* SymbolPreview() const { return symbolPreview_.get(); }

private:
    void OnInit();
    void OnCommand(uint32_t id, uint32_t note);
    void BuildSymbolMenu();
    // The add button's bitmap and the tip buttons' icons of the script
    // resources; a button whose picture is missing keeps its text.
    void SetButtonPictures();
    void FillTipList();
    void FillModeCombos();
    void AddFromMenu(int32_t index);
    void StoreSliderValue(uint32_t id);
    PopupSlider* SliderFor(uint32_t id);
    // The list item of the tip at an index (the last tip is the first item).
    int32_t ItemOfIndex(int32_t index) const;

    plat::WindowId window_ = 0;
    plat::MenuId symbolMenu_ = 0;
    // The remove, up and down buttons' icons, destroyed with the dialog.
    std::array<plat::IconId, 3> icons_{};
    std::array<std::unique_ptr<PopupSlider>, 8> sliders_;
    OPtr<Element> symbolPreview_;
    OPtr<Element> brushPreview_;
    bool showing_ = false;
};

// The question asked before an edited brush in use replaces the brush
// (6 yes: every use changes; anything else: the edit becomes another
// brush). The alert of list 25402 item 2 unless a test answers.
using BrushInUseQuestion = int32_t (*)();
void SetBrushInUseQuestionForTesting(BrushInUseQuestion question);

// A new brush under the list's next free name edited in the dialog; on OK
// it joins the list and strokes the selection with the scale (one
// command). True when the command was done.
bool RunNewBrushAndApplyDialog(MList* list, Fixed scale);
// The same without applying it; with fromSelection the brush's first tip
// comes from the selection (AddTipFromSelection), and the dialog opens
// only when it did.
bool RunNewBrushDialog(MList* list, bool fromSelection = false);
// Modify > Brush > New Brush: a new brush made from the selection of the
// current document, added to its brush list.
void CreateBrushFromSelection();
// The question before a brush is made from artwork (6 yes, 7 no, 2
// cancel); the alert unless a test answers.
void SetFromSelectionAnswerForTesting(BrushInUseQuestion question);
// Asked when the brush stroke page finds the current document without
// brushes: with symbols in its library the user chooses between a new
// brush from them (yes), importing brushes (no) and nothing (cancel);
// without symbols the import is offered at once.
void OfferNewBrush(DocMan* document, MList* list);
// The import is the brush file dialogs' (BrushFileHooks).
void SetOfferNewBrushAnswerForTesting(BrushInUseQuestion question);
// The page's Delete: a brush a style strokes with is not deleted (warning
// 29); a brush in use asks (item 3 of list 25402) whether its users are
// released to plain artwork (yes) or deleted (no; those inside envelopes
// are released), cancel keeps it; an unused brush goes at once. One step.
void DeleteBrush(DocMan* document, Brush* brush);
// The question before a brush in use is deleted (6 yes, 7 no, 2 cancel);
// the alert unless a test answers.
void SetDeleteBrushAnswerForTesting(BrushInUseQuestion question);
// A clone of the brush edited in the dialog; on OK with a change the clone
// replaces the brush (or joins the list beside it) in one command.
bool RunEditBrushDialog(Brush* brush);

}  // namespace iw
