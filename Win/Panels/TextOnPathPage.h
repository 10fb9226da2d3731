#pragma once
// The text-on-path page PathTEd (317) of the object inspector: how the
// first (701) and second (704) text line sit on the path, the orientation
// of the characters (702), whether the path stays visible (703), the two
// line offsets (705, 706) in the document's units and, in the right-to-left
// edition only, the text direction (radios 30070, 30071). The values are
// tags of the text-on-path element, written in one undoable step that also
// asks the text to be composed again.
//
// Enter applies (then the main window is activated), and so does a click
// or a list choice made by the user; the page's own showing of values
// applies nothing.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

// The values of the page, as the tags hold them.
struct TextOnPathValues {
    int32_t firstAlign = -1;   // 4843: 0, 1 or 2; -1 none
    int32_t orientation = 0;   // 5003: 0 ... 3
    bool pathVisible = false;  // 4866
    int32_t secondAlign = -1;  // 5155: -1 without a second line
    Fixed firstOffset = 0;     // 4948 and 4956
    Fixed secondOffset = 0;    // 5036 and 5044
    bool rightToLeft = false;  // 5186, right-to-left edition only
};

class PathTEd : public ElemEd {
    IW_OBJECT_CLASS(PathTEd, classid::kPathTEd)
public:
    PathTEd() = default;
    void SetElement(Element* element) override;
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kPathTEdAide; }
    Object* CreateAide() override;
};

class PathTEdAide : public ElemEdAide {
    IW_OBJECT_CLASS(PathTEdAide, classid::kPathTEdAide)
public:
    static constexpr int32_t kTemplate = 20226, kHelpTopic = 132, kAlignList = 20212, kOrientationList = 20213;
    static constexpr uint32_t kFirstAlign = 701, kOrientation = 702, kPathVisible = 703, kSecondAlign = 704,
                              kFirstOffset = 705, kSecondOffset = 706, kLeftToRight = 30070,
                              kRightToLeft = 30071;

    PathTEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    // False (values untouched) without a window.
    bool GetValues(TextOnPathValues* values);
    void ShowValues(const TextOnPathValues& values);

    // The list entries of the values and back: alignment entries 0 ... 3
    // are -1, 1, 0, 2; orientation entries 0 ... 3 are 0, 3, 1, 2; a value
    // outside its range shows as entry 0.
    static int32_t AlignEntryOf(int32_t value);
    static int32_t AlignOfEntry(int32_t entry);
    static int32_t OrientationEntryOf(int32_t value);
    static int32_t OrientationOfEntry(int32_t entry);

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    bool showing_ = false;  // the page sets its controls itself
};

}  // namespace iw
