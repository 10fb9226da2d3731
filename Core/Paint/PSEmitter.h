#pragma once
// PSEmitter: the object handed to every element, fill and stroke while a
// print job or an export writes PostScript. It owns the output and the job's
// settings word, and keeps a stack of cached graphics states so that a
// writer asks for a state value (colour, line width, dash, matrix, save
// level) with one call, SetState, and PostScript is written only when the
// value differs from what the printer already has.
//
// All PostScript text of a state change comes from numbered templates: the
// "Post" resources of the language module (template n is resource
// 1000 + n), whose caret escapes "^" + one character are replaced by the
// values of the call. A missing template raises -108.
//
// Everything is written to the emitter's stream (GetStream/SetStream). An
// emitter made without a stream writes to a memory stream of its own, whose
// text GetOutput answers (the export writers and the tests read it there).
// The job's fonts and their selection (PSEmitterFonts.cpp), the pseudo
// fonts of double-byte text (PSEmitterPseudoFonts.cpp) and the halftone
// screens (PSEmitterScreens.cpp) are told beside the operations below.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;
class MList;
class Color6;
class MName;
class PSEmitter;

// Settings word bits read by the element writers.
// Printing (not EPS): fonts are selected by their prolog index (template 52).
inline constexpr int32_t kPSPrinting = 0x1;
// Each font is downloaded where it is first used; a font change reclaims.
inline constexpr int32_t kPSDownloadWhereUsed = 0x2;
// Illustrator mode: separate fill and stroke colours and overprints.
inline constexpr int32_t kPSIllustrator = 0x80;
// The page is printed rotated: screen angles are turned by 90 degrees.
inline constexpr int32_t kPSRotatedPage = 0x200;
// A tile procedure's contents are being written: a VM reclaim closes and
// reopens the tile's wrapper (templates 221 and 220).
inline constexpr int32_t kPSTileContents = 0x800;
// Six-colour output: colour operands also carry the six ink values.
inline constexpr int32_t kPSSixInks = 0x100000;
inline constexpr int32_t kPSOverprintTemplates = 0x400;
inline constexpr int32_t kPSEps = 0x4000;          // EPS output; "note" comments are written
inline constexpr int32_t kPSNoteComments = 0x4000;
inline constexpr int32_t kPSPollAbort = 0x8000;
// The output mode is PostScript level 2 or 3 (print setting tag 15274; off
// for "Level 1 output"), and level 2 output with compression (tag 15538,
// or 15210).
inline constexpr int32_t kPSLevel2Output = 0x4;
inline constexpr int32_t kPSCompressedOutput = 0x100;
inline constexpr int32_t kPSNoBands = 0x40;
// The printer prints colour (its description says so, it has none, or
// the output is EPS); clear, placed images print in grey.
inline constexpr int32_t kPSColorDevice = 0x1000;
inline constexpr int32_t kPSIgnoreHalftones = 0x80000;
// Mirrored output (bit 16): one-bit patterns are written with the bit order
// of each byte reversed.
inline constexpr int32_t kPSMirrored = 0x10000;
// CMYK through the output colour management (bit 21): colour operands of
// the templates take the device values.
inline constexpr int32_t kPSOutputCmyk = 0x200000;
// Placed raster image data goes through the quoting filter.
inline constexpr int32_t kPSQuoteImageData = 0x800000;
// Placed images' data is written as binary bytes (print setting tag
// 15498); clear, as hexadecimal text, which any channel carries.
inline constexpr int32_t kPSBinaryImageData = 0x2000;

// The template of the outline operators ("m", "L", "C") and the fill rule
// procedures that figures write with; figures ask for it in their pre-pass.
inline constexpr uint16_t kPSOutlineProcSet = 230;

// SetState kinds.
enum PSStateKind : int32_t {
    kPSGsave = 0,
    kPSGrestore = 1,
    kPSColor = 2,
    kPSOverprint = 3,
    kPSDash = 4,
    kPSMiterLimit = 5,
    kPSLineWidth = 6,
    kPSLineJoin = 7,
    kPSLineCap = 8,
    kPSReclaimStep = 9,
    kPSReclaimNow = 10,
    kPSReclaimSoon = 11,
    kPSFlatness = 12,
    kPSSave = 13,
    kPSRestore = 14,
    kPSConcat = 15,
    kPSEvenOdd = 16,
    kPSNonZero = 17,
    kPSDefaults = 18,
    kPSHalftone = 20,
    kPSEndHalftone = 21,
    kPSFillColorAI = 22,
    kPSStrokeColorAI = 23,
    kPSFillOverprintAI = 24,
    kPSStrokeOverprintAI = 25,
    kPSInverseConcat = 26,
    kPSOpenUntil = 27,
    kPSCloseUntil = 28,
};

// The replacement of a template escape: the character after "^" gives the
// text to put in its place.
using PSEscapes = std::function<std::string(char)>;

// Where the "Post" templates come from: the text of template number, or
// false when the module has none. The default reads the language module
// "lang/English" of the resources.
using PostTemplateSource = bool (*)(int32_t number, std::string* text);
void SetPostTemplateSource(PostTemplateSource source);
// The template a level-1 job writes in place of the level-2 one (the
// number itself when both levels share it): tiles, text and gradient
// procedures. PSEmitter::WriteTemplate applies it to level-1 jobs.
int32_t LevelOneTemplate(int32_t number);
// Copies template number into out with its escapes replaced; -108 when the
// template is missing.
void RunPostResource(std::string& out, int32_t number, const PSEscapes& escapes = {});
// The text of template number, cut to size - 1 characters (a caller's
// buffer of size bytes with its terminator); true when the whole text
// fitted. -108 when the template is missing.
bool LoadPostResource(int32_t number, std::string* text, size_t size);
// Hands each record of template number to record, in order: the records
// are the template's lines, without their ends (a line feed, a carriage
// return or both); a last line without an end is a record too. -108 when
// the template is missing.
void RunPostResourceRecords(int32_t number, const std::function<void(std::string_view record)>& record);

// Numbers in PostScript: "%1.6f" with trailing zeros and a trailing point
// removed, always with ".".
std::string PSNumber(double value);
// The colour space a spot ink's tint paints in: its own colorant as a
// Separation space whose alternate is the ink's process equivalent (the
// form of template 305). False for colours that print as process inks.
bool SpotInkColorSpace(Object* color, std::string* space);
std::string PSFixed(Fixed value);
// "[a b c d tx ty]".
std::string PSMatrix(const FixedMatrix& matrix);
// The colour operand that templates take as one array: "[c m y k]",
// "[r g b -1]" or, for a spot ink, "[tint index]" (null: black); with
// kPSOutputCmyk in flags CMYK goes through the output colour management.
std::string PSColorOperand(Object* color, int32_t flags);

// The memory stream of an emitter made without a stream: every write is
// appended to its text.
class PSMemoryStream : public MStream {
public:
    bool IsOpen() override { return true; }
    int32_t GetSize() override { return static_cast<int32_t>(text.size()); }
    int32_t GetPosition() override { return static_cast<int32_t>(text.size()); }
    void Write(int32_t* count, const void* buffer) override;
    std::string text;
};

// The services of the font layer that the job's fonts need of a font
// reference (the font layer lies above this one and installs them at
// start-up; PSEmitterFonts.cpp). Plain font names (MName) need none.
struct PSFontServices {
    // Whether two font references are the same font.
    bool (*sameFont)(Object* a, Object* b) = nullptr;
    // The family name of a reference ("Symbol" matches the plain name).
    std::string (*familyName)(Object* font) = nullptr;
    // The PostScript name of a reference.
    std::string (*postScriptName)(Object* font) = nullptr;
    // Whether a reference is a double-byte font.
    bool (*isDoubleByte)(Object* font) = nullptr;
    // Defines a reference in the prolog under its index; bit 5 of the
    // emitter's settings word is handed on.
    void (*defineFont)(PSEmitter* emitter, Object* font, int32_t index, bool bit5) = nullptr;
    // Downloads a reference's program where it is first used (flags: bits
    // 0 and 1 of the settings word), then defines and selects it.
    void (*downloadAndSelect)(PSEmitter* emitter, Object* font, int32_t index, int32_t flags) = nullptr;
    // Defines a font known only by its name under its index (templates 53
    // and 249); without it the emitter writes the two templates itself.
    void (*defineNamedFont)(PSEmitter* emitter, Object* name, int32_t index) = nullptr;
    // The vertical variant of a double-byte reference: a new reference
    // (count 0) of the same style and size whose family name is the
    // family's with "@" in front; null when it cannot be made.
    Object* (*verticalVariant)(Object* font) = nullptr;
};
void SetPSFontServices(const PSFontServices& services);
const PSFontServices& GetPSFontServices();

// The colour of a block that the defaults (kind 18) write when they are
// given none: its black. The document model installs the access.
using PSBlockBlackAccess = Color6* (*)(Object* block);
void SetPSBlockBlackAccess(PSBlockBlackAccess access);

class PSEmitter : public Object {
    IW_OBJECT_CLASS(PSEmitter, classid::kPSEmitter)
public:
    PSEmitter();
    ~PSEmitter() override;

    // A new emitter writing to stream (retained; null: a memory stream of
    // its own) for the document block (retained, may be null): page bounds
    // (default -32000 .. 32000 points), resolution in dots per inch,
    // default flatness and settings word.
    static PSEmitter* Create(MStream* stream, Object* block, const FixedRect* bounds, int16_t resolution,
                             int16_t flatness, int32_t flags);
    // The same writing to a memory stream, without a block.
    static PSEmitter* Create(const FixedRect* bounds, int16_t resolution, int16_t flatness, int32_t flags);

    // --- Output
    void Write(std::string_view text);
    void WriteTemplate(int32_t number, const PSEscapes& escapes = {});
    // A spot tint as a colour operand of the custom procedures: "[{...}]",
    // a one-element array holding the procedure that sets the ink as
    // a fill's colour is written, so that the procedure paints on the ink's plate.
    // Empty for any colour WriteColor does not write as a spot tint.
    std::string SpotColorProc(Object* color) const;
    MStream* GetStream() const { return stream_.get(); }
    // Retains the new stream and releases the old one; null puts back a
    // fresh memory stream. Setting the emitter's own memory stream again
    // (after a filter stood in front of it) makes it the output once more.
    void SetStream(MStream* stream);
    // The text written to the emitter's memory stream (empty while another
    // stream is the output).
    const std::string& GetOutput() const;
    void ClearOutput();

    // --- Settings
    int32_t GetFlags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    int16_t GetFlatness() const { return flatness_; }
    // The word with its low 16 bits replaced by the default flatness.
    int32_t GetFlatness(int32_t word) const {
        return static_cast<int32_t>((static_cast<uint32_t>(word) & 0xFFFF0000u) | static_cast<uint16_t>(flatness_));
    }
    void SetFlatness(int16_t flatness) { flatness_ = flatness; }
    int16_t GetResolution() const { return resolution_; }
    void SetResolution(int16_t resolution) { resolution_ = resolution; }
    // The PostScript language level the printer's description states (0
    // when there is none or it says nothing).
    int16_t GetLanguageLevel() const { return languageLevel_; }
    void SetLanguageLevel(int16_t level) { languageLevel_ = level; }
    // True when the job is written with level-1 operators only: its output
    // mode does not ask for level 2 ("Level 1 output") or the printer's
    // description says it is a level-1 device.
    bool IsLevelOneJob() const { return !(flags_ & kPSLevel2Output) || languageLevel_ == 1; }
    void SetCaching(bool on) { caching_ = on; }
    Object* GetBlock() const { return block_.get(); }
    void GetBounds(FixedRect* out) const { *out = pageBounds_; }
    // The printer description's spot functions: a dictionary from a spot
    // function's name (MName) to its PostScript (MString); may be null.
    void SetScreenProcs(Object* dictionary);
    Object* GetScreenProcs() const { return screenProcs_.get(); }
    // The plate being written: its ink kind (1 black, 2 cyan, 3 magenta, 4
    // yellow, 6 orange, 7 green; 0 composite or a spot plate) and the
    // index of its component.
    void SetPlate(int16_t ink, int16_t index) {
        plateInk_ = ink;
        plateIndex_ = index;
    }
    int16_t GetPlate(int16_t* index = nullptr) const {
        if (index)
            *index = plateIndex_;
        return plateInk_;
    }
    // The process plates the noted colours need: 1 cyan, 2 magenta, 4
    // yellow, 8 black, 16 the two further inks of six-colour output.
    uint8_t GetPlatesUsed() const { return platesUsed_; }
    // The tile being printed: its rectangle becomes the page bounds and the
    // top state's clip bounds.
    void SetPageBounds(const FixedRect& tile);
    // Set by the print loop for print-area jobs from their selection-only
    // setting.
    void SetSelectionArea(bool on) { selectionArea_ = on ? 1 : 0; }
    bool GetSelectionArea() const { return selectionArea_ != 0; }
    int16_t GetReclaimCountdown() const { return reclaimCountdown_; }
    // The writers' current matrix (user space of the page).
    FixedMatrix GetMatrix() const { return kIdentityMatrix; }

    // --- Clip bounds kept beside the PostScript clip
    void GetClip(FixedRect* out) const;
    // Null puts back the page bounds.
    void SetClip(const FixedRect* rect);
    void ClipTo(const FixedRect* rect);
    // Cuts box to the clip bounds; true when anything remains.
    bool ClipIntersects(FixedRect* box) const;
    bool AcceptsBox(const FixedRect& box) const;
    void GetRect(FixedRect* out) const { GetClip(out); }
    void SetRect(const FixedRect* rect) { SetClip(rect); }

    // --- Counting
    void CountElement() { ++elementsCounted_; }
    // Counts a written element; with kPSPollAbort an abort raises 0.
    void ElementWritten();
    int32_t ElementsWritten() const { return elementsWritten_; }
    int32_t ElementsCounted() const { return elementsCounted_; }

    // --- Prolog collection
    // Template numbers whose texts the prolog must carry, each once, in the
    // order first asked for.
    void NeedResource(uint16_t number);
    // A tile procedure's index in the list of those the prolog defines,
    // appended when new (the tiled fills, AddTileFill below).
    int32_t AddTileProc(Object* tileProc) { return AddTileFill(tileProc); }
    // The writer of a tile procedure's definition (the tiled fill's
    // RenderTile, installed by the document model as it is loaded).
    using TileProcWriter = void (*)(Object* tileProc, PSEmitter* emitter);
    static void SetTileProcWriter(TileProcWriter writer);
    // The pre-pass name of NeedResource.
    void FindResourceKey(uint16_t number) { NeedResource(number); }
    const std::vector<uint16_t>& GetResourceKeys() const { return resourceKeys_; }
    // Writes the collected templates (without escapes), then, when tiled
    // fills were registered, template 218 with their number and each
    // one's definition; the definitions are then kept from the reclaims
    // (KeepDefinitions).
    void WriteResources();

    // --- Definitions that outlive the VM reclaims
    // A reclaim restores the innermost save level and opens it again, which
    // would also erase every procedure defined inside that level. After
    // writing definitions, KeepDefinitions opens a save level of its own, so
    // that reclaims restore to just after them. That level is closed
    // (template 13) when the level around it closes (kinds 1, 14 and 28) or
    // by CloseKeptDefinitions; with figureProcs, the figure procedures
    // defined in it are forgotten then.
    void KeepDefinitions(bool figureProcs = false);
    // Closes the keeping levels on top of the stack.
    void CloseKeptDefinitions();

    // --- Graphics state
    void SetState(int32_t kind, const void* value = nullptr);
    int32_t Depth() const { return static_cast<int32_t>(states_.size()); }
    // Marks the cached colour and overprint stale.
    void InvalidateState();
    // Notes a colour's inks for separations in the pre-pass: spot inks (spot
    // kinds 0 and 5) by their base colour, plates 1 to 4 as the black, cyan,
    // magenta and yellow plates, process colours on all four plates and
    // the RGB and six-ink flags by their models. Null changes nothing.
    void RegisterInk(Object* color);
    // The pre-pass's name for RegisterInk; answers the plates used.
    uint8_t NoteColor(Object* color) {
        RegisterInk(color);
        return platesUsed_;
    }
    // The spot inks noted, entries naming the same ink as an earlier one
    // removed.
    MList* GetSpotColors();
    // Every colour noted (each once).
    MList* GetColors() const { return colors_; }
    // The spot inks noted, in order of first use.
    MList* GetSpotInks() const { return spotInks_; }
    // The plates in use: bit 0 black, 1 cyan, 2 magenta, 3 yellow.
    uint16_t GetPlates() const { return plates_; }
    bool UsesRgbColors() const { return usesRgb_; }
    bool UsesSixInkColors() const { return usesSixInks_; }
    // Whether a six-ink plate is being written; plate receives it (0..5:
    // cyan, magenta, yellow, black, orange, green).
    bool GetPageDims(int16_t* plate) const {
        if (plate)
            *plate = sixInkPlate_;
        return sixInkPlate_ >= 0;
    }
    // The six-ink plate being written (-1: none).
    void SetSixInkPlate(int16_t plate) { sixInkPlate_ = plate; }

    // --- Tiled fills: each registered once in the pre-pass; its tile is
    // defined before the pages as a pattern named by its index here, so
    // that the output does not depend on where objects lie in memory.
    // AddTileFill answers the fill's index (a new one when it is new).
    int32_t AddTileFill(Object* fill);
    // The fill's index, or -1 when it was not registered.
    int32_t FindTileFill(const Object* fill) const;
    int32_t TileFillCount() const { return static_cast<int32_t>(tileFills_.size()); }
    Object* TileFillAt(int32_t index) const;

    // --- The job's fonts (PSEmitterFonts.cpp): font references (KVXFont)
    // and plain names (MName). A font's index is its position in the list
    // (0 when absent); the prolog defines each font under its index.
    // AddFont answers the entry that SameFont matches, appending the font
    // when there is none.
    Object* AddFont(Object* font);
    // Two references through the font layer; the name "Symbol" matches a
    // reference of the family "Symbol"; anything else by identity.
    static bool SameFont(Object* a, Object* b);
    int32_t FontIndex(Object* font) const;
    MList* GetFonts() const { return fonts_; }
    // The prolog's font definitions (with kPSDownloadWhereUsed only the
    // name "Symbol"; the others are downloaded where they are used).
    void DownloadFonts();
    // Selects the font of the text that follows (null: "Symbol") unless it
    // is the current one: template 52 (printing, a font of the list) or 53,
    // or with kPSDownloadWhereUsed a reclaim and the font's download.
    void SetFont(Object* font);
    Object* GetFont() const;
    // Template 54: the current font scaled by the matrix; unless the matrix
    // holds real values, a scale below 0.01 is written as 0.01.
    void WriteFontMatrix(const FixedMatrix& matrix);
    // The font's PostScript name as the templates write it.
    static std::string FontPostScriptName(Object* font);
    // Templates 53 and 249: the font of that name defined under index (the
    // prolog's definition of a plain name, and of a font reference once
    // the font layer has sent its program).
    void DefineFontByName(std::string_view postScriptName, int32_t index);

    // --- Text by name: the current font, named by its PostScript name, and
    // the font matrix. SetFontMatrix selects the font by name (SetFont) and
    // scales it (WriteFontMatrix, the matrix's linear part) when the name
    // or the matrix differs from the last selection; restoring a graphics
    // state forgets it. Characters that would end a PostScript name become
    // '-'.
    // font: the reference the name belongs to, selected as that entry of
    // the job's fonts (null: the name alone).
    void SetCurrentFont(std::string_view postScriptName, Object* font = nullptr);
    const std::string& GetCurrentFont() const { return fontName_; }
    void SetFontMatrix(const FixedMatrix& matrix);
    const FixedMatrix& GetFontMatrix() const { return fontMatrix_; }
    // The PostScript names of the fonts the job's text uses, each once, in
    // the order first noted (the pre-pass); each joins the font list too,
    // as the font reference given (whose program the prolog then sends) or
    // as the name.
    void NoteFontName(std::string_view postScriptName, Object* font = nullptr);
    const std::vector<std::string>& GetFontNames() const { return fontNames_; }
    // How many times a font was selected (the writers' chunks share one
    // selection while font and matrix stay).
    int32_t FontSelections() const { return fontSelections_; }

    // --- Double-byte text through pseudo fonts (the CJK print mode, print
    // option 15650). The pre-pass collects the characters the text of
    // double-byte fonts uses, keyed by (source font, character) and kept in
    // key order; entry k is code 42 + k mod 85 of the pseudo font k / 85,
    // named "SC_Pseudo_Font_" and its number. The line writers then show
    // each such character as its code in its pseudo font. Source fonts are
    // told apart by their PostScript names (the vertical variant by its '@'
    // name); the first font object noted for a name is kept to draw the
    // glyphs.
    static constexpr int32_t kPseudoGlyphsPerFont = 85;
    static constexpr uint8_t kPseudoFirstCode = 42;
    // The switch the job sets from its print option; off by default.
    void SetPseudoFontMode(bool on) { pseudoMode_ = on; }
    bool PseudoFontMode() const { return pseudoMode_; }
    // Adds every character not in the table yet at its sorted place, with
    // value; the font becomes a source the first time.
    void AddPseudoChars(Object* font, std::string_view fontName, const char16_t* chars, int32_t count,
                        int16_t value = 0);
    int32_t PseudoCharCount() const { return static_cast<int32_t>(pseudoChars_.size()); }
    // Notes the names of the pseudo fonts the table fills, (count + 84) / 85
    // of them, and adds them to the font list; nothing without characters.
    void RegisterPseudoFonts();
    // The font a character of a source font shows in: its pseudo font's
    // name, or fontName itself when the character was not collected.
    std::string PseudoFontFor(std::string_view fontName, char16_t c) const;
    // The codes of characters of a source font in their pseudo fonts ('.'
    // for one not collected); false (out untouched) without a table or
    // when the font is no source.
    bool MapToPseudo(std::string* out, const char16_t* chars, int32_t count, std::string_view fontName) const;
    // Code index (0..84) of pseudo font number: its source font, its code
    // and the character; false outside the table.
    bool GetPseudoGlyph(int32_t number, int32_t index, Object** sourceFont, uint8_t* pseudoCode,
                        char16_t* character) const;
    // The name of the source font of that glyph (the vertical variant's
    // begins with '@'); empty outside the table.
    std::string PseudoGlyphSourceName(int32_t number, int32_t index) const;
    // The number of a pseudo font's name, -1 for any other name.
    static int32_t PseudoFontNumber(std::string_view name);
    // Writes the program of the pseudo font named (through the installed
    // program writer); false for another name or without a writer.
    bool DownloadPseudoFont(std::string_view name);
    // Every pseudo font among the noted font names.
    void DownloadPseudoFonts();
    // Drops the table and the sources.
    void ReleasePseudoFonts();

    // --- Halftone screens (PSEmitterScreens.cpp): the spot function's
    // PostScript for a name, from the dictionary when it holds the name
    // (for "Round dot" also under "Dot"), else the built-in templates 142
    // ("Round dot", "Dot"), 143 ("Line"), 144 ("Ellipse") or 141.
    static MName* SpotFunctionFor(Object* dictionary, Object* name);
    // The screen angle written for an angle (16.16 degrees) with the
    // settings word: 90 minus the angle within 0..360, mirrored with
    // kPSMirrored, turned by 90 for a rotated page. -1.0 stays unset.
    static Fixed ScreenAngle(Fixed angle, int32_t flags);
    // The writer of a pseudo font's program: the font layer draws the
    // glyphs, which this layer cannot reach. Answers whether it wrote one.
    using PseudoFontProgramWriter = bool (*)(PSEmitter* emitter, int32_t number);
    static void SetPseudoFontProgramWriter(PseudoFontProgramWriter writer);

    // --- Figure procedures: figures written once as named procedures.
    // The candidates (filled by the job before WriteFigureProcs).
    MList* GetFigureCandidates();
    // The figures defined, sorted by address; null before WriteFigureProcs.
    const std::vector<Element*>* GetDefinedFigures() const { return defined_.empty() && !procsWritten_ ? nullptr : &defined_; }
    // The index of a defined figure, or -1.
    int32_t FindDefinedFigure(const Element* figure) const;
    void SetDefinedFigures(std::vector<Element*> figures);
    // While a procedure is being defined (-1: none) and the index waiting to
    // be called at the end of the next piece (-1: none).
    int32_t definingProc = -1;
    int32_t pendingProc = -1;

private:
    struct State {
        FixedRect clip{};
        OPtr<Object> color;
        OPtr<Object> strokeColor;
        OPtr<Object> font;
        OPtr<Object> dash;
        bool dashSet = false;
        Fixed miterLimit = -kFixedOne;
        Fixed lineWidth = -kFixedOne;
        uint8_t join = 255;
        uint8_t cap = 255;
        uint8_t overprint = 2;
        uint8_t strokeOverprint = 2;
        int16_t flatness = -1;
        uint8_t evenOdd = 0;  // 2: unknown (after restoring a level the emitter did not open)
        uint8_t openedBy = 0;
        bool colorStale = false;
        bool overprintStale = false;
        bool inGsave = false;
        uint8_t keeps = 0;  // a KeepDefinitions level: 1, 2 when it keeps figure procedures
    };
    State& Top() { return states_.back(); }
    void PushState(uint8_t openedBy);
    void PopState(uint8_t openedBy);
    // Index of the innermost level opened by a save, or 0 when there is none.
    size_t InnermostSaveLevel() const;
    void Reclaim();
    // The colour's operands and template 20. With sixInks and six-colour
    // output (flag 0x100000) a process colour's six ink values follow the
    // four inks as one array, which template 20 takes on the six-ink plates.
    void WriteColor(Object* color, bool sixInks = false);
    // Kinds 22 and 23: the colour text of form 1 and the fill or stroke
    // operator of its form.
    void WriteColorAI(Object* color, bool stroke);
    void WriteDefaults(Object* color);
    void WriteScreen(Object* halftone);
    void WriteNamedFont(Object* name, int32_t index);
    PSEscapes FontEscapes(Object* font, const FixedMatrix* matrix) const;

    OPtr<MStream> stream_;
    PSMemoryStream* memory_ = nullptr;  // the own memory stream while it is the output
    OPtr<PSMemoryStream> ownMemory_;    // kept while another stream stands in for it
    OPtr<Object> block_;
    MList* fonts_ = nullptr;
    OPtr<Object> screenProcs_;
    int16_t plateInk_ = 0;
    int16_t plateIndex_ = 0;
    uint8_t platesUsed_ = 0;
    uint8_t selectionArea_ = 0;
    std::vector<State> states_;
    FixedRect pageBounds_{};
    int32_t flags_ = 0;
    int16_t resolution_ = 0;
    int16_t languageLevel_ = 0;
    int16_t flatness_ = 0;
    int16_t reclaimCountdown_ = 20;
    bool caching_ = true;
    int32_t elementsCounted_ = 0;
    int32_t elementsWritten_ = 0;
    MList* colors_ = nullptr;
    MList* spotInks_ = nullptr;
    uint16_t plates_ = 0;
    bool usesRgb_ = false;
    bool usesSixInks_ = false;
    int16_t sixInkPlate_ = -1;
    MList* candidates_ = nullptr;
    std::vector<Element*> defined_;
    bool procsWritten_ = false;
    std::vector<uint16_t> resourceKeys_;
    std::vector<OPtr<Object>> tileFills_;
    std::string fontName_;
    OPtr<Object> fontRef_;
    std::vector<std::string> fontNames_;
    std::string selectedFont_;
    FixedMatrix fontMatrix_ = kIdentityMatrix;
    FixedMatrix selectedMatrix_ = kIdentityMatrix;
    bool fontSelected_ = false;
    int32_t fontSelections_ = 0;
    // Pseudo fonts: sources by name (with the font object first noted) and
    // the sorted keys (source index x 65536 + character) with their values.
    struct PseudoEntry {
        uint32_t key;
        int16_t value;
    };
    int32_t PseudoSourceIndex(std::string_view fontName) const;
    int32_t PseudoEntryIndex(std::string_view fontName, char16_t c) const;
    bool pseudoMode_ = false;
    std::vector<std::string> pseudoSourceNames_;
    std::vector<OPtr<Object>> pseudoSources_;
    std::vector<PseudoEntry> pseudoChars_;
};

}  // namespace iw
