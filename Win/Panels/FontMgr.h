#pragma once
// The font manager: the one owner of the font the program shows as current.
// It keeps every place that shows the current family, style and size in step
// with the current text attributes: the Font menu (the document's own
// families first, grey when not installed, then the installed ones), the
// four style items of Text > Style, the Size menu's check, the text
// toolbar's family and size controls (643, 644) and the family, style and
// size combo boxes (102, 101, 100) of the text attributes panel's character
// page. It also reads those combo boxes back into one font change.
//
// FontMgr (154) follows the current document ("DocMan", "TextAttrsCur");
// FontMgrAide (155) is the program's single aide, made on first request; it
// drives the menus whether or not a window of its own exists.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "Win/Framework/IWMenu.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class KVXFont;
class UnitHandler;
class VDict;

inline constexpr int32_t kFontMgrClass = 154, kFontMgrAideClass = 155;
// Text > Style's items: plain, bold, italic, bold italic (style 0 to 3).
inline constexpr int32_t kStyleMenuItems[4] = {330, 316, 317, 318};
// Text > Size's standard sizes (in points).
inline constexpr int32_t kFirstSizeItem = 454, kLastSizeItem = 465;
// String list 1060: 1 the closing "other fonts" entry, 4 the one entry of
// a Font menu without fonts.
inline constexpr int32_t kFontMenuStrings = 1060, kOtherFontsItem = 1, kNoFontsItem = 4;
// The character page's style names (items 1 to 4: styles 0 to 3).
inline constexpr int32_t kFontStyleNames = 24401;
// The undo name of a font change (item 40 of list 20100).
inline constexpr int32_t kFontChangeUndoItem = 40;
inline constexpr int32_t kMaxTypeSizePoints = 32000;

// The style a family gives for the one asked: the first of the fallback
// order (plain 0,1,2,3; bold 1,0,3,2; italic 2,0,3,1; bold italic 3,2,1,0)
// that the mask (bit i: style i present) holds; the style asked when none
// is, and a style outside 0..3 unchanged.
int16_t FallbackFontStyle(int16_t style, uint32_t mask);
// The style mask of an installed family; 0 for an unknown one.
uint32_t FontFamilyStyleMask(const std::string& family);
// The installed families and the document printer's own, sorted without
// regard to case, each once.
std::vector<std::string> InstalledAndPrinterFamilies();
// The families of the fonts the document's text uses, in text order, each
// once.
std::vector<std::string> DocumentFontFamilies(DocMan* document);

// The Font menu's entries: the used families first (grey when not
// installed), a separator when any was added, the installed families not
// among them, then a separator and the "other fonts" entry. At most `limit`
// families are listed; the separators and the closing entry always are.
std::vector<FontMenuEntry> LayoutFontMenu(const std::vector<std::string>& used,
                                          const std::vector<std::string>& installed, int32_t limit);

// A typed type size: a sum of numbers in points ("10+2" is 12), kept to
// 0..32000 points; `clamped` says whether the text must be written back.
// False for text without a number.
bool ParseTypeSize(const std::string& text, Fixed* size, bool* clamped);

class FontMgr : public DocPanel {
    IW_OBJECT_CLASS(FontMgr, kFontMgrClass)
public:
    FontMgr() = default;
    ~FontMgr() override;
    // The base attach, then the font lists refreshed and the current text
    // attributes shown (forced); "DocMan" and "TextAttrsCur" are followed.
    void AttachDocument() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return kFontMgrAideClass; }
    Object* CreateAide() override;
};

class FontMgrAide : public DialogAide {
    IW_OBJECT_CLASS(FontMgrAide, kFontMgrAideClass)
public:
    FontMgrAide() = default;
    ~FontMgrAide() override;
    VeltoAide* InitAide(int32_t classId) override;

    // The Font menu from the document's used families and the installed
    // ones, as many as the screen's height allows; the shown family checked.
    void RebuildFontMenu(DocMan* document);
    // The family lists again: the family controls refilled when the
    // installed families changed (or the family list is empty). When the
    // current text's family is no longer installed, the text's attributes
    // take the default font (one command); errors are posted.
    void RefreshFontList(bool refresh);
    // Shows the family (empty: none), style (-1 none) and size (0 none) in
    // the menus and controls; the style becomes the family's fallback.
    void ShowFont(const std::string& family, int32_t style, Fixed size);
    // Without a document: the Font menu and the family list hold only the
    // "no fonts" entry, all controls disabled.
    void EnableFontControls(bool enabled);
    // The character page's family, style and size as one font change on the
    // current text (one command). An error is posted and the real
    // attributes of the text shown again; nothing is applied. The one path
    // of every font choice made in the combo boxes.
    void ApplyFontControls();
    // The two halves: what the combo boxes ask for (a size out of range is
    // written back as kept), and its apply. Reading first lets a caller
    // apply the page's other fields, which shows the text anew, in between.
    struct FontChoice {
        bool valid = false;  // false: nothing to apply
        std::string family;  // empty: the family stays
        int16_t style = -1;  // -1: the style stays
        Fixed size = -kFixedOne;  // below 0: the size stays
    };
    FontChoice ReadFontControls();
    void ApplyFontChoice(const FontChoice& choice);

    std::string GetShownFamilyName() const;
    // The shown family's position among the Font menu's entries, 0xFFFF when
    // it is not there.
    int32_t GetShownFamilyMenuIndex() const;
    int32_t GetShownStyle() const { return style_; }
    Fixed GetShownSize() const { return size_; }
    // Reads (store false) or stores the style mask of the family shown.
    uint32_t AccessStyleMask(bool store, uint32_t mask);
    bool IsBusy() const { return busy_; }
    // The size unit handler (unit 0 points, or 5 in the CJK editions), made
    // with the aide.
    UnitHandler* SizeUnits() const { return sizeUnits_.get(); }
    // The window whose combo boxes 100 to 102 the aide drives: its own when
    // it has control 102, else the character page of the text attributes
    // panel while that page is shown; 0 without either.
    plat::WindowId ControlsWindow() const;

private:
    void ShowFamily(plat::WindowId sheet);
    void ShowStyle(plat::WindowId sheet);
    void ShowSize(plat::WindowId sheet);
    void CheckFontMenu();

    uint32_t styleMask_ = 0;
    uint16_t familyIndex_ = 0xFFFF, previousFamilyIndex_ = 0xFFFF;
    int16_t style_ = -1, previousStyle_ = -1;
    std::string family_;
    Fixed size_ = 0;
    bool busy_ = false;
    OPtr<UnitHandler> sizeUnits_;
};

// The single aide, made on first request (-108 when memory runs out);
// PeekFontMgrAide answers null while there is none.
FontMgrAide* GetFontMgrAide();
FontMgrAide* PeekFontMgrAide();
// The program's manager (null before NewFontMgr).
FontMgr* CurrentFontMgr();

// Shows the attributes' font in the controls: their font reference (tag
// 5825) unless it is the one shown last and force is off; attributes without
// one show the document's default text attributes' font. A text style's
// components (5945, 5955, 5940) are shown as they stand.
void ShowTextAttributes(VDict* attributes, bool force);
// Where the selection decides what the controls show (text blocks selected
// whole, or a range of text edited), the values it gives: family (empty
// none), style (-1 none), size (0 none); false where the typing attributes
// decide. The text toolbar installs its reading of the selection.
using SelectedFontSource = bool (*)(DocMan* document, std::string* family, int32_t* style, Fixed* size);
void SetSelectedFontSource(SelectedFontSource source);
// Shows what the current document's selection or typing attributes give.
void ShowCurrentFont(DocMan* document, bool force);

// A new manager initialised as panel 154 (the program makes one at start-up);
// it installs the font controls of the fonts folder. -108 when memory runs
// out.
FontMgr* NewFontMgr();

}  // namespace iw
