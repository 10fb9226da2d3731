#pragma once
// The text attributes panel (panel 433, a tab of panel group 4): TxtAtPnl
// follows the current document ("Units", "DocMan", "TextAttrsCur",
// "StyleList") and TxtAtPnlAide (434) owns its sheet, template 32001, with
// a row of page buttons over five nested page sheets: character (30012,
// template 20214), paragraph (30013, 20215), spacing (30014, 20216),
// columns and rows (30026, 20230) and copyfit (30027, 20231).
//
// Every edit applies at once. The character, paragraph and spacing pages
// write into a tag set that ApplyTextAttr (Core/Command/TextAttrBuilders.h)
// asks the panel for (producer kind 22, MakeAttributes): the selected text
// of every selected text container as one undo step (item 67 of the
// command names), the text window's text while it is open, or the
// document's default text attributes ("TextAttrsCur") when no text is
// selected. The columns and copyfit pages write into a copy of the
// selected container through one AssocCmd (item 44); a locked container
// is left alone while "SuperLocked" is on. Apply errors are posted with
// their command's name; the panel then shows what the next "TextAttrsCur"
// brings.
//
// Number fields show 16.16 values without trailing zeros, percentages as
// value x 100, measures in the document's unit; entries out of range are
// clamped, never refused; an empty field or an indeterminate check box is
// never written (PageFields below).

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"

namespace iw {

class AssocCmd;
class Element;
class KUISheet;
class MList;
class TextFormatter;
class UnitHandler;
class VDict;
}  // namespace iw

namespace plat {
struct DrawItemStruct;
struct Rect;
struct Point;
class DC;
}  // namespace plat

namespace iw {

// The page ids (the ids of the page buttons and of the nested sheets).
inline constexpr int16_t kCharacterPage = 30012, kParagraphPage = 30013, kSpacingPage = 30014,
                         kColumnsPage = 30026, kCopyfitPage = 30027;
// The Japanese edition's typography page (template 20432), a sixth page
// there only.
inline constexpr int16_t kJapanesePage = 30020;
inline constexpr int32_t kJapaneseTemplate = 20432;
inline constexpr int32_t kTextPanelTemplate = 32001;
inline constexpr int32_t kCharacterTemplate = 20214, kParagraphTemplate = 20215, kSpacingTemplate = 20216,
                         kColumnsTemplate = 20230, kCopyfitTemplate = 20231;
// The attribute producer kind of the panel.
inline constexpr int32_t kTextPanelAttrKind = 22;
// Command names: items of list 20100.
inline constexpr int32_t kTextAttrUndoItem = 67, kBlockAttrUndoItem = 44;

// Controls of the pages.
namespace textpanel {
// Character page.
inline constexpr uint32_t kSize = 100, kStyle = 101, kFamily = 102, kLeadingMode = 115, kLeading = 116,
                          kBaselineShift = 117, kRangeKern = 119, kEffect = 122, kSelectionIcon = 124,
                          kRatios = 1232, kStylePopup = 3241;
inline constexpr uint32_t kAlignLeft = 30016, kAlignCentre = 30017, kAlignRight = 30018, kAlignJustify = 30019;
// Paragraph page.
inline constexpr uint32_t kHyphenate = 120, kHyphenDialog = 1245, kSpaceAbove = 215, kSpaceBelow = 216,
                          kFirstIndent = 217, kLeftIndent = 218, kRightIndent = 219, kHanging = 221,
                          kRule = 222;
// Spacing page.
inline constexpr uint32_t kScale = 118, kKeepLines = 220, kKeepTogether = 121;
inline constexpr uint32_t kWordMin = 316, kWordOpt = 318, kWordMax = 320;
inline constexpr uint32_t kLetterMin = 317, kLetterOpt = 319, kLetterMax = 321;
// Columns and rows page (and sheet 30026 of the text block page).
inline constexpr uint32_t kColumns = 901, kColumnHeight = 902, kColumnGutter = 903, kColumnRule = 904,
                          kRows = 905, kRowWidth = 906, kRowGutter = 907, kRowRule = 908;
inline constexpr uint32_t kColumnsFirst = 30028, kRowsFirst = 30029;
// Copyfit page (and sheet 30027); 804 is the text block page's border.
inline constexpr uint32_t kBorder = 804;
inline constexpr uint32_t kBalance = 920, kModifyLeading = 921, kLeadingMinLabel = 923, kLeadingMin = 924,
                          kLeadingMinUnit = 925, kSizeMin = 926, kSizeMax = 927, kScaleFound = 928,
                          kFirstLeadingMode = 929, kFirstLeading = 930;
// Japanese edition: the spacing page's line-breaking button, the
// typography page's choices and amounts; the paragraph page's hanging
// punctuation button (double-byte editions).
inline constexpr uint32_t kLineBreakButton = 326, kHalfChoice = 335, kHalfAmount = 333, kQuarterChoice = 336,
                          kQuarterAmount = 334, kHangingDialogButton = 1246;
// Line-breaking dialog 20183 (rules 330, justification 331, line-start
// brackets 332) and hanging punctuation dialog 20182 (characters 223).
inline constexpr int32_t kLineBreakDialog = 20183, kHangingDialog = 20182;
inline constexpr uint32_t kBreakRules = 330, kJustify = 331, kLineStart = 332, kHangingChars = 223;
inline constexpr int32_t kBreakRulesList = 20224, kJustifyList = 20225, kHalfList = 20226, kQuarterList = 20227;
// Hyphenation dialog 20180.
inline constexpr int32_t kHyphenationDialog = 20180;
inline constexpr uint32_t kNoHyphenate = 322, kSkipCaps = 323, kHyphenLines = 324, kHyphenLanguage = 325;
// Paragraph ratios dialog 20179 (fields 101 and 420).
inline constexpr int32_t kRatiosDialog = 20179;
// Paragraph rule dialog 20234.
inline constexpr int32_t kRuleDialog = 20234;
inline constexpr uint32_t kRuleWidth = 500, kRuleOption = 501;
// Double-byte editions: the character page's group mode popup 30098 (list
// 20228), the paragraph page's vertical-run toggle 30097, the spacing
// page's vertical scale 125 and character spacing 327-329 with their labels.
inline constexpr uint32_t kGroupMode = 30098, kVerticalRunToggle = 30097, kVerticalScale = 125,
                          kCharSpaceMin = 327, kCharSpaceOpt = 328, kCharSpaceMax = 329;
inline constexpr uint32_t kGroupModeLabel = 306, kVerticalScaleLabel = 309, kCharSpaceLabel = 310;
inline constexpr int32_t kGroupModeList = 20228;
// String lists.
inline constexpr int32_t kColumnRuleList = 20214, kRowRuleList = 20215, kEffectList = 20216,
                         kLeadingModeList = 20220, kFirstLeadingList = 20229, kRuleList = 20233,
                         kRuleOptionList = 20234, kSizeList = 24400, kStyleList = 24401;
}  // namespace textpanel

// ---- Field conversions shared by the pages and the text block page.
namespace pagefields {
// A percent (16.16 percent points) clamped to [lowPct, highPct] and
// divided by 100 (50 -> 0.5).
Fixed PercentToFraction(Fixed percent, Fixed lowPct, Fixed highPct);
// The fraction x 100 (0.5 -> 50).
Fixed FractionToPercent(Fixed fraction);
// Letter and character spacing: the field shows (value - 1.0) x 100 and
// stores 1.0 plus the fraction.
Fixed SpacingToPercent(Fixed value);
Fixed PercentToSpacing(Fixed percent, Fixed lowPct, Fixed highPct);
// A first-line leading entry for mode (0 points -1000..1000, 3 percent
// 0..1000 stored / 100, others points 0..1000) on the columns pages; the
// text block page's mode 2 is a percent 0..10000.
Fixed FirstLeadingFromField(Fixed entry, int32_t mode, bool inspector);
// Leading of the character page by mode (0: -1000..1000 points, 1:
// 0..1000, 2: percent 0..1000 stored / 100).
Fixed LeadingFromField(Fixed entry, int32_t mode);
// Combo item and first-line leading mode: mode 3 shows as item 2.
int32_t FirstLeadingItem(int32_t mode);
int32_t FirstLeadingMode(int32_t item);
// Alignment button and value: 0 left, 1 right, 2 centre, 3 justified.
int32_t AlignmentButton(int32_t value);
int32_t AlignmentValue(int32_t button, int32_t kept);
// The font style the family's mask allows for a requested style (0 plain,
// 1 bold, 2 italic, 3 bold italic): the first allowed entry of the
// request's fallback row; the request itself when none is.
int32_t FallbackStyle(int32_t style, uint32_t mask);
// The style mask of a family (bit i for style i); 0 when unknown.
uint32_t FamilyStyleMask(const std::string& family);
// The parsed field (locale separator accepted), false for an empty or
// unreadable one.
bool ReadNumber(plat::WindowId w, uint32_t id, Fixed* out);
bool ReadInteger(plat::WindowId w, uint32_t id, int32_t* out);
// A 16.16 value with at most decimals, trailing zeros removed, the
// locale's separator; empty when absent.
void ShowNumber(plat::WindowId w, uint32_t id, Fixed value, int32_t decimals);
// A measure in the unit handler's unit with its letters (axis 0 a
// horizontal and 1 a vertical position from the ruler origin, 2 a
// distance). A field left as it was shown reads back the shown value.
void ShowMeasure(plat::WindowId w, uint32_t id, Fixed value, UnitHandler* units, int32_t axis = 2);
bool ReadMeasure(plat::WindowId w, uint32_t id, UnitHandler* units, Fixed* out, int32_t axis = 2);
// Three-state boxes: indeterminate for an absent tag; a click moves
// unchecked to checked and the others to unchecked.
void ShowTriState(plat::WindowId w, uint32_t id, bool present, bool value);
void CycleTriState(plat::WindowId w, uint32_t id);
// -1 indeterminate, else 0 or 1.
int32_t ReadTriState(plat::WindowId w, uint32_t id);
// Combos whose item data are the codes.
void SelectByData(plat::WindowId w, uint32_t id, intptr_t data);
intptr_t SelectedData(plat::WindowId w, uint32_t id, intptr_t none);
}  // namespace pagefields

// ---- Block pages: the columns and copyfit controls over a container.
namespace blockpages {
// Fills the columns and rows controls from the container (vertical text
// swaps the roles of rows and columns); text inside a path disables the
// column height and row width.
void FillColumns(plat::WindowId w, TextFormatter* container, UnitHandler* units, int32_t orderButton);
// Writes them into the container copy; the order button's choice into
// "ColumnMajor".
void StoreColumns(plat::WindowId w, TextFormatter* copy, UnitHandler* units, int32_t orderButton);
void FillCopyfit(plat::WindowId w, TextFormatter* container);
// inspector: the text block page's limits of the first-line leading.
void StoreCopyfit(plat::WindowId w, TextFormatter* copy, bool inspector);
// Enables the leading minimum's controls by "ModifyLeading".
void EnableLeadingMinimum(plat::WindowId w, bool on);
// The order button a container's flow shows (30028 columns first, 30029
// rows first).
int32_t OrderButtonOf(TextFormatter* container);
// The selected element when it is a text container, else null.
TextFormatter* AsContainer(Object* element);
}  // namespace blockpages

class TxtAtPnlAide;
class MName;

class TxtAtPnl : public DocPanel {
    IW_OBJECT_CLASS(TxtAtPnl, classid::kTxtAtPnl)
public:
    TxtAtPnl() = default;
    // Installs the panel's attribute producer (kind 22).
    Object* Init(int32_t classId) override;
    // The board-key reactions: "TextAttrsCur" shows the attributes and
    // their style, "DocMan" enables the aide, "Units" formats the fields
    // in the document's unit, "StyleList" refills the style popup.
    void Notify(Object* key, Object* value) override;
    // Subscribes to "Units", "DocMan", "TextAttrsCur" and "StyleList".
    void AttachDocument() override;
    int32_t GetAideClassId() override { return classid::kTxtAtPnlAide; }
    // -108 when memory runs out; an initialisation error frees the aide.
    Object* CreateAide() override;
    // Brings the panel's tab forward and shows a page when the id is one.
    void SwitchTo(int32_t id) override;

    // A new tag set of the current page's values (for kind 22); the
    // composer's scale taken out when one is given.
    VDict* MakeAttributes(TextFormatter* composer);
    // The single apply of every page: block pages on the selected
    // container, the others through ApplyTextAttr. Errors are posted.
    void ApplyChanges();
    // The character page's family, style and size as one font change,
    // through the font manager (`FontMgrAide::ApplyFontControls`); nothing
    // off the character page.
    void ApplyFontChoice();
    // Enter: the page's attributes, then the font choice read before them.
    void CommitPage();
    void ApplyBlockAttributes();
    // The document's "HangingPunctuation" object (made and stored on
    // first use); a new unshared one without a document.
    Object* GetHangingPunctuation();
    TxtAtPnlAide* Aide();
};

class TxtAtPnlAide : public DialogAide {
    IW_OBJECT_CLASS(TxtAtPnlAide, classid::kTxtAtPnlAide)
public:
    TxtAtPnlAide() = default;
    ~TxtAtPnlAide() override;
    // Loads template 32001 into the tabbed panel of the aide's group,
    // nests the five pages and shows the page shown last.
    VeltoAide* InitAide(int32_t classId) override;
    // The controls of the frame and the pages; the window stays enabled.
    void Enable(bool flag) override;

    void ShowAttributes(VDict* attributes);
    // Shows the page; refills it when attributes are shown.
    void SelectPage(int16_t pageId);
    void FillPage();
    // The current page's values into the target set (text pages only),
    // then the target becomes the shown attributes.
    void CollectAttributes(VDict* target);
    void CollectBlockAttributes(TextFormatter* copy);
    bool IsBlockPage();
    // The style popup: the text styles of the list, the style shown with a
    // leading "+" when the text overrides it.
    void FillStylePopup(MList* list, Object* style, bool overridden);
    void ShowStyle(Object* style, bool overridden);

    int16_t CurrentPage() const { return page_; }
    VDict* ShownAttributes() const { return shown_; }
    plat::WindowId FrameWindow() const;
    plat::WindowId PageWindow() const;
    TxtAtPnl* Panel() const;
    // The page procedure (each page's messages).
    intptr_t PageEvent(int16_t pageId, plat::Event& e);
    intptr_t FrameEvent(plat::Event& e);

    // The paragraph page's dialogs (also reached by their buttons).
    bool RunHyphenationDialog();
    bool RunRuleDialog();
    // The paragraph ratios dialog (20179): tags 5724 and 5700 of the shown
    // attributes as percentages 0 to 100; true on OK.
    bool RunRatiosDialog();
    // Japanese edition: the line-breaking dialog (20183) on the shown
    // attributes (5915, 5923, 5987); true on OK. The aide's three values
    // are read again from the shown attributes afterwards.
    bool RunLineBreakDialog();
    // Double-byte editions: the hanging punctuation dialog (20182) on the
    // shown attributes' 5625 object: its first 20 characters as 8-bit text
    // of the system character set; OK puts the edited text back in their
    // place. True on OK.
    bool RunHangingDialog();
    // The aide's line-breaking values (5923, 5915, 5987; -1 unset) and
    // hanging punctuation object (double-byte editions).
    const int32_t* LineBreakValues() const { return lineBreak_; }
    Object* HangingObject() const { return hanging_; }

private:
    void FillCharacter(plat::WindowId w);
    void FillParagraph(plat::WindowId w);
    void FillSpacing(plat::WindowId w);
    void CollectCharacter(plat::WindowId w, VDict* target);
    void CollectParagraph(plat::WindowId w, VDict* target);
    void CollectSpacing(plat::WindowId w, VDict* target);
    void FillJapanese(plat::WindowId w);
    void CollectJapanese(plat::WindowId w, VDict* target);
    void ReadLineBreakValues(int32_t absent);
    intptr_t SpacingCommand(plat::WindowId w, uint32_t id, uint32_t note);
    intptr_t CharacterCommand(plat::WindowId w, uint32_t id, uint32_t note);
    intptr_t ParagraphCommand(plat::WindowId w, uint32_t id, uint32_t note);
    intptr_t BlockCommand(plat::WindowId w, uint32_t id, uint32_t note);
    void ChooseEffect(plat::WindowId w, int32_t code);
    void ShowEffect(plat::WindowId w);
    void PaintButtons(plat::WindowId w, const uint32_t* ids, size_t count, uint32_t pressed);
    KUISheet* LoadPage(int32_t templateId, int16_t pageId);

    Object* effect_ = nullptr;  // retained: the current effect, or MultiValued
    VDict* shown_ = nullptr;    // retained
    Object* inline_ = nullptr;  // retained: the one selected inline object, or MultiValued
    Object* hanging_ = nullptr;  // retained: double-byte editions' hanging punctuation object
    int32_t lineBreak_[3] = {-1, -1, -1};  // 5923, 5915, 5987
    int16_t page_ = -1;
    int32_t alignButton_ = -1;
    int32_t columnOrder_ = 30029;
    int32_t ruleOption_ = -1;
    Fixed ruleWidth_ = 0;
    bool copyfitEdited_ = false;
    bool filling_ = false;
    // What the character page showed of the font, to see whether the
    // combos changed.
    std::string shownFamily_;
    int32_t shownStyle_ = -1;
    Fixed shownSize_ = 0;
};

// The text styles of the list, skipping other entries (live only).
// The style whose name equals tag 801 of the attributes, or null; with
// the overridden flag whether the attributes differ from its text
// attributes.
Object* FindTextStyle(MList* list, VDict* attributes, bool* overridden);
// Applies the index-th text style of the current document to the
// selection (item 64); an index past the last does nothing; errors are
// swallowed.
void ApplyStyleByIndex(TxtAtPnl* panel, int32_t index);

// The id of the enabled well of the two (a zero id stands for none) whose
// window holds the screen point strictly inside, else 0.
uint32_t WellAtPoint(plat::WindowId dialog, plat::Point screen, uint32_t a, uint32_t b);

// The program's frame window, over which the panel's dialogs open (0
// without one).
plat::WindowId FrameOfProgram();

// The editor of an effect of the code (3 highlight, 4 inline, 6
// strikethrough, 7 underline, 8 zoom; dialogs 20267, 20232, 20233) on a
// clone of the effect: 1 (OK) with the edited clone in edited, 2 (Cancel
// or another code) with the effect itself.
// The owner aide's units format the dash editor that Ctrl with a dash
// choice opens from the line effect editor.
int32_t EditTextEffect(int32_t code, Object* effect, UnitHandler* units, OPtr<Object>* edited,
                       DialogAide* owner = nullptr);

// The current document's dash patterns (its "DashPatterns"), null without
// a document.
MList* GetCurrentDashPatterns();
// The line effect editor's dash list: a solid item (no pattern) followed
// by the document's patterns in list order, each item's data its pattern;
// the current pattern's item is selected, the solid one when it has none.
void FillDashCombo(plat::WindowId dialog, uint32_t id, Object* current);
// One item of that list on its background (the highlight when selected),
// its sample in the matching text colour; nothing for item -1.
void DrawDashItem(const plat::DrawItemStruct& item);
// A pattern's sample: a one-pixel line in the colour at mid-height from 8
// pixels inside each side, the lengths in whole pixels alternately drawn
// and skipped, each pass starting with a dash, a length of 0 ending a
// pass; a first length of 0 draws a solid line. Without a pattern the
// solid item's text.
void DrawDashSample(Object* pattern, const plat::Rect& rect, plat::DC& dc, plat::Color colour);
// The dash editor (dialog 20528) for the effect's pattern (6849), in the
// owner aide's units: OK makes the lengths before the first 0 the pattern,
// the shared equal one, added to the document's list when new (one undo
// step), and stores it in the effect: 1. Cancel, a missing owner or an
// effect without a pattern: 2, the effect unchanged.
int32_t EditDashPattern(DialogAide* owner, Object* effect, plat::WindowId ownerWindow);

// Ctrl-click on the line effect editor's colour well: the colour goes to
// the colour mixer's aide (the mixer opened with it when it is not open)
// and is shown in the tints panel.
void SendColorToMixer(Object* color);
// Text > Style's Plain (330), Bold (316), Italic (317) and Bold Italic
// (318) enabled by bits 0 to 3 of a family's style mask; a mask of 0 (no
// family shown, or one the font manager does not know) enables all four.
void UpdateStyleMenu(uint32_t mask);

// The effect kind codes of the effect popup: -1 mixed, 2 none, 3 to 8 by
// the effect's name, -2 another name.
int32_t GetEffectKind(Object* effect);
// The effect name of a code (3 to 8), null otherwise.
const char* GetEffectName(int32_t code);

// The help topic of a page (141 character ... 145 copyfit), the panel's
// own 140 for any other id.
int32_t TextPageHelpTopic(int32_t pageId);

// The program's one text attributes aide (null while there is none), and
// the page shown last (the character page the first time).
TxtAtPnlAide* CurrentTextAttrAide();
int16_t LastTextPage();
void ResetTextPanelStateForTesting();
// Forgets the hyphenation dialog's results (a new aide starts without).
void ClearHyphenationDialogResults();

// A new panel initialised as 433; -108 when memory runs out.
TxtAtPnl* NewTxtAtPnl();

// The hanging punctuation dialog (20182) on the set's 5625 object: its
// first 20 characters as 8-bit text of the system character set; OK puts
// the edited text back in their place. True on OK.
bool RunHangingPunctuationDialog(VDict* attributes);

}  // namespace iw
