#pragma once
// PPDParser (class 289): a PostScript Printer Description read into the
// model the print dialogs show and the print settings write from: papers
// with their sizes, imageable areas and selection code, halftone screens
// per separation plate, transfer functions, resolution, language level and
// the code that selects a custom page size.
//
// The file is read by a Parser (mode 3) through a loop over 28 keywords;
// every other line is skipped. A description compressed with gzip (".ppd.gz")
// is read through zlib. "*Include" files are looked up in the description's
// folder and read into the same model; a file already being read in the
// chain of includes, or one past kPPDMaxIncludeDepth levels, is ignored as
// a missing one is.
//
// Errors of Create (the half-read parser is released and the file closed):
// 18 (err::kSyntaxError) where a token of another kind was needed, for an
// end of data inside a quoted text or an option, an unknown
// "*ParamCustomPageSize" name or an order outside 1 to 5; 6
// (err::kNoUsablePaper) when no paper was read or the first has no size;
// -108 when the file cannot be opened or memory runs out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Object.h"

namespace iw {

class MDict;
class MList;
class MName;
class MStream;
class Parser;

// Nesting of "*Include" files, counting the description itself.
inline constexpr int32_t kPPDMaxIncludeDepth = 8;
// The longest name and translation ReadOption keeps, each.
inline constexpr int32_t kPPDMaxOptionChars = 259;
// The largest description read from a gzip file, inflated.
inline constexpr int32_t kPPDMaxInflatedBytes = 64 * 1024 * 1024;
// The nick name a 260-byte buffer holds.
inline constexpr int32_t kPPDNickNameChars = 259;

// The suffix and display name of a custom screen: string list 20163 items
// 36 and 35.
inline constexpr int32_t kPPDTextList = 20163;
inline constexpr int32_t kCustomScreenNameItem = 35;
inline constexpr int32_t kCustomScreenSuffixItem = 36;

// "Post" templates of the writers.
inline constexpr int32_t kPostScreenEntry = 48;        // ^R frequency, ^S angle, ^T spot function
inline constexpr int32_t kPostPaperFeature = 92;       // ^0 name, ^1 PageSize, ^2 PageRegion code
inline constexpr int32_t kPostSetTransfer = 135;
inline constexpr int32_t kPostCurrentSpot = 141;       // the spot function in use
inline constexpr int32_t kPostCurrentFrequency = 145;  // the frequency in use
inline constexpr int32_t kPostCurrentAngle = 146;      // the angle in use
inline constexpr int32_t kPostColorScreen = 224;       // after the four colour screen procedures
inline constexpr int32_t kPostPaperSize = 235;         // ^0 ^4 width, ^1 ^3 height
inline constexpr int32_t kPostCustomPageSize = 239;    // without the description's own code
inline constexpr int32_t kPostCustomPageSizeLevel1 = 358;  // the same for a level-1 job
inline constexpr int32_t kPostCompositeScreen = 252;   // the escapes of 48

// The plates of a screen record: 1 ProcessBlack, 2 ProcessCyan,
// 3 ProcessMagenta, 4 ProcessYellow; 0 serves every other plate name.
inline constexpr int32_t kPPDPlateEntries = 8;
inline constexpr Fixed kPPDUnset = -0x10000;  // -1.0: an angle or frequency not given

struct PPDPaper {
    std::string name;
    std::string displayName;
    std::string translation;  // the name when the description gives none
    Fixed width = 0, height = 0;
    Fixed left = 0, bottom = 0, right = 0, top = 0;
    std::optional<std::string> pageSizeCode, pageRegionCode;
};

struct PPDScreenEntry {
    Fixed angle = kPPDUnset;
    Fixed frequency = kPPDUnset;
    std::optional<std::string> spotFunction;
    std::optional<std::string> transfer;
};

// One halftone screen: "ProcessBlack.60lpi.300dpi" and
// "ProcessCyan.60lpi.300dpi" fill entries 1 and 2 of the screen
// "60lpi.300dpi".
struct PPDScreen {
    std::string name;
    std::string displayName;
    int16_t lpi = 0;
    int16_t dpi = 0;
    int32_t custom = 0;  // non-zero for the custom screen
    PPDScreenEntry entries[kPPDPlateEntries];
};

// Interned-name keyed texts, in the order first set.
using PPDTextDict = std::vector<std::pair<std::string, std::string>>;

class PPDParser : public Object {
    IW_OBJECT_CLASS(PPDParser, classid::kPPDParser)
public:
    PPDParser() = default;
    ~PPDParser() override;

    // A new parser that has read the file (retained, as is the folder in
    // which "*Include" files are looked up). Errors: see the top.
    static PPDParser* Create(MFile* file, MDirectory* folder);

    MFile* GetFile() const { return file_.get(); }
    MDirectory* GetFolder() const { return folder_.get(); }
    // At most kPPDNickNameChars characters.
    std::string GetNickName() const;

    // New lists in paper order: interned names, display names as MStrings;
    // either may be null.
    void GetPaperNames(OPtr<MList>* names, OPtr<MList>* displayNames) const;
    // The same for screens; answers the count.
    int32_t GetScreenNames(OPtr<MList>* names, OPtr<MList>* displayNames) const;
    // The default screen's name when it is a screen's, else the first
    // screen's; null without screens.
    MName* GetDefaultScreen() const;
    // paper = (0, 0, width, height), imageable = (left, bottom, right,
    // top); false, both untouched, for an unknown paper.
    bool GetPaperRects(std::string_view paper, FixedRect* paperRect, FixedRect* imageable) const;
    // Entry 1's frequency and the dpi; 0 and 0 for an unknown screen.
    void GetScreenInfo(std::string_view screen, Fixed* frequency, int32_t* dpi) const;
    // The entry's angle when the screen is known and the angle set; else
    // 105 for plate 2, 75 for 3, 90 for 4 and 45 for every other plate.
    Fixed GetScreenAngle(std::string_view screen, int32_t plate) const;
    bool IsColorDevice() const { return colorDevice_; }
    int16_t GetLanguageLevel() const { return languageLevel_; }
    bool HasVariablePaper() const { return variablePaper_; }
    // A new dictionary of the "*ScreenProc" texts: interned names to
    // MStrings.
    MDict* CloneScreenProcs() const;

    // The custom screen: when the list has one, its lpi becomes the
    // frequency rounded, its dpi the given one and every entry's frequency
    // the given one; otherwise one is added, its entries copied from the
    // first screen (angles -1.0 and nothing else without screens), named
    // "%hdlpi.%hddpi%s" of the rounded frequency, the dpi and list 20163
    // item 36, shown as item 35, entries 0 to 4 at the frequency and 5 to 7
    // copies of 1 to 3.
    void SetCustomScreen(int32_t dpi, Fixed frequency);
    // The screen named *name gets the frequency on every entry, the dpi and
    // the rounded lpi, and is renamed "%hdlpi.%hddpi%s" (the suffix list
    // 20163 item 36 when asked, else empty); *name receives the new
    // interned name. False, nothing changed, for an unknown screen.
    bool RenameScreen(OPtr<MName>* name, Fixed frequency, int32_t dpi, bool withSuffix);
    // The custom screen, or null.
    const PPDScreen* CustomScreen() const;

    // Writers. CR LF stands for the bytes 13 10; stream errors and -108
    // for a missing template pass on.
    // CR LF, the patch text, CR LF.
    void WritePatch(MStream* stream) const;
    // CR LF, template 92, CR LF and, with size, template 235; false,
    // nothing written, for an unknown paper.
    bool WritePaperFeature(std::string_view paper, bool withSize, MStream* stream) const;
    // CR LF; with variable paper the five values in the description's
    // order (" %f", Orientation " 1"), a blank and the custom page size
    // code (without one template 239, or 358 for a level-1 job or a
    // level-1 description); CR LF.
    void WriteCustomPageSize(Fixed width, Fixed height, Fixed widthOffset, Fixed heightOffset, int32_t unused,
                             MStream* stream, bool levelOne = false) const;
    // The screen of a plate, or with composite the one screen of a
    // composite job; false when a plate's screen is unknown.
    bool WriteScreenSetup(std::string_view screen, int32_t plate, const Fixed* angle, bool composite,
                          MStream* stream) const;
    // CR LF, the "*Transfer" text, CR LF, template 135, CR LF; false,
    // nothing written, for an unknown name.
    bool WriteTransfer(std::string_view name, MStream* stream) const;

    // The model as read.
    Fixed GetFormatVersion() const { return formatVersion_; }
    const std::string& GetProduct() const { return product_; }
    const std::string& GetDefaultPaper() const { return defaultPaper_; }
    const std::string& GetDefaultScreenName() const { return defaultScreen_; }
    int32_t GetDefaultPlate() const { return defaultPlate_; }
    const std::string& GetPatch() const { return patch_; }
    Fixed GetResolution() const { return resolution_; }
    Fixed GetScreenFrequency() const { return screenFrequency_; }
    const std::optional<std::string>& GetCustomPageSizeCode() const { return customPageSize_; }
    const int16_t* GetCustomParamOrder() const { return paramOrder_; }
    const std::vector<PPDPaper>& Papers() const { return papers_; }
    const std::vector<PPDScreen>& Screens() const { return screens_; }
    const std::vector<std::string>& Fonts() const { return fonts_; }
    const PPDTextDict& Transfers() const { return transfers_; }
    const PPDTextDict& ScreenProcs() const { return screenProcs_; }
    const PPDTextDict& ColorScreenProcs() const { return colorScreenProcs_; }
    const PPDPaper* FindPaper(std::string_view name) const;
    const PPDScreen* FindScreen(std::string_view name) const;

private:
    friend class PPDReader;
    void WriteEntry(int32_t templateNumber, const PPDScreenEntry& entry, MStream* stream) const;

    OPtr<MFile> file_;
    OPtr<MDirectory> folder_;
    Fixed formatVersion_ = 0x10000;
    std::string product_;
    std::string nickName_;
    std::string defaultPaper_;
    std::string defaultScreen_;
    int32_t defaultPlate_ = 1;
    std::string patch_;
    Fixed resolution_ = 300 << 16;
    Fixed screenFrequency_ = 45 << 16;
    int16_t languageLevel_ = 0;
    bool colorDevice_ = false;
    bool variablePaper_ = false;
    std::optional<std::string> customPageSize_;
    // Positions of Width, Height, WidthOffset, HeightOffset, Orientation.
    int16_t paramOrder_[5] = {0, 1, 2, 3, 4};
    std::vector<PPDPaper> papers_;
    std::vector<PPDScreen> screens_;
    std::vector<std::string> fonts_;
    PPDTextDict transfers_;
    PPDTextDict screenProcs_;
    PPDTextDict colorScreenProcs_;
};

// The stream a description is read from: the file's own, or for a gzip
// file (magic 1F 8B) a memory stream of its inflated bytes. The stream is
// open; the caller closes it. -108 when the file cannot be opened, 18 when
// the compressed data is damaged or inflates past kPPDMaxInflatedBytes.
OPtr<MStream> OpenPPDStream(MFile* file);

}  // namespace iw
