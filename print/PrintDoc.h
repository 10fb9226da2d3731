#pragma once
// PrintDoc (class 329): the settings of one print job (EPS and DCS export
// reuse it) and the geometry the print loop asks for: the job's emitter and
// its settings word, the plates that exist and print, the paper and its
// printable area, how the page is scaled, rotated, centred and cut into
// tiles, and where the tile being printed lies.
//
// The settings are tags of the dictionary (set by the print dialog); the
// low three bits of a tag id give its type: 1 object, 2 Boolean, 3 integer,
// 4 16.16 fixed. Geometry is kept in 16.16 points, y growing upward.
//
// A scale at or below 0 (which a document or preset from elsewhere may
// carry) counts as 1.0 wherever the geometry divides by it; the tag keeps
// what was stored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/VDict.h"

namespace iw {

class Block;
class Color6;
class DocMan;
class MList;
class MStream;
class PSEmitter;
class PPDParser;
class PrinterDescriptionWriters;

namespace printtag {
inline constexpr TagId kDocument = 15513;
inline constexpr TagId kFontsWhereUsed = 15458;      // emitter 0x2
inline constexpr TagId kEmitter20 = 15266;           // emitter 0x20
inline constexpr TagId kUseDescription = 15466;
inline constexpr TagId kDescription = 15329;
inline constexpr TagId kPaperWidth = 15324;
inline constexpr TagId kPaperHeight = 15316;
inline constexpr int32_t kMaxSharedFills = 10000;
inline constexpr TagId kDriverPrintable = 15481;  // record, or the print dialog's text form
inline constexpr TagId kCustomPaper = 15489;
inline constexpr TagId kPaperName = 15305;
inline constexpr TagId kTransverse = 15658;
inline constexpr TagId kAutoOrientation = 15586;
inline constexpr TagId kRotated = 15554;
inline constexpr TagId kUserRotated = 15506;
inline constexpr TagId kEpsPageBox = 15522;
inline constexpr TagId kSeparationComments = 15530;
inline constexpr TagId kScaleX = 15380;
inline constexpr TagId kScaleY = 15700;
inline constexpr TagId kOwnScaleY = 15690;
inline constexpr TagId kScaleToFit = 15250;
inline constexpr TagId kTiling = 15427;
inline constexpr TagId kOverlap = 15420;
inline constexpr TagId kResolution = 15371;
inline constexpr TagId kFlatness = 15259;
inline constexpr TagId kScreenFrequency = 15548;
inline constexpr TagId kSeparations = 15386;
inline constexpr TagId kSpotsAsProcess = 15618;
inline constexpr TagId kSixColor = 15634;
// The preference that prints the two further inks (orange and green) of
// six-colour output; tag 15634 takes it whenever the plates are enabled.
inline constexpr const char* kSixColorPref = "PrintSixColorInks";
inline constexpr TagId kIgnoreHalftones = 15626;
inline constexpr TagId kMirrored = 15242;
inline constexpr TagId kCropMarks = 15202;
inline constexpr TagId kRegistrationMarks = 15226;
inline constexpr TagId kBottomLabel = 15434;
inline constexpr TagId kTopLabel = 15394;
inline constexpr TagId kNegative = 15298;
inline constexpr TagId kEmitter8Off = 15362;
inline constexpr TagId kEmitter40Off = 15402;
inline constexpr TagId kEmitter4 = 15274;
inline constexpr TagId kEmitter100 = 15538;
inline constexpr TagId kEmitter100Old = 15210;
inline constexpr TagId kEmitter800000 = 15706;
inline constexpr TagId kEmitter2000 = 15498;
inline constexpr TagId kEmitter20000 = 15578;
inline constexpr TagId kEmitter400 = 15412;
inline constexpr TagId kSelectionOnly = 15610;
inline constexpr TagId kPseudoFonts = 15650;
inline constexpr TagId kTransferName = 15441;
inline constexpr TagId kDescriptionChoice = 15353;
inline constexpr TagId kScreenChoice = 15345;
inline constexpr TagId kTitle = 15233;
inline constexpr TagId kComment = 15473;
inline constexpr TagId kResetObject = 15337;
inline constexpr TagId kResetInteger = 15451;
inline constexpr TagId kSetupCount = 15219;
inline constexpr TagId kSeparatedColors = 15665;
inline constexpr TagId kPlateList = 15281;
}  // namespace printtag

// Tiling modes (tag 15427).
inline constexpr int32_t kTilingNone = 0;
inline constexpr int32_t kTilingManual = 1;
inline constexpr int32_t kTilingAuto = 2;

// The rectangle (-16128, -16128, 16128, 16128) points: the pre-pass and a
// print job without a page.
inline constexpr Fixed kPrintWorld = 16128 * 65536;
// The tile size when the printable area is not positive: 15984 points.
inline constexpr Fixed kPrintFallbackTile = 15984 * 65536;

class PrintDoc : public VDict {
    IW_OBJECT_CLASS(PrintDoc, classid::kPrintDoc)
public:
    PrintDoc();
    ~PrintDoc() override;

    // A new job's settings (count 0) for the document; with createEmitter
    // the emitter is made at once over stream. -108 when memory runs out.
    static PrintDoc* Create(DocMan* document, MStream* stream, bool createEmitter, bool eps, bool emitterFlag8);
    virtual void Init(int32_t classId, DocMan* document, MStream* stream, bool createEmitter, bool eps,
                      bool emitterFlag8);

    // The emitter (flags 0x8 with emitterFlag8), the pre-pass over the
    // document, the colour list and plate list.
    void CreateEmitter(DocMan* document, MStream* stream, bool emitterFlag8);
    // The settings word, then the geometry of pages first..last (or of the
    // print area when the document has one); true when every page fits.
    bool Prepare(int32_t firstPage, int32_t lastPage);
    // The geometry of page n (n below 1: the area, or the whole world);
    // -1 when the document has fewer pages; true when it fits the paper.
    bool SetupPage(int32_t page, const FixedRect* area = nullptr);
    // The n-th tile (from 1, through the first column first; above the
    // count the last), handed to the emitter as its page bounds.
    void SelectTile(int32_t n);
    int32_t TileCount() const { return static_cast<int32_t>(tilesDown_) * tilesAcross_; }
    int32_t PlateCount() const;
    // The n-th separated colour (from 1); null without separations.
    Color6* SelectPlate(int32_t n);
    // True without separations; else whether the page used the plate's ink.
    bool PlateHasInk(int32_t page, int32_t plate) const;
    // Whether a selected element of the document meets page n (1-based): a
    // selection-only job skips the pages that hold none of the selection.
    bool PageHasSelection(int32_t page) const;
    // The fills that more than one element meeting the current page (with
    // its bleed) uses, each once, at most 10000; null when none is shared.
    OPtr<MList> BuildSharedFills() const;
    void GetPaperRects(FixedRect* paper, FixedRect* printable);
    bool IsRotated() const;
    // Stores the description as tag 15329, turns tag 15466 on (a
    // document's stored switch is for a description it names itself) and,
    // when no paper is named, names its default paper (tag 15305). Print jobs take the document
    // printer's description this way when they are made.
    void BindPrinterDescription(PPDParser* parser);
    // Tag 15329 while tag 15466 is on, else null.
    PPDParser* GetPrinterDescription() const;
    // The writers of that description (its least form); null without one.
    const PrinterDescriptionWriters* GetDescriptionWriters() const;
    // The stream the job's PostScript goes to.
    void SetStream(MStream* stream);
    MStream* GetStream() const { return stream_.get(); }
    // Moves what the emitter wrote so far to the stream (the emitter keeps
    // its output in memory; nothing without a stream).
    void FlushToStream();
    void ReleaseEmitter();
    Color6* GetCurrentPlate() const { return currentPlate_; }
    PSEmitter* GetEmitter() const { return emitter_.get(); }
    const FixedRect& GetTileRect() const { return tileRect_; }
    int32_t GetPageCount() const;
    // Which plates print (plate records' print switch); takes tag 15634
    // from the six-colour preference.
    void EnablePlates();
    bool PlatePrints(int32_t n) const;
    void ClearPageInks();
    // Each page's list of the spot inks used within its bleed: every
    // element of the printing layers that uses a spot ink of the pre-pass
    // notes it on the pages its bounds meet (PlateHasInk reads them).
    void NotePageInks(DocMan* document);
    DocMan* GetDocument() const;

    // --- The job's PostScript sections, in the order the print loop runs
    // them (nothing without an emitter). Each writes numbered templates of
    // the language module through the emitter; FlushToStream hands the
    // text on.
    void WriteHeader();
    void WriteSetup(bool end);
    // The prolog's font programs (none when fonts are sent where they are
    // used), and the double-byte editions' pseudo fonts.
    void DownloadPrologFonts();
    void DownloadPseudoFonts();
    void WriteFontSetup(bool brackets);
    // The paper's page device (the description's paper or custom size);
    // without one, a turned page's quarter turn when turn is set. The job's
    // header asks without the turn: a turn there stays in force on the
    // first page, whose own set-up turns it again.
    void WritePaperSetup(bool turn = true);
    void BeginPage(bool comments);
    void WritePageSetup(bool first, bool size, bool paper, bool ownScreen);
    void WriteTransfer();
    void WritePageBody();
    void EndPage(bool showpage, bool copies, int32_t copyCount);
    void WriteTrailer(bool comments);
    int32_t PagesWritten() const { return pagesWritten_; }
    // Unless fonts are sent where they are used, every font reference of
    // the job loses its job-time PostScript name (tag 20313).
    void ReleaseFonts();
    // The DCS writer's plate comments: with them on, the header names every
    // separated colour (template 291) with a placeholder for its plate
    // file's position, the setup writes template 296 and pages write no
    // plate templates of their own.
    void SetPlateComments(bool on);
    bool GetPlateComments() const { return plateComments_; }
    // Where each colour's placeholder "000000000 000000000" starts in the
    // stream (-1 when its comment has none), in the order of tag 15665.
    const std::vector<int32_t>& GetPlatePlaceholders() const { return platePlaceholders_; }
    // The figures of the printing layers to be written once as procedures
    // for the current tile: walking the layers from the top, each figure
    // (in drawing order) that meets the tile and one of up to 16 remembered
    // rectangles, the rectangles being the bounds of the figures that draw
    // what lies beneath them (lenses) met so far. At most the preference
    // "MaxProcedurizedPaths" (default 1000, at most 10000; none below 1),
    // later ones replacing entry count mod the limit. A new list (count 0),
    // or null when empty.
    MList* CollectProcedurePaths();
    // The PostScript names of the job's fonts, each once, escaped.
    std::vector<std::string> UsedFontNames() const;
    // The text of a page escape (templates of the page sections).
    std::string PageEscape(char c);
    // The text of a header escape (template 71).
    std::string HeaderEscape(char c);

    // --- The settings file: lines "(tag) (value)\r\n" of the tags below,
    // "%" lines being comments (print/PrintSettingsFile.cpp).
    // Reads the whole file before anything changes: true when every line
    // read and the settings took the file's values; false (settings as
    // they were) for a missing or unreadable file or a line that is not
    // two parenthesised fields with a decimal tag and, for number tags, a
    // decimal value. Tags the file does not keep are skipped.
    bool ReadSettings(const std::string& path);
    // Writes every tag the file keeps, through a temporary file renamed
    // over the path; false (the old file untouched) when it cannot be
    // written.
    bool WriteSettings(const std::string& path) const;

    // --- Geometry of the current page and tile (read by the sections and
    // the tests).
    const FixedRect& GetPageRect() const { return pageRect_; }
    const FixedRect& GetPaperRect() const { return paperRect_; }
    const FixedRect& GetImageableRect() const { return imageableRect_; }
    Fixed GetBleed() const { return bleed_; }
    Fixed GetPrintableWidth() const { return printableWidth_; }
    Fixed GetPrintableHeight() const { return printableHeight_; }
    FixedPoint GetCenterOffset() const { return centerOffset_; }
    FixedPoint GetTileOrigin() const { return tileOrigin_; }
    FixedPoint GetTileStart() const { return tileStart_; }
    int16_t TilesDown() const { return tilesDown_; }
    int16_t TilesAcross() const { return tilesAcross_; }
    int16_t TileRow() const { return tileRow_; }
    int16_t TileColumn() const { return tileColumn_; }
    int16_t PageNumber() const { return pageNumber_; }
    // Left, right, bottom, top.
    const Fixed* GetMarkMargins() const { return markMargins_; }
    bool IsEPS() const { return isEPS_; }
    // The scales the geometry uses (a stored scale at or below 0 as 1.0).
    Fixed HorizontalScale() const;
    Fixed VerticalScale() const;

private:
    void StoreDefaults(bool eps);
    void BuildSettingsWord();
    void SetMarkMargins();
    bool OrientationDiffers(const FixedRect& paper, const FixedRect& page) const;
    FixedRect EpsBounds();
    void WriteSpotComments();
    std::string PlateName() const;
    static std::string PlateNameOf(Color6* color, bool localNames);
    void WriteFontComments();
    void WriteUserPostScript();
    void WriteSelection(Block* block);
    int32_t PlateIndex() const;

    OPtr<PSEmitter> emitter_;
    OPtr<MStream> stream_;
    std::unique_ptr<PrinterDescriptionWriters> writers_;
    Object* writersFor_ = nullptr;
    FixedRect epsBounds_{};
    FixedRect pageRect_{};
    FixedRect paperRect_{};
    FixedRect imageableRect_{};
    FixedRect printRect_{};
    Fixed markMargins_[4] = {};
    FixedPoint tileOrigin_{};
    Fixed printableWidth_ = 0;
    Fixed printableHeight_ = 0;
    FixedPoint centerOffset_{};
    std::string documentName_;
    Fixed bleed_ = 0;
    int16_t tilesDown_ = 1;
    int16_t tilesAcross_ = 1;
    int16_t pageNumber_ = 0;
    int16_t tileNumber_ = 0;
    int16_t tileColumn_ = 0;
    int16_t tileRow_ = 0;
    Color6* currentPlate_ = nullptr;
    FixedPoint tileStart_{};
    FixedRect tileRect_{};
    bool isEPS_ = false;
    uint8_t stateFlags_ = 0;
    int32_t pagesWritten_ = 0;
    // Graphics-state levels the current page opened (closed by EndPage).
    int16_t pageLevels_ = 0;
    bool plateComments_ = false;
    std::vector<int32_t> platePlaceholders_;
    // The print switch of each plate of the plate list, by position.
    std::vector<bool> platePrints_;
};

// True when the two settings agree on everything a saved preset decides:
// the description (by file name) and its paper, screen and transfer while
// one is used, the marks, output and scaling switches (false for a null).
bool SamePrintSettings(const PrintDoc* a, const PrintDoc* b);
// Writes a copy of the settings with the choices that belong to one
// printer or job reset (no description, marks and mirroring off, default
// output switches) as the named file of the folder; false when it cannot
// be written.
bool WriteDefaultPrintSettings(const PrintDoc* settings, const std::string& folder, const std::string& name);
// The names the settings file's callers know them by.
inline bool ReadPrintSettings(const std::string& path, PrintDoc* settings) {
    return settings && settings->ReadSettings(path);
}
inline bool WritePrintSettings(const std::string& path, const PrintDoc* settings) {
    return settings && settings->WriteSettings(path);
}


}  // namespace iw
