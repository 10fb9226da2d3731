#pragma once
// PPDParser (class 289): the parser of a PostScript Printer Description
// made for a PPD file object and its folder. This is its least form: it
// keeps the file and the folder and a screen list, and answers the custom
// screen setting of a print record; reading the file's keywords comes with
// the printing subsystem's parser.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Object.h"

namespace iw {

// One halftone screen of the description: eight frequency and angle
// entries (16.16).
struct PPDScreen {
    std::string name;
    std::string displayName;
    bool custom = false;
    int16_t lpi = 0;
    int16_t dpi = 0;
    Fixed frequency[8] = {};
    Fixed angle[8] = {};
};

// The suffix and display name of a custom screen: string list 20163 items
// 36 and 35.
inline constexpr int32_t kPPDTextList = 20163;
inline constexpr int32_t kCustomScreenNameItem = 35;
inline constexpr int32_t kCustomScreenSuffixItem = 36;

class PPDParser : public Object {
    IW_OBJECT_CLASS(PPDParser, classid::kPPDParser)
public:
    PPDParser() = default;
    // Runs the parser for the file object and its folder (both retained).
    void Run(MFile* file, MDirectory* folder);
    MFile* GetFile() const { return file_.get(); }
    MDirectory* GetFolder() const { return folder_.get(); }
    std::vector<PPDScreen>& Screens() { return screens_; }
    // The custom screen: when the list has one, its lpi becomes the
    // frequency rounded, its dpi the given one and every entry's frequency
    // the given one; otherwise one is added, its entries copied from the
    // first screen (angles -1.0 without screens), named "%hdlpi.%hddpi%s"
    // of the rounded frequency, the dpi and the suffix, entries 0 to 4 at
    // the frequency and 5 to 7 copies of 1 to 3.
    void SetCustomScreen(int32_t dpi, Fixed frequency);
    // The custom screen, or null.
    const PPDScreen* CustomScreen() const;

private:
    OPtr<MFile> file_;
    OPtr<MDirectory> folder_;
    std::vector<PPDScreen> screens_;
};

// -108 when memory runs out.
PPDParser* NewPPDParser();

}  // namespace iw
