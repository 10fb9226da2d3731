#pragma once
// LayerCmd: the undoable command that adds, removes or replaces layers and
// moves elements between layers. Do and Undo run the same exchanges, so the
// same steps undo themselves.

#include <cstdint>
#include <vector>

#include "Core/Db/Command.h"

namespace iw {

class AssocCmd;
class DocMan;
class Element;
class Layer;
class MList;
class MName;

class LayerCmd : public Command {
    IW_OBJECT_CLASS(LayerCmd, classid::kLayerCmd)
public:
    struct Move {
        OPtr<Element> element;
        OPtr<Element> from;
        OPtr<Element> to;
        int16_t fromIndex = 0;
        int16_t toIndex = 0;
    };

    LayerCmd() = default;

    void Do() override;
    void Undo() override;

    Layer* GetNewLayer() const { return newLayer_.get(); }
    Layer* GetOldLayer() const { return oldLayer_.get(); }
    MList* GetSelectionAfter() const { return selectionAfter_.get(); }
    MList* GetSelectionBefore() const { return selectionBefore_.get(); }
    Object* GetCurrentAfter() const { return currentAfter_.get(); }
    Object* GetCurrentBefore() const { return currentBefore_.get(); }
    const std::vector<Move>& Moves() const { return moves_; }
    int16_t GetOldIndex() const { return oldIndex_; }
    int16_t GetNewIndex() const { return newIndex_; }

private:
    friend LayerCmd* NewLayerCmd(DocMan* document, MName* name, Layer* oldLayer, Layer* newLayer,
                                 MList* selection, Object* current, MList* elements);
    void Build(Layer* oldLayer, Layer* newLayer, MList* selection, Object* current, MList* elements);
    // Records moving the element to the end of (or at) the layer; locked
    // elements only when included. 15 (context 104) for a group member
    // moved into its own layer.
    void RecordMove(Element* element, Layer* target, int16_t index, bool includeLocked);
    void LayerListStep();
    void MoveStep(bool forward);
    void PublishCurrent(Object* current);

    OPtr<Layer> newLayer_;
    OPtr<Layer> oldLayer_;
    OPtr<Object> currentAfter_;
    OPtr<Object> currentBefore_;
    OPtr<MList> selectionAfter_;
    OPtr<MList> selectionBefore_;
    OPtr<AssocCmd> contents_;
    int16_t oldIndex_ = -1;
    int16_t newIndex_ = -1;
    bool placed_ = false;
    std::vector<Move> moves_;
};

// The error of moving a group member into the layer it belongs to.
inline constexpr int32_t kLayerMoveMemberError = 15;
inline constexpr int32_t kLayerMoveMemberContext = 104;

// A command for the document with its name: old layer only deletes it, new
// layer only adds it, both replace; old equal to new moves the elements
// (else the selection) into that layer. -108 when memory runs out; 15
// (context 104) for a group member moved into its own layer.
LayerCmd* NewLayerCmd(DocMan* document, MName* name, Layer* oldLayer, Layer* newLayer, MList* selection,
                      Object* current, MList* elements);

}  // namespace iw
