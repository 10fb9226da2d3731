#pragma once
// The models behind the popup colour wells: the catalogue of colours the
// popups offer (the current document's colours, then the colour libraries),
// and the fill, stroke and selector models that follow the current
// document's selection through the boards and apply a picked colour.
//
// Colour groups are numbered for every popup piece: 0 none, 1 the document's
// colours, 2 + i library i of the catalogue.
//
// A colour's name is its name (tag 801); its library name (tag 857) is the
// name under which it was known where it came from. A colour given to
// another document is imported: a named spot or six-ink colour joins that
// document's colour list under its name as one undoable step (or that
// document's colour of the name is used), a process colour goes on unnamed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/Object.h"

namespace iw {

class BlackBoard;
class Color6;
class DocMan;
class HueshelfInfo;
class HueshelfWrapper;
class MList;

inline constexpr int32_t kColorGroupNone = 0;
inline constexpr int32_t kColorGroupDocument = 1;
inline constexpr int32_t kColorGroupFirstLibrary = 2;

// The application folder of the colour libraries.
inline constexpr int32_t kColorLibraryFolder = 14;
// The document group's name: item 1 of this list.
inline constexpr int32_t kColorWellTextsList = 25406;
// Undo names (items of the command names list): fill, stroke, added colours.
inline constexpr int32_t kFillWellUndoItem = 20;
inline constexpr int32_t kStrokeWellUndoItem = 21;
inline constexpr int32_t kAddColorsUndoItem = 63;

// The catalogue: one in the program, shared by every model through a use
// count; the last model to go frees it.
class PopupColorWellInfo {
public:
    PopupColorWellInfo();
    virtual ~PopupColorWellInfo();
    PopupColorWellInfo(const PopupColorWellInfo&) = delete;
    PopupColorWellInfo& operator=(const PopupColorWellInfo&) = delete;

    int32_t AddRef();
    // Deletes the catalogue at zero; the new count.
    int32_t Release();
    int32_t GetRefCount() const { return refs_; }

    // 1 when the name is the document group's, 2 + i for the first library
    // i of that name, -1 for none; names compare byte for byte.
    int32_t FindGroup(std::string_view name) const;

    std::string GetDocGroupName() const;
    int32_t GetDocColorCount() const;
    // Null (and empty names, zero counts) for indices out of range.
    OPtr<Color6> GetDocColor(int32_t i) const;
    std::string GetDocColorName(int32_t i) const;
    int32_t GetLibraryCount() const;
    std::string GetLibraryName(int32_t i) const;
    int32_t GetLibraryColorCount(int32_t i) const;
    OPtr<Color6> GetLibraryColor(int32_t i, int32_t j) const;
    std::string GetLibraryColorName(int32_t i, int32_t j) const;

    // New libraries (from the colour-library folder), then the document
    // group.
    void Build();
    // The document group again from the current document's "ColorList".
    void BuildDocGroup();
    void Clear();
    void Reload();

private:
    int32_t refs_ = 0;
    std::unique_ptr<HueshelfInfo> docGroup_;
    std::unique_ptr<HueshelfWrapper> libraries_;
};

// The program's catalogue, or null when no model exists.
PopupColorWellInfo* GetPopupColorWellInfo();

// How the catalogue gets its libraries: the default reads the colour-library
// folder through the colour-library module. Null restores the default.
using ColorLibrarySource = std::unique_ptr<HueshelfWrapper> (*)();
void SetColorLibrarySource(ColorLibrarySource source);

// What a model drives: the control that shows it.
class IPopupColorWellUI {
public:
    virtual ~IPopupColorWellUI() = default;
    // Null: no colour.
    virtual void ShowColor(Object* color) = 0;
    // The selection has several different values.
    virtual void ShowMixed() = 0;
    virtual void SetInfo(PopupColorWellInfo* info, bool withLibraries) = 0;
    virtual bool SelectGroup(int32_t group) = 0;
    virtual void Enable(bool on) = 0;
};

class IPopupColorWell {
public:
    virtual ~IPopupColorWell() = default;
    // Null document: the current one.
    virtual void ApplyColor(Object* color, DocMan* document) = 0;
    // The catalogue with one more use (the caller releases it), or null.
    virtual PopupColorWellInfo* GetInfo() = 0;
};

// The common part of the models: the catalogue's use, and following the
// application's current document and that document's selection.
class PopupColorWellBase : public Object, public IPopupColorWell {
public:
    // Not owned.
    explicit PopupColorWellBase(IPopupColorWellUI* owner);
    ~PopupColorWellBase() override;

    PopupColorWellInfo* GetInfo() override;
    // Listens to "CurrentDocMan" and "RegenPopupColorWellsFact" on the
    // application's board and to the current document's "SelectionInfo".
    void Listen();
    void StopListening();
    void OnSelector8(Object* key, Object* value) override;
    // The selection's fill and stroke values ("MultiValued" when mixed).
    virtual void SelectionColorsChanged(Object* fill, Object* stroke) = 0;
    IPopupColorWellUI* GetOwner() const { return owner_; }
    // Makes or shares the catalogue, gives it to the owner and listens; the
    // fill and stroke models then show the current selection. The makers
    // below call it once the model is complete.
    void Start(bool readSelection);

protected:
    void ReadSelection(DocMan* document);

private:
    void DropDocumentBoard();
    int32_t StoredGroup() const;

    IPopupColorWellUI* owner_ = nullptr;
    BlackBoard* docBoard_ = nullptr;  // retained
    BlackBoard* appBoard_ = nullptr;  // the board listened to (not retained)
    bool holdsInfo_ = false;
};

class FillPopupColorWell : public PopupColorWellBase {
public:
    using PopupColorWellBase::PopupColorWellBase;
    void ApplyColor(Object* color, DocMan* document) override;
    void SelectionColorsChanged(Object* fill, Object* stroke) override;
};

class StrokePopupColorWell : public PopupColorWellBase {
public:
    using PopupColorWellBase::PopupColorWellBase;
    void ApplyColor(Object* color, DocMan* document) override;
    void SelectionColorsChanged(Object* fill, Object* stroke) override;
};

// The free colour selector: shows what was picked and leaves documents alone.
class SelectorColorWell : public PopupColorWellBase {
public:
    using PopupColorWellBase::PopupColorWellBase;
    void ApplyColor(Object* color, DocMan* document) override;
    void SelectionColorsChanged(Object*, Object*) override {}
};

// The models made for a control (retained once for the caller, who releases
// them); the catalogue is shared from then on.
OPtr<FillPopupColorWell> NewFillPopupColorWell(IPopupColorWellUI* owner);
OPtr<StrokePopupColorWell> NewStrokePopupColorWell(IPopupColorWellUI* owner);
OPtr<SelectorColorWell> NewSelectorColorWell(IPopupColorWellUI* owner);

// The colour to use in the target document for a colour picked elsewhere
// (see the top of this file); null for no colour. With forced the colour is
// imported also into the current document.
OPtr<Color6> ImportColorToDocument(DocMan* target, Color6* color, bool forced);
// The first colour of the document's "ColorList" named (tag 801) as the
// colour's name or its library name; empty names match nothing.
Color6* FindDocColorByName(DocMan* document, Color6* color);
// Appends the colours to the document's colour list as one undoable step;
// a result colour becomes the document's current colour after the step
// (and the one before it again after its undo).
void AddColorsToDocument(DocMan* document, const std::vector<Color6*>& colors, Object* result = nullptr);

}  // namespace iw
