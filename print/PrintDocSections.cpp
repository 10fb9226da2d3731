// The PostScript sections of a print job (PrintDoc): header comments,
// document setup, page setup, page body, page end and trailer, each from
// numbered templates with the page and header escapes filled in here.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Layer.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "print/PrintAbort.h"
#include "print/PrintDoc.h"

#include "Core/Paint/ImagePSWriter.h"
#include "print/PrinterDescriptionWriters.h"

namespace iw {

namespace printdoc_sections_detail {

using namespace printtag;

// The string list of the language module that the escapes below read: entry 19 stands for a job
// without a plate, and 26 and 28 to 30 are handed to the templates as they are.
constexpr int32_t kJobTextList = 20163;

std::string Long(int64_t v) {
    return std::to_string(v);
}

// A PostScript string's body: backslash, parentheses and bytes outside
// printable ASCII escaped.
std::string Escaped(const std::string& text) {
    // The walk is over unsigned bytes, so a byte above 127 stays positive and takes the octal
    // branch.
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            // Three octal digits are written even for small values, so that a digit following in
            // the text cannot be read as part of the escape: byte 9 gives \011 and byte 233 gives
            // \351. With its end mark that takes five of the eight bytes.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Rect(const FixedRect& r) {
    return PSFixed(r.x0) + " " + PSFixed(r.y0) + " " + PSFixed(r.x1) + " " + PSFixed(r.y1);
}

// Rounds toward minus infinity, not toward zero: -0.5 gives -1. Used for lower left corners, with
// Ceil for upper right ones, it makes a whole-number box that still contains the fractional one.
int64_t Floor(Fixed v) {
    return static_cast<int64_t>(std::floor(FixedToDouble(v)));
}
int64_t Ceil(Fixed v) {
    return static_cast<int64_t>(std::ceil(FixedToDouble(v)));
}

// Returns a string of its own, so the result outlives the local buffer that GetTagString is given.
std::string Tag(const Object* o, TagId id) {
    char buffer[kTagStringBufferSize];
    return GetTagString(o, id, buffer);
}

Fixed RectWidth(const FixedRect& r) {
    return r.x1 - r.x0;
}
Fixed RectHeight(const FixedRect& r) {
    return r.y1 - r.y0;
}

// A colour that is not a SpotColor6 counts as the black plate, while a null colour gives kSpotInk,
// which has no process name.
int16_t InkKind(Color6* color) {
    if (auto* spot = ObjectCast<SpotColor6>(color))
        return spot->GetSpotKind();
    return color ? kSpotBlackPlate : kSpotInk;
}

// The process plate names by ink kind (1 black ... 7 green), or null.
const char* ProcessPlateName(int16_t kind) {
    switch (kind) {
    case kSpotBlackPlate: return "Black";
    case kSpotCyanPlate: return "Cyan";
    case kSpotMagentaPlate: return "Magenta";
    case kSpotYellowPlate: return "Yellow";
    case kSpotOrangePlate: return "Orange";
    case kSpotGreenPlate: return "Green";
    // Null tells PlateNameOf to use the colour's own name, as it does for a spot ink.
    default: return nullptr;
    }
}

// A preference that is absent or has no text yields the caller's default; one with text is judged
// by MStringIsYes, so a text that is not a yes counts as no even where the default is true.
bool PrefIsYes(std::string_view name, bool byDefault) {
    MString* value = GetPrefValue(name);
    if (!value || value->GetText().empty())
        return byDefault;
    return MStringIsYes(value);
}

// The edition variants of the mark and label templates (editions 1 to 4
// of the double-byte program), else the template itself.
int32_t EditionTemplate(int32_t number) {
    if (!IsDoubleByteMode())
        return number;
    // The clamp keeps the index within the four-entry tables: edition 0 reads entry 0 and edition
    // 7 reads entry 3. Edition 3, for instance, turns template 248 into 303.
    const int32_t edition = std::clamp<int32_t>(GetEditionCode(), 1, 4) - 1;
    switch (number) {
    case 248: {
        constexpr int32_t v[4] = {272, 276, 303, 274};
        return v[edition];
    }
    case 126: {
        constexpr int32_t v[4] = {273, 277, 304, 275};
        return v[edition];
    }
    // Templates 127 and 128 have one double-byte form that serves every edition.
    case 127: return 261;
    case 128: return 262;
    default: return number;
    }
}

// The placeholder of a DCS plate's file position, replaced by the DCS
// writer once the plate files are written.
constexpr char kPlatePlaceholder[] = "000000000 000000000";

}  // namespace printdoc_sections_detail

using namespace printdoc_sections_detail;

// Position of the current plate in the separated colours, counted from 0. No plate, no list and a
// plate missing from the list all give 0 too, so callers that must tell these apart have to test
// currentPlate_ themselves.
int32_t PrintDoc::PlateIndex() const {
    auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
    return currentPlate_ && colors ? std::max(colors->IndexOf(currentPlate_), 0) : 0;
}

// The name for template text, given even without a plate; the preference decides between the
// language module's wording and the fixed English one.
std::string PrintDoc::PlateName() const {
    const bool local = PrefIsYes("UseLocalInkNames", false);
    if (!currentPlate_)
        return local ? LoadLanguageListString(kJobTextList, 19) : "Composite";
    return PlateNameOf(currentPlate_, local);
}

// Process inks take their fixed English names whatever the document calls them, unless local names
// are wanted; other colours go by their own name, escaped. The colour must not be null, since a
// null has no process name and would be asked for its text.
std::string PrintDoc::PlateNameOf(Color6* color, bool local) {
    const char* process = local ? nullptr : ProcessPlateName(InkKind(color));
    return process ? std::string(process) : Escaped(color->GetNameText());
}

// Positions noted for an earlier header are dropped at the same time; WriteHeader collects new
// ones while the comments are on.
void PrintDoc::SetPlateComments(bool on) {
    plateComments_ = on;
    platePlaceholders_.clear();
}

std::vector<std::string> PrintDoc::UsedFontNames() const {
    std::vector<std::string> names;
    MList* fonts = emitter_ ? emitter_->GetFonts() : nullptr;
    for (int32_t i = 0; fonts && i < fonts->Count(); ++i) {
        // Names are compared in their escaped form and kept in the order of first use, so two font
        // entries with the same PostScript name give one comment.
        const std::string name = Escaped(PSEmitter::FontPostScriptName(fonts->At(i)));
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// Both WriteHeader and WriteTrailer end with this. It writes nothing while the fonts are to be
// included, which is what an unset preference means.
void PrintDoc::WriteFontComments() {
    if (!emitter_ || PrefIsYes("IncludeEPSFonts", true))
        return;
    const std::vector<std::string> names = UsedFontNames();
    // Three passes over the same names, each with its own opening template and a template for the
    // names after it. Fonts A, B and C give 80(A) 81(B) 81(C), then 256(A) 258(B) 258(C), then
    // 257(A) 258(B) 258(C). Without names nothing is written, not even an opening.
    for (const auto& [first, rest] : {std::pair{80, 81}, std::pair{256, 258}, std::pair{257, 258}})
        for (size_t i = 0; i < names.size(); ++i)
            emitter_->WriteTemplate(i == 0 ? first : rest,
                                    [&](char c) { return c == '0' ? names[i] : std::string(); });
}

void PrintDoc::ReleaseFonts() {
    if (!emitter_ || GetTagBool(this, kFontsWhereUsed))
        return;
    MList* fonts = emitter_->GetFonts();
    for (int32_t i = 0; fonts && i < fonts->Count(); ++i)
        if (auto* font = ObjectCast<KVXFont>(fonts->At(i)))
            PutTagObject(font, tag::kFontJobPSName, nullptr);
}

// Adds the user's own PostScript file to the page set-up. Without the preference the name is
// UserPrep, and a missing folder or file adds nothing. The emitter is used untested here, so
// callers must have made sure there is one.
void PrintDoc::WriteUserPostScript() {
    MString* pref = GetPrefValue("UserPSIncludeFile");
    const std::string name = pref && !pref->GetText().empty() ? pref->GetString() : std::string("UserPrep");
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderPostScript);
    if (folder.empty())
        return;
    // With an error code passed in, a path that cannot be examined makes the test false and does
    // not throw.
    std::error_code ec;
    const std::filesystem::path file = folder / name;
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return;  // a file that cannot be read adds nothing to the job
    // The line breaks on both sides keep the file's first and last tokens from running into the
    // template text around them.
    emitter_->Write("\n");
    emitter_->Write(text);
    emitter_->Write("\n");
}

std::string PrintDoc::HeaderEscape(char c) {
    const bool pageBox = GetTagBool(this, kEpsPageBox);
    switch (c) {
    case '0': return Tag(this, kTitle);
    case '1': return documentName_;
    case '3': return LoadLanguageListString(kJobTextList, 26);
    case '4': {
        std::string comment = Tag(this, kComment);
        // Counted in bytes, on a copy: of a comment of 260 bytes the first 200 go out, and the tag
        // keeps all of them.
        if (comment.size() > 200)
            comment.resize(200);
        return comment;
    }
    case '6': return Long(pageNumber_);
    case '2':
    case '5': {
        // With the page box in force both escapes give the page's size from the origin, with
        // fractions of a point dropped by the shift: a width of 612.5 gives 612.
        if (pageBox)
            return "0 0 " + Long(RectWidth(pageRect_) >> 16) + " " + Long(RectHeight(pageRect_) >> 16);
        // Otherwise both are measured from the lower left corner of the EPS bounds. With bounds
        // (-10, -10, 622, 802) round a page (0, 0, 612, 792), '2' gives "0 0 632 812" and '5'
        // gives "10 10 622 802".
        const FixedRect b = EpsBounds();
        if (c == '2')
            return "0 0 " + Long(Ceil(b.x1 - b.x0)) + " " + Long(Ceil(b.y1 - b.y0));
        return Long(Floor(pageRect_.x0 - b.x0)) + " " + Long(Floor(pageRect_.y0 - b.y0)) + " " +
               Long(Floor(pageRect_.x1 - b.x0)) + " " + Long(Floor(pageRect_.y1 - b.y0));
    }
    default: return {};
    }
}

// Answers the escape letters of the page, plate and trailer templates from the state that
// SetupPage, SelectTile and SelectPlate left, so those must have run first. A letter not listed
// gives an empty text. One of them, 'Z', also changes the job's state.
std::string PrintDoc::PageEscape(char c) {
    const bool dbcs = IsDoubleByteMode();
    switch (c) {
    case '#': return Long(pagesWritten_);
    case '0':
    case 'n': return Rect(pageRect_) + " ";
    case '1': return PSFixed(bleed_);
    case '2': return Rect(tileRect_);
    case '3': return PSFixed(HorizontalScale());
    case 'S': return PSFixed(VerticalScale());
    case '4': {
        // Each plate's label moves 72 points further right than the one before, so that the labels
        // of a set of separations do not print on top of each other.
        Fixed offset = 72 * kFixedOne * PlateIndex();
        // The width the labels have before they must start again. With a right edge of 612, no
        // centring offset and a left margin of 36, it is 612 - 36 - 72 = 504: plate index 7 stays
        // at 504, while index 8 (576) goes back to 72. Without positive room the offset is left
        // alone, since the loop could then never end.
        const Fixed room = imageableRect_.x1 - centerOffset_.x - markMargins_[0] - 72 * kFixedOne;
        if (room > 0)
            while (offset > room)
                offset -= room;
        return PSFixed(offset);
    }
    case '5': return PSFixed(GetTagFixed(this, kOverlap));
    case '7': return PSFixed(GetTagFixed(this, kEmitter400));
    case '6': return PSFixed((dbcs ? 38 : 18) * kFixedOne);
    case '8': return Long(GetTagInt(this, kFlatness));
    case 'A': return PSFixed(paperRect_.x0);
    case 'B': return PSFixed(paperRect_.y0);
    case 'C': return PSFixed(paperRect_.x1);
    case 'D': return PSFixed(paperRect_.y1);
    case 'E': return PSFixed(imageableRect_.x0);
    case 'F': return PSFixed(imageableRect_.y0);
    case 'G': return PSFixed(imageableRect_.x1);
    case 'H': return PSFixed(imageableRect_.y1);
    case 'I': return PSFixed(-tileStart_.x);
    case 'J': return PSFixed(-tileStart_.y);
    case 'K': return PSFixed(centerOffset_.x);
    case 'L': return PSFixed(centerOffset_.y);
    case 'M': return PSFixed(markMargins_[0]);
    case 'N': return PSFixed(markMargins_[3]);
    // The shift that takes the box's lower left corner to the origin, rounded so that the corner
    // does not fall below it: a corner at -10.5 floors to -11, gives 11 and lands at 0.5.
    case 'P': {
        const FixedRect b = GetTagBool(this, kEpsPageBox) ? pageRect_ : EpsBounds();
        return Long(-Floor(b.x0)) + " " + Long(-Floor(b.y0));
    }
    case 'Q':
        return currentPlate_ ? Escaped(currentPlate_->GetNameText()) : LoadLanguageListString(kJobTextList, 19);
    case 'R': return PlateName();
    // A count of 0 means none was set: the template then gets 256 here and "false" from 'V' below.
    case 'U': {
        const int32_t n = GetTagInt(this, kSetupCount);
        return Long(n == 0 ? 256 : n);
    }
    case 'V': return GetTagInt(this, kSetupCount) != 0 ? "true" : "false";
    case 'W': return GetTagBool(this, kSeparations) ? "256" : "0";
    case 'Y': return Tag(this, kPaperName);
    // Asking for this escape is what counts a page: '#' reports the total in the trailer and
    // PagesWritten returns it. A template that used 'Z' twice would count its page twice.
    case 'Z': ++pagesWritten_; return Long(pageNumber_);
    case 'a': return Escaped(Tag(this, kTitle));
    case 'b': return Escaped(documentName_);
    // Rows are numbered in the opposite sense to tileRow_: of three rows, row 0 is shown as 3 and
    // row 2 as 1. Columns, below, are simply counted from 1.
    case 'c': return Long(tilesDown_ - tileRow_);
    case 'd': return Long(tilesDown_);
    case 'e': return Long(tileColumn_ + 1);
    case 'f': return Long(tilesAcross_);
    // A job that was set up without a page has number 0 and is shown as page 1.
    case 'g': return Long(pageNumber_ == 0 ? 1 : pageNumber_);
    case 'h': return Long(GetPageCount());
    case 'i': return LoadLanguageListString(kJobTextList, 28);
    case 'j': return LoadLanguageListString(kJobTextList, 29);
    case 'k': return LoadLanguageListString(kJobTextList, 30);
    case 'm': {
        if (GetTagBool(this, kEpsPageBox))
            return "0";
        const FixedRect b = EpsBounds();
        // Rounded outward on all four sides: a box from -0.5 to 612.2 becomes -1 to 613, so
        // nothing drawn is left outside it.
        return Long(Floor(b.x0)) + " " + Long(Floor(b.y0)) + " " + Long(Ceil(b.x1)) + " " + Long(Ceil(b.y1));
    }
    default: return {};
    }
}

void PrintDoc::WriteSpotComments() {
    MList* spots = emitter_->GetSpotInks();
    // Makes the escape function for one colour. It holds just the pointer, so it is meant to be
    // used at once, within the WriteTemplate call it is passed to.
    auto escapes = [](Color6* color) {
        return [color](char c) -> std::string {
            switch (c) {
            case '0': {
                uint16_t cmyk[4] = {};
                color->GetCMYK(cmyk);
                std::string out;
                // Ink amounts run from 0 to 65535 and go out as 0 to 1 separated by spaces, so
                // full cyan alone gives "1 0 0 0".
                for (int i = 0; i < 4; ++i)
                    out += (i ? " " : "") + PSNumber(cmyk[i] / 65535.0);
                return out;
            }
            case '1':
            case '2': return Escaped(color->GetNameText());
            default: return {};
            }
        };
    };
    // Counts what was written, not the list position, because tints are skipped: for a list of a
    // tint, A and B the opening template 74 must go to A, and B gets 75.
    int32_t written = 0;
    for (int32_t i = 0; spots && i < spots->Count(); ++i)
        if (auto* spot = ObjectCast<Color6>(spots->At(i)); spot && !spot->IsTint())
            emitter_->WriteTemplate(written++ == 0 ? 74 : 75, escapes(spot));
    // The same inks again for the second group of comments, opened by 76 and continued by 78.
    written = 0;
    for (int32_t i = 0; spots && i < spots->Count(); ++i)
        if (auto* spot = ObjectCast<Color6>(spots->At(i)); spot && !spot->IsTint())
            emitter_->WriteTemplate(written++ == 0 ? 76 : 78, escapes(spot));
    // The document's colours without ink information (process colours).
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    written = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* color = ObjectCast<Color6>(list->At(i));
        SpotRecord record;
        // The record serves only to ask whether the colour is a spot. Spots were named above, so
        // what passes is a named, untinted process colour that is an ordinary ink or came in with
        // an EPS.
        if (!color || color->IsTint() || color->IsSpot(&record) || color->GetNameText().empty() ||
            !(color->IsNormalInk() || color->IsFromEPS()))
            continue;
        emitter_->WriteTemplate(written++ == 0 ? 77 : 78, escapes(color));
    }
}

void PrintDoc::WriteHeader() {
    // Reset ahead of the emitter test, so a job without an emitter also reports no pages.
    pagesWritten_ = 0;
    if (!emitter_)
        return;
    auto header = [this](char c) { return HeaderEscape(c); };
    emitter_->WriteTemplate((emitter_->GetFlags() & kPSEps) ? 70 : 285);
    emitter_->WriteTemplate(71, header);
    // A level-1 job says so (template 351 in place of 72).
    emitter_->WriteTemplate(emitter_->IsLevelOneJob() ? 351 : 72);
    if (const uint16_t used = emitter_->GetPlates()) {
        // The names follow the order cyan, magenta, yellow, black whatever the bit order, each
        // with a leading space: bits 1 and 8 together give " Yellow Black". With no bit set the
        // comment is left out.
        std::string names;
        // The emitter's plate bits: 1 black, 2 cyan, 4 magenta, 8 yellow.
        if (used & 2)
            names += " Cyan";
        if (used & 4)
            names += " Magenta";
        if (used & 8)
            names += " Yellow";
        if (used & 1)
            names += " Black";
        emitter_->WriteTemplate(278, [&](char c) { return c == '0' ? names : std::string(); });
    }
    WriteSpotComments();
    if (plateComments_) {
        platePlaceholders_.clear();
        auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
        const bool local = PrefIsYes("UseLocalInkNames", false);
        for (int32_t i = 0; colors && i < colors->Count(); ++i) {
            auto* color = ObjectCast<Color6>(colors->At(i));
            if (!color)
                continue;
            // The comment is built as text first, because the place of the placeholder within it
            // has to be known before it goes out.
            std::string text;
            RunPostResource(text, 291, [&](char c) -> std::string {
                if (c == '1')
                    return PlateNameOf(color, local);
                return c == '2' ? kPlatePlaceholder : std::string();
            });
            MStream* out = emitter_->GetStream();
            const size_t at = text.find(kPlatePlaceholder);
            // The stream's position is read before the text is written: at 1200, with the
            // placeholder 40 bytes into the text, the entry is 1240. The text must then go out
            // unchanged, and nothing may be written in between, or the DCS writer would patch the
            // wrong bytes.
            platePlaceholders_.push_back(at == std::string::npos || !out ? -1
                                                                          : out->GetPosition() + static_cast<int32_t>(at));
            emitter_->Write(text);
        }
    }
    WriteFontComments();
    emitter_->WriteTemplate(82);
}

void PrintDoc::WriteSetup(bool end) {
    if (!emitter_)
        return;
    // WriteTrailer tests the same two tags for template 245, so they should not change while the
    // job is being written.
    if (GetTagBool(this, kSeparations) && GetTagBool(this, kSeparationComments)) {
        emitter_->WriteTemplate(243);
        emitter_->WriteTemplate(244);
    }
    emitter_->WriteTemplate(85);
    if (plateComments_)
        emitter_->WriteTemplate(296);
    // The job's dictionary (with the plates' procedures) and the procedures
    // of images the drawing engine writes (IMdict), in their level-1 forms
    // for "Level 1 output" or a level-1 printer: no colour spaces there.
    const bool levelOne = emitter_->IsLevelOneJob();
    emitter_->WriteTemplate(levelOne ? 342 : 251);
    emitter_->WriteTemplate(levelOne ? kIMdictTemplateLevel1 : kIMdictTemplate);
    if (!isEPS_)
        emitter_->WriteTemplate(86);
    emitter_->WriteTemplate(88);
    if (end)
        emitter_->WriteTemplate(89);
}

void PrintDoc::DownloadPrologFonts() {
    if (!emitter_ || GetTagBool(this, kFontsWhereUsed))
        return;
    // Sends the fonts the emitter has listed by now; a font noted later is not covered by this
    // call.
    DownloadJobFonts(emitter_->GetFonts(), emitter_->GetStream());
}

void PrintDoc::DownloadPseudoFonts() {
    if (emitter_ && IsDoubleByteMode() && GetTagBool(this, kPseudoFonts))
        emitter_->DownloadPseudoFonts();
}

void PrintDoc::WriteFontSetup(bool brackets) {
    if (!emitter_)
        return;
    if (brackets)
        emitter_->WriteTemplate(90);
    emitter_->WriteTemplate(83);
    // The fonts go between templates 83 and 84, which are written even when there is nothing to
    // download.
    emitter_->DownloadFonts();
    emitter_->WriteTemplate(84);
    // The description's own set-up code is written straight to the stream, so the line breaks here
    // separate it from the templates.
    if (const PrinterDescriptionWriters* writers = GetDescriptionWriters()) {
        emitter_->Write("\n");
        writers->WriteSetupCode(emitter_->GetStream());
        emitter_->Write("\n");
    }
    if (brackets)
        emitter_->WriteTemplate(91);
}

// Tries three ways in turn and stops at the first that writes something: the named paper of the
// description, a custom size, and last the plain quarter turn.
void PrintDoc::WritePaperSetup(bool turn) {
    if (!emitter_)
        return;
    const PrinterDescriptionWriters* writers = GetDescriptionWriters();
    // Despite its name this answers only template 235 at the end. WritePageSetup fills the same
    // template with the same four letters, and the two must stay alike.
    auto customSize = [this](char c) -> std::string {
        const Fixed w = RectWidth(paperRect_), h = RectHeight(paperRect_);
        switch (c) {
        case '0':
        case '4': return PSFixed(h);
        case '1':
        case '3': return PSFixed(w);
        default: return {};
        }
    };
    if (writers) {
        MStream* out = emitter_->GetStream();
        Object* custom = GetTagObject(this, kCustomPaper);
        if (!custom && writers->WritePaperSetup(Tag(this, kPaperName), IsRotated(), out))
            return;
        // A custom paper record skips the named paper altogether and supplies its own width and
        // height; a name the description could not serve falls back to the size of the current
        // paper.
        const FixedRect r = custom ? FixedRect{0, 0, GetTagFixed(custom, 7220), GetTagFixed(custom, 7228)}
                                   : paperRect_;
        // A transverse sheet is fed with its sides exchanged: 612 by 792 points is passed on as
        // width 792 and height 612.
        const bool transverse = GetTagBool(this, kTransverse);
        if (writers->WriteCustomPaperSize(transverse ? RectHeight(r) : RectWidth(r),
                                          transverse ? RectWidth(r) : RectHeight(r), 0, 0, transverse, out,
                                          emitter_->IsLevelOneJob()))
            return;
    }
    if (turn && IsRotated())
        emitter_->WriteTemplate(235, customSize);
}

void PrintDoc::BeginPage(bool comments) {
    if (!emitter_ || isEPS_)
        return;
    auto page = [this](char c) { return PageEscape(c); };
    if (comments)
        emitter_->WriteTemplate(113, page);
    emitter_->WriteTemplate(255, page);
}

void PrintDoc::WriteTransfer() {
    if (!emitter_)
        return;
    const bool inverted = GetTagBool(this, kNegative);
    const std::string name = Tag(this, kTransferName);
    // Stays false when the choice is not "Normalize", when there is no description, or when the
    // description has no such transfer. The built-in templates then step in, so an unserved
    // "Normalize" prints with the ordinary 137 or 139.
    bool written = false;
    if (name == "Normalize")
        if (const PrinterDescriptionWriters* writers = GetDescriptionWriters())
            written = writers->WriteTransfer(inverted ? "Normalized.Inverse" : "Normalized", emitter_->GetStream());
    if (!written) {
        if (name == "Posterize")
            emitter_->WriteTemplate(inverted ? 140 : 138);
        else
            emitter_->WriteTemplate(inverted ? 139 : 137);
        emitter_->WriteTemplate(135);
    }
    // Comes on top of whichever transfer was written. A negative "Posterize" thus gives 140, 135,
    // 136, and a negative one from the description is followed by 136 alone.
    if (inverted)
        emitter_->WriteTemplate(136);
}

// Writes everything that must be in force before the page's content, in nesting order: paper,
// graphics state, plate, screen, transfer, scale and resources. Each level opened is counted in
// pageLevels_, and EndPage has to be called with the same plate and plate comment setting to close
// them.
void PrintDoc::WritePageSetup(bool first, bool size, bool paper, bool ownScreen) {
    if (!emitter_)
        return;
    auto page = [this](char c) { return PageEscape(c); };
    // The levels the page opens go through the emitter, so that its state
    // cache follows them back at the page's end.
    pageLevels_ = 0;
    if (!isEPS_ && first)
        emitter_->WriteTemplate(114, page);
    if (!isEPS_) {
        // The paper's page device comes ahead of the page's graphics
        // state: a grestore puts back the device of its gsave, which would
        // undo the paper before the page is printed.
        if (paper)
            WritePaperSetup();
        else if (IsRotated())
            emitter_->WriteTemplate(235, [this](char c) -> std::string {
                switch (c) {
                case '0':
                case '4': return PSFixed(RectHeight(paperRect_));
                case '1':
                case '3': return PSFixed(RectWidth(paperRect_));
                default: return {};
                }
            });
    }
    if (!isEPS_ && first) {
        emitter_->SetState(kPSGsave);
        ++pageLevels_;
    }
    if (size)
        emitter_->WriteTemplate(105, page);
    const bool dcs = plateComments_;
    if (currentPlate_) {
        // PlateIndex counts from 0 and PlatePrints from 1. A plate that is switched off raises an
        // error, so the print loop has to pass over such plates itself.
        const int32_t index = PlateIndex() + 1;
        if (!PlatePrints(index))
            Raise(-1);
    }
    if (currentPlate_ && !dcs) {
        emitter_->WriteTemplate(93, page);
        emitter_->SetState(kPSGsave);
        ++pageLevels_;
        const int16_t kind = InkKind(currentPlate_);
        // Template 99 serves the kinds without a case below, such as spot inks. At level 1 the
        // numbers are mapped: black's 97 becomes 97 - 94 + 343 = 346, and 99 becomes 349.
        int32_t number = 99;
        switch (kind) {
        case kSpotBlackPlate: number = 97; break;
        case kSpotCyanPlate: number = 94; break;
        case kSpotMagentaPlate: number = 95; break;
        case kSpotYellowPlate: number = 96; break;
        case kSpotOrangePlate: number = 281; break;
        case kSpotGreenPlate: number = 282; break;
        default: break;
        }
        // A level-1 job's plates keep their inks without colour spaces
        // (templates 343 to 349 stand for 94 to 97, 281, 282 and 99).
        if (emitter_->IsLevelOneJob())
            number = number == 99 ? 349 : number == 281 ? 347 : number == 282 ? 348 : number - 94 + 343;
        emitter_->WriteTemplate(number, page);
        if (number != 99)
            emitter_->WriteTemplate(98, page);
        emitter_->WriteTemplate(100, page);
        emitter_->WriteTemplate(GetTagBool(this, kSpotsAsProcess) ? 280 : 279, page);
    } else {
        emitter_->WriteTemplate(101, page);
    }
    emitter_->WriteTemplate(102, page);
    if (!isEPS_)
        if (const PrinterDescriptionWriters* writers = GetDescriptionWriters()) {
            // A plate's own screen is its angle (the colour's screen
            // record); the ruling stays the description's.
            Fixed angle = kScreenAngleUnset;
            // The angle stays unset, and a null pointer is passed on, unless the caller wants the
            // plate's own screen and the colour has a record. Without a plate the writer is given
            // ink kind 0.
            if (ownScreen && currentPlate_) {
                SpotRecord record;
                if (currentPlate_->IsSpot(&record))
                    angle = record.angle;
            }
            writers->WriteScreen(Tag(this, kScreenChoice), currentPlate_ ? InkKind(currentPlate_) : 0,
                                 angle != kScreenAngleUnset ? &angle : nullptr, emitter_->GetStream());
        }
    emitter_->WriteTemplate(115, page);
    if (GetTagBool(this, kMirrored))
        emitter_->WriteTemplate(117, page);
    if (!isEPS_)
        WriteTransfer();
    // Covers the two modes in which the page is placed inside the printable area. It also governs
    // template 122 further down, which is added when there is a left or top mark margin.
    const bool inside = GetTagBool(this, kScaleToFit) || GetTagInt(this, kTiling) == kTilingAuto;
    if (inside)
        emitter_->WriteTemplate(118, page);
    // The accessors return 1.0 for a stored scale at or below 0, so such a scale writes no scaling
    // here and cannot flatten the page.
    if (HorizontalScale() != kFixedOne || VerticalScale() != kFixedOne)
        emitter_->WriteTemplate(120, page);
    if (isEPS_) {
        emitter_->WriteTemplate(253, page);
        // An EPS page gets a gsave level and a save inside it. EndPage must undo them the other
        // way round, the restore first and then the level.
        emitter_->SetState(kPSGsave);
        ++pageLevels_;
        emitter_->SetState(kPSSave);
        emitter_->WriteTemplate(119, page);
    } else {
        emitter_->WriteTemplate(121, page);
    }
    if (inside && (markMargins_[0] != 0 || markMargins_[3] != 0))
        emitter_->WriteTemplate(122, page);
    if (GetTagBool(this, kSeparations) && GetTagBool(this, kSeparationComments)) {
        emitter_->WriteTemplate(108, page);
        // The spot inks, then the document's standard inks (all five with
        // six-colour output, else the four process inks); each colour
        // takes its running number as its plate number.
        std::vector<Color6*> listed;
        if (MList* spots = emitter_->GetSpotInks())
            for (int32_t i = 0; i < spots->Count(); ++i)
                if (auto* c = ObjectCast<Color6>(spots->At(i)))
                    listed.push_back(c);
        DocMan* doc = GetDocument();
        Block* block = doc ? doc->AccessBlock() : nullptr;
        MList* inks = block ? block->GetInkList() : nullptr;
        const bool six = (emitter_->GetFlags() & kPSSixInks) != 0;
        for (int32_t i = 0; inks && i < inks->Count(); ++i)
            if (auto* ink = ObjectCast<SpotColor6>(inks->At(i))) {
                const int16_t kind = ink->GetSpotKind();
                // The range test depends on the cyan, magenta and yellow kinds having consecutive
                // values.
                const bool process = kind >= kSpotCyanPlate && kind <= kSpotYellowPlate;
                const bool extra = kind == kSpotOrangePlate || kind == kSpotGreenPlate;
                if ((process || (six && extra)) && std::find(listed.begin(), listed.end(), ink) == listed.end())
                    listed.push_back(ink);
            }
        uint16_t number = 0;
        for (Color6* color : listed) {
            emitter_->WriteTemplate(109, [color](char c) {
                return c == '1' || c == '2' ? Escaped(color->GetNameText()) : std::string();
            });
            SpotRecord record;
            if (color->IsSpot(&record)) {
                // The record was read whole and goes back with just the number changed, so its
                // other fields keep their values. The number also advances for a colour without a
                // record: if the second of three has none, the others get 0 and 2.
                record.number = number;
                color->AccessScreen(&record, false);
            }
            ++number;
        }
        emitter_->WriteTemplate(111, page);
    }
    emitter_->WriteResources();
    WriteUserPostScript();
    if (!isEPS_ && first)
        emitter_->WriteTemplate(123, page);
    if (currentPlate_) {
        const int16_t kind = InkKind(currentPlate_);
        // The six-ink plate the writers separate for: 0..5 cyan, magenta,
        // yellow, black, orange, green; a spot plate none.
        int16_t plate = -1;
        switch (kind) {
        case kSpotCyanPlate: plate = 0; break;
        case kSpotMagentaPlate: plate = 1; break;
        case kSpotYellowPlate: plate = 2; break;
        case kSpotBlackPlate: plate = 3; break;
        case kSpotOrangePlate: plate = 4; break;
        case kSpotGreenPlate: plate = 5; break;
        default: break;
        }
        emitter_->SetSixInkPlate(plate);
    }
}

void PrintDoc::WritePageBody() {
    if (!emitter_)
        return;
    auto page = [this](char c) { return PageEscape(c); };
    if (GetTagBool(this, kBottomLabel))
        emitter_->WriteTemplate(EditionTemplate(248), page);
    if (GetTagBool(this, kTopLabel))
        emitter_->WriteTemplate(EditionTemplate(126), page);
    if (GetTagBool(this, kRegistrationMarks))
        emitter_->WriteTemplate(EditionTemplate(127), page);
    if (GetTagBool(this, kCropMarks))
        emitter_->WriteTemplate(EditionTemplate(128), page);
    // Tile marks go only on sides where another tile adjoins. With two tiles across and one down,
    // column 0 gets 131 and column 1 gets 132, while the middle tile of three by three gets all
    // four.
    if (TileCount() > 1 && GetTagBool(this, kCropMarks)) {
        if (tileRow_ > 0)
            emitter_->WriteTemplate(130, page);
        if (tileRow_ < tilesDown_ - 1)
            emitter_->WriteTemplate(129, page);
        if (tileColumn_ < tilesAcross_ - 1)
            emitter_->WriteTemplate(131, page);
        if (tileColumn_ > 0)
            emitter_->WriteTemplate(132, page);
    }
    if (!isEPS_)
        emitter_->WriteTemplate(emitter_->IsLevelOneJob() ? 352 : 133, page);
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    // Also needed below: while a print area is being printed and the emitter holds a selection
    // area, a selection-only job writes the layers and not the selected elements.
    const bool printArea = doc && MStringIsYes(ObjectCast<MString>(doc->GetValue("DoingPrintArea")));
    // The figures drawn more than once on this tile (beneath a lens) are
    // defined once as procedures ahead of the content.
    if (OPtr<MList> procs{CollectProcedurePaths()}) {
        MList* candidates = emitter_->GetFigureCandidates();
        // Candidates left by an earlier page or tile must go, since the list is gathered anew for
        // the tile being written.
        candidates->RemoveAll();
        for (int32_t i = 0; i < procs->Count(); ++i)
            candidates->Append(procs->At(i));
        WriteFigureProcs(emitter_.get());
        // The procedures written, their section is closed.
        if (const auto* defined = emitter_->GetDefinedFigures(); defined && !defined->empty())
            emitter_->WriteTemplate(299);
    }
    if (GetTagBool(this, kSelectionOnly) && !(printArea && emitter_->GetSelectionArea())) {
        WriteSelection(block);
    } else {
        MList* layers = block ? block->GetLayerList() : nullptr;
        // Layers are written in list order, so a later one paints over those before it.
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                layer->WritePSChildren(emitter_.get());
    }
    emitter_->CloseKeptDefinitions();
}

void PrintDoc::WriteSelection(Block* block) {
    DocMan* doc = GetDocument();
    List* selection = doc ? doc->GetSelection() : nullptr;
    Object* black = block ? block->GetBlack() : nullptr;
    // The state starts from the document's black, or from a null when there is no document, and
    // the save that follows encloses the whole selection up to the restore at the end.
    emitter_->SetState(kPSDefaults, &black);
    emitter_->SetState(kPSSave);
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (!element)
            continue;
        // A cancel ends the job.
        if (!PrintAbortCheck())
            Raise(0);
        FixedRect box{};
        // The element's transformed bounds are tested against the clip before anything is written,
        // so elements off the current tile cost no output and skip the two bookkeeping calls
        // below.
        element->GetBBoxXformed(true, nullptr, &box);
        if (!emitter_->ClipIntersects(&box))
            continue;
        element->WritePS(emitter_.get());
        emitter_->ElementWritten();
        emitter_->SetState(kPSReclaimStep);
    }
    emitter_->SetState(kPSRestore);
}

void PrintDoc::EndPage(bool showpage, bool copies, int32_t copyCount) {
    if (!emitter_)
        return;
    auto page = [this](char c) { return PageEscape(c); };
    if (currentPlate_)
        emitter_->WriteTemplate(103, page);
    if (isEPS_)
        emitter_->SetState(kPSRestore);
    // Closes one level if one is open, but writes template 107 in either case: a page set up with
    // first false and no plate has no level to close and still gets its 107.
    auto closeLevel = [&] {
        if (pageLevels_ > 0) {
            emitter_->SetState(kPSGrestore);
            --pageLevels_;
        }
        emitter_->WriteTemplate(107, page);
    };
    closeLevel();
    // This must be the same condition under which WritePageSetup opened the plate's level. A first
    // page with a plate has two levels open and is closed twice; with plate comments on there is
    // one, closed above.
    if (currentPlate_ && !plateComments_)
        closeLevel();
    if (showpage)
        emitter_->WriteTemplate(106, page);
    if (copies) {
        // PostScript's showpage reads #copies, so a count of 3 written here as "/#copies 3 def"
        // does not affect a page already shown by the step before.
        emitter_->Write("/#copies " + std::to_string(copyCount) + " def\n");
        emitter_->WriteTemplate(49, page);
    }
}

void PrintDoc::WriteTrailer(bool comments) {
    if (!emitter_)
        return;
    auto page = [this](char c) { return PageEscape(c); };
    if (comments)
        emitter_->WriteTemplate(104, page);
    if (GetTagBool(this, kSeparations) && GetTagBool(this, kSeparationComments))
        emitter_->WriteTemplate(245, page);
    // The same font comments as in the header, repeated at the end of the job from the font list
    // as it stands now.
    WriteFontComments();
}

}  // namespace iw
