#pragma once
// MultiColorList: the colour stops of a many-coloured gradient. Each stop is
// a colour at a position from 0 to 1.0 (16.16) along the gradient; the list
// keeps its stops sorted by position (a stop inserted at a position already
// present goes after the stops there), holds one reference to each stop's
// colour and answers the colour at any position by blending the two stops
// around it. The extended gradient fills hold one under "colorlist" and
// mirror its first and last stops in their "color" and "color2".
//
// Stored form: the 16-bit word (FileFields), then per stop the colour
// reference, the position and the third value (FileElements); the stop count
// travels in front as the element count. The key of a stop is the editor's
// handle of its marker and is not stored.

#include <cstdint>

#include "Core/Object/Fileable.h"

namespace iw {

class Block;
class DocMan;
class DocumentContext;

// One stop of the element array.
struct ColorStop {
    Object* color;    // retained
    Fixed position;   // 0 .. 1.0
    Fixed third;      // -1.0 when inserted; stored, not interpreted
    intptr_t key;     // the caller's identifier; not stored
};

class MultiColorList : public Fileable {
    IW_OBJECT_CLASS(MultiColorList, classid::kMultiColorList)
    IW_CLONEABLE(MultiColorList)
public:
    MultiColorList() = default;
    // Releases every stop colour.
    ~MultiColorList() override;

    size_t GetElemSize() const override { return sizeof(ColorStop); }
    void FileFields(NoteableStream& stream) override;
    // A stop colour read must be a colour (else 4).
    void FileElements(NoteableStream& stream) override;
    // Lists of the same length blend stop by stop (colours by InterpolateAttr,
    // positions linearly); anything else raises 16.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;

    int16_t GetCount() const { return static_cast<int16_t>(GetElemCount()); }
    Object* GetColor(int16_t index) const;
    Fixed GetPosition(int16_t index) const;
    intptr_t GetKey(int16_t index) const;
    Fixed GetThird(int16_t index) const;
    void SetKey(int16_t index, intptr_t key);
    void SetColor(int16_t index, Object* color);
    void InsertStop(Object* color, Fixed position, intptr_t key);
    void RemoveStopByKey(intptr_t key);
    void ReplaceColorByKey(intptr_t key, Object* color);
    bool IsEndKey(intptr_t key) const;
    // The colour at position t: the first or last stop's at the ends, else
    // the blend of the pair around t (held in a one-entry cache, not
    // retained for the caller); null when no pair holds t. Two stops at one
    // position holding t answer the later stop's colour.
    Object* ColorAt(Fixed t) const;

    // Whether any stop colour uses the colour.
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) const;
    // The list itself when no colour changes for the target, else a clone
    // with the changed colours (count 0).
    MultiColorList* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan);
    // Fewer stops first, then positions, then colours (by value when deep,
    // else by address).
    int32_t CompareFields(const MultiColorList* other, bool deep) const;

    uint16_t GetWord() const { return word_; }

protected:
    // Retains the copied stop colours.
    MultiColorList(const MultiColorList& other);
    void SwapMembers(Object& other) override;

private:
    ColorStop* Stops() const { return ElemsAs<ColorStop>(); }

    uint16_t word_ = 0;
};

// -108 when memory runs out.
MultiColorList* NewMultiColorList();
// The stop list of a fill when it is a usable list: null for none and for an
// empty list (a file may carry one; it counts as no list).
MultiColorList* UsableList(Object* list);
// Three-way compare with a missing list first.
int32_t CompareColorLists(const MultiColorList* a, const MultiColorList* b, bool deep);

}  // namespace iw
