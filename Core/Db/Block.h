#pragma once
// Block: the content root of one document. It owns the colour list (white,
// black and registration first), the standard black, the dash patterns, the
// arrowheads, the process ink list, the layers (bottom to top) and the
// default layer, the styles and the default style, the document property
// list, the linked outside files, four document values, the perspective
// grids, the symbol library and the brush list. The clipboard and the
// importers build blocks of their own.

#include <cstdint>
#include <utility>

#include "Core/Props/MpObject.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Color6;
class DocMan;
class FileDescriptor;
class Import;
class Element;
class InstanceListHolder;
class Layer;
class Element;
class List;
struct DrawInfo;
class MList;
class MName;
class PerspectiveGrid;
class PropLst;
class StylePropLst;

// Roles of the standard colours (Block::FindColorOfKind).
inline constexpr int32_t kColorKindWhite = 1;
inline constexpr int32_t kColorKindBlack = 2;
inline constexpr int32_t kColorKindRegistration = 3;

// Items of the standard-names list that the block uses.
namespace stdname {
inline constexpr int32_t kCyanInk = 0;
inline constexpr int32_t kMagentaInk = 1;
inline constexpr int32_t kYellowInk = 2;
inline constexpr int32_t kWhite = 3;
inline constexpr int32_t kBlack = 4;
inline constexpr int32_t kDefaultStyle = 5;
inline constexpr int32_t kForegroundLayer = 6;
inline constexpr int32_t kBackgroundLayer = 7;
inline constexpr int32_t kGuidesLayer = 8;
inline constexpr int32_t kColorNameBase = 11;
inline constexpr int32_t kRegistration = 21;
inline constexpr int32_t kDefaultTextStyle = 31;
inline constexpr int32_t kOrangeInk = 62;
inline constexpr int32_t kGreenInk = 63;
inline constexpr int32_t kPerspectiveGridBase = 78;
}  // namespace stdname

class Block : public MpObject {
    IW_OBJECT_CLASS(Block, classid::kBlock)
    IW_CLONEABLE(Block)
public:
    Block() = default;
    // Releases what it holds, then the rings through fill artwork that
    // nothing outside holds any more (ReleaseUnheldArtworkRings).
    ~Block() override;
    // The standard colours, the ink list and empty lists (InitDefaults),
    // then the default style (CreateDefaultStyle); values, grids, symbols
    // and brushes zero or null.
    Object* Init(int32_t classId) override;
    // The same field values, every reference retained; the property list is
    // a new copy based on the same default style.
    Object* Clone() const override;
    // The colour list, black colour, dash patterns, arrowheads, inks,
    // layers, default layer, styles, default style, property list and
    // linked files (references, each class-checked when read: 4 for a wrong
    // class), the four document values, then from the fourth generation the
    // perspective grids, the first and the active grid, the grid-shown byte
    // and the symbol library, and from the fifth the brush list. Older
    // generations leave those null.
    void FileFields(NoteableStream& stream) override;
    // Refuses (4) a layer list holding anything but layers, or one that
    // another holder has too (an element list that took it as its member
    // list) or whose layers another holder holds, and lists of the block
    // that another holder has; names the unnamed
    // colours, completes and names the ink list (a new one with values A
    // and B zeroed when there was none) and names the standard colours in
    // the current language.
    Object* ResolveAfterRead(bool* keep) override;
    // Keeps the list of the objects created while reading until the links
    // and fonts check takes it.
    void ReadComplete(InstanceListHolder* holder) override;
    InstanceListHolder* GetInstanceList() const { return instanceList_.get(); }
    OPtr<InstanceListHolder> TakeInstanceList() { return std::move(instanceList_); }

    // --- Links, fonts and profiles (BlockLinks.cpp)
    // After reading: the linked-file list rebuilt, the linked files located
    // again (options: the folder of the file read, or null) and reloaded
    // when changed, every placed graphic's after-check step, then the
    // placed EPS, the colour profiles and the fonts checked. An error of
    // the link step becomes the internal-check error -1. The kept instance
    // list is released.
    void CheckLinksAndFonts(Object* options);
    // ClearLinks, then every placed graphic registered: those of the kept
    // instance list, else those of the layers.
    void RebuildLinks();
    // Empties the user list of every descriptor, then the list.
    void ClearLinks();
    // The equal descriptor of the list, or the given one appended.
    FileDescriptor* FindOrAddLink(FileDescriptor* descriptor);
    void CheckLinks(Object* options);
    // Whether the check after reading changed what the document holds
    // since the last call: it found a linked file at another place than the
    // document named (the descriptor now names the new one), or put a
    // replacement font in place of a missing one into the text. The note
    // is cleared.
    bool TakeChangedByCheck() { return std::exchange(changedByCheck_, false); }
    void CheckFonts();
    void CheckColorProfiles();

    // Tags 809 and 817 are the property list's "fill" and "stroke"
    // (inherited when read); other tags are the base's.
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;

    // --- Accessors
    virtual MList* GetColorList() const { return colors_; }
    Color6* GetBlack() const { return black_; }
    MList* GetDashPatterns() const { return dashPatterns_; }
    MList* GetArrowheads() const { return arrowheads_; }
    MList* GetInkList() const { return inks_; }
    MList* GetLayers() const { return layers_; }
    MList* GetLayerList() const { return layers_; }
    MList* GetStyles() const { return styles_; }
    MList* GetStyleList() const { return styles_; }
    MList* GetLinkedFiles() const { return linkedFiles_; }
    Layer* GetDefaultLayer() const { return defaultLayer_; }
    // Retains the new layer, then releases the old.
    void SetDefaultLayer(Layer* layer);
    StylePropLst* GetDefaultStyle() const { return defaultStyle_; }
    void SetDefaultStyle(StylePropLst* style);
    // The root of the text styles: the first text style without parent.
    StylePropLst* GetRootTextStyle() const;
    PropLst* GetPropLst() const { return properties_; }
    PropLst* GetAttrList() override { return properties_; }
    // Replaces the property list (retained).
    void SetAttrList(PropLst* list) override;
    // The property list's inherited value; null without a list.
    Object* GetPropValue(MName* key) const;
    Object* GetAttr(MName* key) const { return GetPropValue(key); }
    // Whether the property list itself holds the key.
    bool HasAttr(MName* key, Object** value) const;
    // "fill" and "stroke" through the value conversion, other keys as they
    // are; nothing without a property list.
    void SetAttr(MName* key, Object* value);
    // The first layer that is the guides layer, or null.
    Layer* FindGuidesLayer() const;
    // The first style whose name compares equal.
    StylePropLst* FindStyleNamed(Object* name) const;
    // 1 white, 2 black, 3 registration; null for any other kind or no match.
    Color6* FindColorOfKind(int32_t kind) const;

    // The four document values (A and B 16.16; C is the element counter,
    // -1 in a clipboard copy).
    Fixed GetValueA() const { return valueA_; }
    Fixed GetValueB() const { return valueB_; }
    int32_t GetValueC() const { return valueC_; }
    int32_t GetValueD() const { return valueD_; }
    void SetValues(Fixed a, Fixed b, int32_t c, int32_t d);

    // --- Created on first use
    // The perspective grids as held (null until made).
    MList* GetPerspectiveGridList() const { return grids_; }
    // The grid list; when null, one with a new grid named by standard name
    // 78 followed by "1", placed on the document's "CurrentPage" (0, 0,
    // 612, 792 without a document). Errors pass to the caller.
    MList* GetPerspectiveGrids(DocMan* document);
    // Element 0 of the grid list, cached.
    PerspectiveGrid* GetFirstPerspectiveGrid(DocMan* document);
    PerspectiveGrid* GetFirstPerspectiveGrid() const { return firstGrid_; }
    // The cached active grid, set to the first grid when null.
    PerspectiveGrid* GetActivePerspectiveGrid(DocMan* document);
    PerspectiveGrid* GetActivePerspectiveGrid() const { return activeGrid_ ? activeGrid_ : firstGrid_; }
    void SetPerspectiveGrids(MList* list);
    void SetFirstPerspectiveGrid(PerspectiveGrid* grid);
    void SetActivePerspectiveGrid(PerspectiveGrid* grid);
    // direction 1 copies the flag out, any other stores the caller's byte.
    void AccessGridShown(uint8_t* value, int32_t direction);
    // The symbol library and brush list, created empty when null.
    Object* GetSymbolLibrary();
    Object* GetBrushList();
    Object* PeekSymbolLibrary() const { return symbolLibrary_; }
    // Takes the library (retained; null drops it).
    void SetSymbolLibrary(Object* library);
    Object* PeekBrushList() const { return brushList_; }
    // The list values "DocumentCustomViews" and "DocumentCustomPageSizes",
    // created empty when absent.
    MList* GetCustomViews();
    MList* GetCustomPageSizes();

    // --- Building
    // The colour list (white, black, registration), the ink list and the
    // empty lists.
    void InitDefaults();
    // The default style (no fill, a default stroke in black, no halftone)
    // at the front of the style list, the default text style, and a new
    // property list based on the default style.
    void CreateDefaultStyle();
    // Appends background (1), pages (5, locked), guides (11, with a guide
    // group) and foreground (3, the default layer).
    void CreateStandardLayers();
    // Appends a registration colour (spot kind 5, standard name 21).
    void AddRegistrationColor();

    // --- Repairs
    // The layer and colour lists must be lists (else 4); their element
    // classes are set, a colour standing twice keeps its first place, and a
    // list without registration colour gets one.
    void FixListClasses();
    // Repairs the style list to have one root text style and answers it.
    StylePropLst* NormalizeStyles();
    // The older layout for the third generation: "TextStyleList" holds the
    // full order, the style list only the graphic styles.
    void SplitStylesForOldFormat();
    // Unlinks the thread and link tags of the text containers in a layer,
    // so that no cycle keeps the document alive.
    static void ReleaseTextLinks(Element* element);

    // The next serial number of the element counter (value C); a negative
    // counter is not advanced and answered as it is.
    int32_t NextSerial();
    int32_t GetSerialCounter() const { return valueC_; }
    void SetSerialCounter(int32_t value) { valueC_ = value; }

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
    // The prescan (damage) of every layer in list order; with a rectangle,
    // the union of the layers' rectangles (empty when none gives one).
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    // Registers (attach) or unregisters the attribute lists of every layer
    // in list order with their styles.
    void LinkAttrs(bool attach, int32_t mode);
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
    Block(const Block& other);
    void SwapMembers(Object& other) override;

private:
    // The layer and colour lists' checks of ResolveAfterRead again (4 for
    // a layer-list entry that is not a layer; empty colour entries dropped,
    // 4 for an entry that is not a colour, unnamed and standard colours
    // named), once the objects this block's read made ahead of their
    // records have been read.
    static void CheckReadListsAgain(Object* block);
    // 4 when an entry of the layer list is not a layer (every walk of the
    // document takes each entry for one); the layer list is claimed for the
    // block (ClaimReadLayerList: 4 when another holder has it or one of its
    // layers), and so are its other lists (ClaimReadList).
    void CheckLayerEntries() const;
    void NameUnnamedColors();
    void CompleteInks();
    // Names the process inks by the standard names of their plates.
    void NameInks();
    void NameStandardColors();

    Color6* black_ = nullptr;
    MList* colors_ = nullptr;
    MList* dashPatterns_ = nullptr;
    MList* arrowheads_ = nullptr;
    MList* inks_ = nullptr;
    MList* layers_ = nullptr;
    MList* styles_ = nullptr;
    Layer* defaultLayer_ = nullptr;
    StylePropLst* defaultStyle_ = nullptr;
    PropLst* properties_ = nullptr;
    MList* linkedFiles_ = nullptr;
    Fixed valueA_ = 0;
    Fixed valueB_ = 0;
    int32_t valueC_ = 0;
    int32_t valueD_ = 0;
    MList* grids_ = nullptr;
    PerspectiveGrid* firstGrid_ = nullptr;
    PerspectiveGrid* activeGrid_ = nullptr;
    uint8_t gridShown_ = 0;
    Object* symbolLibrary_ = nullptr;
    Object* brushList_ = nullptr;
    OPtr<InstanceListHolder> instanceList_;
    bool changedByCheck_ = false;
};

// The placed graphic's descriptor joins the block's list (an equal one
// there is shared) and the graphic its users, and the graphic joins the
// running check's list.
void RegisterImportLink(Import* graphic, Block* block);
// Whether a document's link-and-font check (CheckLinksAndFonts) runs.
bool LinkAndFontCheckRunning();

// A new block with its defaults and default style; -108 when memory runs
// out (the half-made block released).
Block* NewBlock();

// A counter that stops at a negative value: increments unless negative and
// answers the counter.
struct NonNegCounter {
    static int32_t Increment(int32_t* counter);
};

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
