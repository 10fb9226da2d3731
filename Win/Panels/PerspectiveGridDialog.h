#pragma once
// The define-perspective-grid dialog (template 23478): lists the document's
// perspective grids by name and lets the user make, duplicate, rename and
// delete grids and set a grid's vanishing points, cell size and colours.
// The dialog edits a deep copy of the grid list (DefineGridState); OK hands
// the copy to the document as one grid command when it differs from the
// document's grids or makes another grid current or active, Cancel drops it.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace plat {
struct Event;
}

namespace iw {

class DocMan;
class MList;
class PerspectiveGrid;

inline constexpr int32_t kDefineGridDialog = 23478;
inline constexpr int32_t kGridCountStrings = 25375;

// What the dialog works on while it runs.
class DefineGridState {
public:
    // The document's grid list (made on first use), a deep copy of it, and
    // the opening first and active indexes.
    explicit DefineGridState(DocMan* document);
    ~DefineGridState();
    DefineGridState(const DefineGridState&) = delete;
    DefineGridState& operator=(const DefineGridState&) = delete;

    MList* GetWorkingList() const { return working_; }
    int32_t GetSelected() const { return selected_; }
    PerspectiveGrid* GetSelectedGrid() const;
    void Select(int32_t index);
    // Delete is offered while more than one grid is listed.
    bool CanDelete() const;

    // A new grid on the current page (612 x 792 without one), selected.
    void NewGrid();
    // A clone of the selected grid with the copy name, selected.
    void DuplicateGrid();
    // The selected grid removed; the selection moves to the last when it
    // was past the end.
    void DeleteGrid();
    // The number of vanishing points (item i of the combo box is i + 1). A
    // one-point grid given two or three takes the right foot's x as its left
    // foot x and its second vanishing point x divided by 19 as its first.
    void SetVanishingPoints(int32_t count);
    // Kept within 10.0 .. 720.0 points.
    void SetCell(Fixed cell);
    // which: 0 left, 1 right, 2 floor; an 8-bit colour widened (x 257).
    void SetColor(int32_t which, uint8_t r, uint8_t g, uint8_t b);
    // The end of a label edit: 0 taken (cut to 50 characters), 1 refused
    // (empty, starting with "-", containing "\"), 26 a duplicate name
    // (refused with warning 26).
    int32_t Rename(int32_t index, const std::string& name);
    // Runs one grid command with the working list; 1 when run, 0 when the
    // working list holds the document's grids unchanged with the same
    // current and active grid (no command, the document left as it was).
    int32_t Apply();

private:
    DocMan* document_;          // not retained: the dialog runs inside it
    MList* grids_ = nullptr;    // retained
    MList* working_ = nullptr;  // retained
    int32_t selected_ = 0;
    int32_t openingFirst_ = 0;
    int32_t openingActive_ = 0;
};

// Binds the dialog procedure to a state while it lives (the modal run makes
// one; a modeless dialog made from the template uses its own).
class DefineGridRunScope {
public:
    explicit DefineGridRunScope(DefineGridState* state);
    ~DefineGridRunScope();
    DefineGridRunScope(const DefineGridRunScope&) = delete;
    DefineGridRunScope& operator=(const DefineGridRunScope&) = delete;

private:
    DefineGridState* previous_;
};

// Runs the dialog over the parent for the document; the dialog's result
// (1 OK, 2 Cancel, 0 without template).
intptr_t RunDefineGridDialog(DocMan* document, plat::WindowId parent);
// The dialog procedure (for tests that drive the dialog).
intptr_t DefineGridDialogProc(plat::Event& e);

}  // namespace iw
