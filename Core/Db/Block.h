#pragma once
// Block: the content root of one document: its colour list, the standard
// black, the arrowhead list, the layer list and the default layer, the
// style list and the default style, the document property list and the
// serial counter of its elements. The clipboard and the importers build
// blocks of their own.
//
// This is the part of the block that elements use; the stored record and the
// rest of the block's services come with the document model.

#include <cstdint>

#include "Core/Db/MpObject.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Other/FixedRect.h"

namespace iw {

class InstanceListHolder;
class Layer;
class Element;
class List;
struct DrawInfo;
class MList;
class PropLst;
class StylePropLst;

class Block : public MpObject {
    IW_OBJECT_CLASS(Block, classid::kBlock)
public:
    Block() = default;
    ~Block() override;
    // Empty lists, no layers, counter 0.
    Object* Init(int32_t classId) override;
    // The colour list, black colour, dash patterns, arrowheads, inks,
    // layers, default layer, styles, default style, property list and
    // linked files (references), the four document values, then from the
    // fourth generation the perspective grids, the first and the active
    // grid, the grid-shown byte and the symbol library, and from the fifth
    // the brush list. Older generations leave those null.
    void FileFields(NoteableStream& stream) override;
    // Keeps the list of the objects created while reading until the links
    // and fonts check takes it.
    void ReadComplete(InstanceListHolder* holder) override;
    InstanceListHolder* GetInstanceList() const { return instanceList_.get(); }
    OPtr<InstanceListHolder> TakeInstanceList() { return std::move(instanceList_); }

    MList* GetArrowheads() const { return arrowheads_; }
    MList* GetColorList() const { return colors_; }
    MList* GetLayerList() const { return layers_; }
    MList* GetStyleList() const { return styles_; }
    // The dash patterns the document offers (a list, or null).
    Object* GetDashPatterns() const { return dashPatterns_; }
    Layer* GetDefaultLayer() const { return defaultLayer_; }
    void SetDefaultLayer(Layer* layer);
    StylePropLst* GetDefaultStyle() const { return defaultStyle_; }
    void SetDefaultStyle(StylePropLst* style);
    StylePropLst* GetRootTextStyle() const { return rootTextStyle_; }
    void SetRootTextStyle(StylePropLst* style);
    PropLst* GetAttrList() override { return properties_; }

    // After reading or before writing: the layer and colour lists must be
    // lists (else 4); their element classes are set, and a colour that
    // stands twice in the colour list keeps its first place only.
    void FixListClasses();
    // The first layer that is the guides layer, or null.
    Layer* FindGuidesLayer() const;

    // The next serial number of the block's counter; a negative counter is
    // not advanced and answered as it is.
    int32_t NextSerial();
    int32_t GetSerialCounter() const { return serialCounter_; }
    void SetSerialCounter(int32_t value) { serialCounter_ = value; }

    // --- Block-wide element walks (BlockWalks.cpp). Layer filters: the
    // guides and pages layers never count as ordinary layers.
    // UnionLayerBounds with flags 1 (with stroke) | 2 (visible only) | 4
    // (foreground only).
    void GetElementBounds(bool withStroke, bool visibleOnly, bool foregroundOnly, FixedRect* out,
                          const FixedRect* clip);
    // The union of the boxes of the elements of the layers that pass the
    // filter (flags 1 stroke, 2 visible, 4 foreground, 8 text frames, 0x10
    // all documents, 0x20 no master-page layer instances), merged into out.
    void UnionLayerBounds(int32_t flags, const FixedRect* clip, FixedRect* out);
    // Draws the foreground layers (or the others).
    void DrawLayers(DrawInfo& context, bool foreground);
    // The page outlines of the first pages layer.
    void DrawPagesLayer(DrawInfo* context);
    // The visible children of the visible ordinary layers of one kind.
    void DrawLayerContents(DrawInfo& context, bool foreground);
    // All layers as PostScript between states 13 and 14; a user abort
    // raises 0.
    void WritePSLayers(Object* target, PSEmitter* emitter);
    void WritePSUntil(Object* target, PSEmitter* emitter, Element* stop);
    // Whether a layer, style, colour or the symbol library uses the colour
    // (all are asked).
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The fonts used by the text of all layers (a new list); without
    // repeats, later references to the same family are dropped.
    List* CollectFonts(bool noRepeats);
    using StyleUserCallback = bool (*)(Element* element, void* user);
    // WalkStyleUsers over every layer; -1 when the style is not listed.
    int32_t ForEachStyleUser(PropLst* style, int32_t flags, StyleUserCallback callback, void* user);
    // Clones of the visible children meeting the rectangle, appended to the
    // container.
    void CopyElementsInRect(Element* container, const FixedRect& rect, bool foreground);
    // Grows the rectangle over elements of similar colour until a pass
    // grows nothing.
    void GrowRectBySimilarColor(FixedRect* rect, const RGBColor16& target, int32_t tolerance, bool foreground);
    // Refreshes every placed EPS element.
    void RefreshPlacedEPS();
    // The dash-pattern list, made empty first when the block has none (a
    // new document's block).
    MList* EnsureDashPatternList();
    // --- end of block-wide element walks

protected:
    void SwapMembers(Object& other) override;

private:
    MList* arrowheads_ = nullptr;
    MList* colors_ = nullptr;
    MList* layers_ = nullptr;
    MList* styles_ = nullptr;
    Layer* defaultLayer_ = nullptr;
    StylePropLst* defaultStyle_ = nullptr;
    StylePropLst* rootTextStyle_ = nullptr;
    PropLst* properties_ = nullptr;
    int32_t serialCounter_ = 0;
    // Held for the subsystems that own them (colours, dash patterns, inks,
    // linked files, perspective grids, symbols, brushes).
    Object* black_ = nullptr;
    Object* dashPatterns_ = nullptr;
    Object* inks_ = nullptr;
    Object* linkedFiles_ = nullptr;
    Fixed valueA_ = 0;
    Fixed valueB_ = 0;
    int32_t valueC_ = 0;
    int32_t valueD_ = 0;
    Object* grids_ = nullptr;
    Object* firstGrid_ = nullptr;
    Object* activeGrid_ = nullptr;
    uint8_t gridShown_ = 0;
    Object* symbolLibrary_ = nullptr;
    Object* brushList_ = nullptr;
    OPtr<InstanceListHolder> instanceList_;
};

// A new empty block; -108 when memory runs out.
Block* NewBlock();

// --- Helpers of the block-wide walks
// The distance of two 16-bit RGB colours: the largest positive component
// difference plus minus the most negative one, shifted right by 7.
int32_t ColorDistance(const RGBColor16& a, const RGBColor16& b);
// Removes, from the end, every font equal to an earlier one.
void RemoveDuplicateFonts(MList* fonts);
// Removes every font equal to font.
void RemoveFontsLike(MList* fonts, Object* font);
// Whether two font references name the same family.
bool SameFontName(Object* a, Object* b);
// Calls back for every element below container that uses the style (with
// flags bit 0 clear, also for one whose contents use it); whether any was
// found.
bool WalkStyleUsers(Element* container, PropLst* style, int32_t flags, Block::StyleUserCallback callback, void* user);
// How the text of a text element reports its fonts (the text subsystem
// installs it); without one text reports none.
using TextFontsHook = void (*)(Object* text, MList* out);
void SetTextFontsHook(TextFontsHook hook);

}  // namespace iw
