#pragma once
// Brushes: named artwork painted along the outline of an element instead of
// a stroke line. A brush is a name and an ordered list of tips; each tip
// lays copies of one symbol's artwork along the element's flattened
// outline, stretched over the whole path or repeated along it, with size,
// rotation, offset and spacing varied from five seeded random streams
// (BrushPlacement.h). The element keeps its seed (tag 1643) and its
// generated artwork (tag 18049, not stored), so the same element always
// shows the same artwork.
//
// A brush listens to the symbols of its tips while it is registered
// (RegisterWithSymbols, done by the brush list): a change of one of them
// invalidates and regenerates every element of the current document
// stroked with the brush.

#include <cstdint>
#include <vector>

#include "Core/Db/SymbolEvents.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Fileable.h"

namespace iw {

class Brush;
class Element;
class Group;
class MList;
class SymbolClass;
struct FixedRect;
struct PathBuilderBuffer;
struct BrushTipRun;


// Variation modes of a tip's quantities.
inline constexpr int32_t kBrushVaryFixed = 0;
inline constexpr int32_t kBrushVaryRandom = 1;
inline constexpr int32_t kBrushVaryLinear = 2;
inline constexpr int32_t kBrushVarySpecial = 3;  // size taper (stretch), offset band (repeat)

inline constexpr int32_t kBrushTipStretch = 0;
inline constexpr int32_t kBrushTipRepeat = 1;
inline constexpr int32_t kBrushTipMaxCount = 500;

class BrushTip : public Fileable {
    IW_OBJECT_CLASS(BrushTip, classid::kBrushTip)
    IW_CLONEABLE(BrushTip)
public:
    BrushTip() = default;
    ~BrushTip() override;

    // The symbol (a reference; anything but a symbol raises 4), then seven
    // words (followPath, count, the four modes, mode), then eight 16.16
    // values (the first and second value of size, rotation, offset,
    // spacing). A stored followPath that is not 0 reads as on.
    void FileFields(NoteableStream& stream) override;
    // 0 when symbol (by identity), mode, followPath, count, the modes and
    // the values are equal; -1 otherwise and for anything not a tip.
    int32_t Compare(const Object* other) const override;

    void SetSymbol(SymbolClass* symbol);
    SymbolClass* GetSymbol() const { return symbol_; }
    // Switching to repeat moves a size taper to an offset band, switching
    // back the other way.
    void SetMode(int32_t mode);
    // A stretch tip that bends its artwork stops bending when its symbol
    // holds placed graphics or an envelope.
    void CheckBendable();
    // The greatest height a copy can reach (1.0 without artwork).
    Fixed GetExtent() const;
    // The tip's artwork along the polyline (seed: the first of its five
    // streams), owned by the caller; null when it makes none. Errors while
    // laying out are caught: the tip then gives null.
    OPtr<Group> Generate(const PathBuilderBuffer& polyline, int32_t seed, Fixed strokeScale);

    int32_t mode = kBrushTipStretch;
    bool followPath = true;
    int32_t count = 1;
    int32_t scaleMode = kBrushVaryFixed;
    Fixed scaleFirst = 100 * kFixedOne;
    Fixed scaleSecond = 100 * kFixedOne;
    int32_t angleMode = kBrushVaryFixed;
    Fixed angleFirst = 0;
    Fixed angleSecond = 0;
    int32_t offsetMode = kBrushVaryFixed;
    Fixed offsetFirst = 0;
    Fixed offsetSecond = 0;
    int32_t spacingMode = kBrushVaryFixed;
    Fixed spacingFirst = 100 * kFixedOne;
    Fixed spacingSecond = 100 * kFixedOne;

    // The per-copy and per-position values (BrushPlacement.cpp); each random
    // one draws from its own stream of the run.
    Fixed ScaleForCopy(int32_t i);
    Fixed AngleForCopy(int32_t i);
    Fixed OffsetForCopy(int32_t i);
    Fixed SpacingForCopy(int32_t i);
    Fixed ScaleAt(double x);
    Fixed AngleAt(double x);
    Fixed OffsetAt(double x);
    Fixed SpacingAt(double x);
    double TaperAt(Fixed x) const;

protected:
    BrushTip(const BrushTip& other);
    void SwapMembers(Object& other) override;

private:
    friend BrushTip* NewBrushTip(SymbolClass* symbol);
    friend struct BrushTipRunScope;
    OPtr<Group> GenerateStretched();
    OPtr<Group> GenerateRepeated();
    void BuildRow(Group* row, Element* source);
    void PlaceRigid(Group* row);
    OPtr<Element> BendElement(Element* element);
    OPtr<Element> BendOutline(Element* element);
    // Text is bent as its outlines; null when it has none.
    OPtr<Element> BendText(Element* element);
    Fixed RandomBetween(Fixed a, Fixed b, int stream);
    Fixed PerCopy(int32_t vary, Fixed first, Fixed second, int32_t i, int stream, Fixed other);

    SymbolClass* symbol_ = nullptr;  // retained
    BrushTipRun* run_ = nullptr;     // set only while generating
};

class Brush : public Fileable, public ISymbolNotify {
    IW_OBJECT_CLASS(Brush, classid::kBrush)
    IW_CLONEABLE(Brush)
public:
    Brush() = default;
    ~Brush() override;

    // The name (a reference), then the tip list. Reading registers the
    // brush with the symbols of its tips.
    void FileFields(NoteableStream& stream) override;
    // -1 for anything not a brush; 0 for itself; else the names' order,
    // then -1 for other tip counts, else the first differing tip's.
    int32_t Compare(const Object* other) const override;
    // A copy with the name's copy and every tip cloned; no observers, not
    // registered.
    Object* Clone() const override;
    // Exchanges name and tips with another brush between the will-change
    // and did-change notifications of both (observers and registrations
    // stay).
    void Swap(Object& other) override;

    Object* GetName() const { return name_; }
    void SetName(Object* name);
    MList* GetTips() const { return tips_; }
    int32_t TipCount() const;
    BrushTip* TipAt(int32_t index) const;
    void AddTip(BrushTip* tip);

    void AddObserver(IBrushNotify* observer);
    void RemoveObserver(IBrushNotify* observer);
    int32_t ObserverCount() const { return static_cast<int32_t>(observers_.size()); }
    void NotifyWillChange();
    void NotifyDidChange();
    // Adds a brush use to each tip's symbol and listens to it; the
    // reverse (answers the number of tips).
    void RegisterWithSymbols();
    int32_t UnregisterFromSymbols();

    // The largest tip extent, never below 1.0.
    Fixed GetMaxTipExtent() const;
    // A new group with one artwork group per tip and outline of the element
    // (in its own coordinates), null when nothing is generated. The element
    // takes a seed (tag 1643) on its first generation.
    OPtr<Group> GenerateArtwork(Element* element, Fixed scale);

    // The symbol notifications: a change of a tip's symbol drops and
    // regenerates the artwork of every element using the brush.
    void SymbolChanged(Object* symbol) override;
    void SymbolWillChange(Object* symbol) override;
    void SymbolDidChange(Object* symbol) override;

protected:
    Brush(const Brush& other);
    void SwapMembers(Object& other) override;

private:
    friend Brush* NewBrush(Object* name);
    void Setup(Object* name);
    bool GenerateForElement(Element* element, Group* group, int32_t seed, Fixed scale);
    bool GenerateForOutline(Element* element, Group* group, int32_t seed, Fixed scale);

    Object* name_ = nullptr;  // retained
    MList* tips_ = nullptr;   // retained, element class 516
    std::vector<IBrushNotify*> observers_;  // plain
};

// New objects (-108 when memory runs out). The brush has an empty tip
// list and is registered with no symbol; the tip is checked for bending.
Brush* NewBrush(Object* name);
BrushTip* NewBrushTip(SymbolClass* symbol);

// The element's stored seed; without one a reading of the processor clock
// (never 0) is stored and answered.
int32_t GetRandomSeed(Element* element);
// The element's cached artwork, else the brush's artwork generated and
// cached (tag 18049); the caller owns the answer; null without brush or
// element or when nothing is generated.
OPtr<Element> GetBrushArtwork(Brush* brush, Element* element, Fixed scale);
// Drops the cached artwork of an element, of every member of a group,
// clip group or blend (not the container itself); a block keeps its own.
void ClearBrushArtwork(Element* element);
// A five-point straight line's artwork for showing the brush (null without
// brush or artwork).
OPtr<Element> MakeBrushPreview(Brush* brush);
// The elements below the layers of the current document stroked with the
// brush (a match is not descended into); null without a document.
OPtr<MList> ElementsUsingBrush(Brush* brush);
// Whether some tip uses the symbol.
bool BrushUsesSymbol(SymbolClass* symbol, Brush* brush);
// The plain artwork that replaces a brushed element: a group of a copy of
// the element without its stroke and a copy of its brush artwork; a group
// gives its members' released forms (copies of the others); a clip group
// whose clipping path is brushed gives (clip group with the unstroked
// path, the artwork). Null when there is nothing to release or an error
// was raised (what was built is released). The element is not changed.
OPtr<Group> GenerateReleasedBrush(Element* element);
// The questions of the brush commands, about the current document: whether
// a style's stroke is a stroke of the brush; whether an element below the
// layers, or inside the symbol library, has one; any of these (styles only
// with withStyles).
bool IsBrushUsedByStyle(Brush* brush);
bool IsBrushUsedOnLayers(Brush* brush);
bool IsBrushUsedInLibrary(Brush* brush, MList* library);
bool IsBrushInUse(Brush* brush, bool withStyles);
// The brushes of the current brush list with a tip of the symbol; null
// without a list.
OPtr<MList> BrushesUsingSymbol(SymbolClass* symbol);
// Every element below the layers stroked with a brush of the current brush
// list that has a tip of the symbol; null without a list or on an error.
OPtr<MList> ElementsUsingSymbolBrushes(SymbolClass* symbol);
// Whether some style of the current document is stroked with a brush that
// has a tip whose symbol is in the list.
bool StylesUseBrushSymbols(MList* symbols);
// Whether the library list, or a library nested in it, holds a symbol.
bool LibraryHasSymbols(MList* library);
// Whether a style may take the other style's stroke: false only when both
// are property lists, the other's stroke is a brush with tips and an
// element of a tip's artwork is drawn with the style itself.
bool StyleAllowsStroke(Object* style, Object* other);
// Whether a tip uses the symbol, or the artwork of a tip's symbol holds an
// instance of it or a brush stroke of a brush that contains it.
bool BrushContainsSymbol(SymbolClass* symbol, Brush* brush);
// The brush of an element's stroke, null when its stroke is no brush.
Brush* GetElementBrush(Element* element);
// Whether an element of the tree (members, contents, the artwork of its
// instances' symbols) is stroked with a brush whose name compares equal.
bool TreeUsesBrushNamed(Element* tree, const Object* name);

// Installs the brush stroke hooks of the element model and the brush
// list's hooks (the running program calls it at start-up).
void InstallBrushHooks();

}  // namespace iw
