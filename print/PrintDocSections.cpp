// The PostScript sections of a print job (PrintDoc): header comments,
// document setup, page setup, page body, page end and trailer, each from
// numbered templates with the page and header escapes filled in here.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fonts/PSFontDownload.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Resources/LanguageStrings.h"
#include "print/PrintDoc.h"
#include "print/PrinterDescriptionWriters.h"

namespace iw {

namespace printdoc_sections_detail {

using namespace printtag;

constexpr int32_t kJobTextList = 20163;

std::string Long(int64_t v) {
    return std::to_string(v);
}

// A PostScript string's body: backslash, parentheses and bytes outside
// printable ASCII escaped.
std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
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

int64_t Floor(Fixed v) {
    return static_cast<int64_t>(std::floor(FixedToDouble(v)));
}
int64_t Ceil(Fixed v) {
    return static_cast<int64_t>(std::ceil(FixedToDouble(v)));
}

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

int16_t InkKind(Color6* color) {
    if (auto* spot = ObjectCast<SpotColor6>(color))
        return spot->GetSpotKind();
    return color ? kSpotBlackPlate : kSpotInk;
}

}  // namespace printdoc_sections_detail

using namespace printdoc_sections_detail;

int32_t PrintDoc::PlateIndex() const {
    auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
    return currentPlate_ && colors ? std::max(colors->IndexOf(currentPlate_), 0) : 0;
}

std::string PrintDoc::PlateName() const {
    if (!currentPlate_)
        return "Composite";
    switch (InkKind(currentPlate_)) {
    case kSpotBlackPlate: return "Black";
    case kSpotCyanPlate: return "Cyan";
    case kSpotMagentaPlate: return "Magenta";
    case kSpotYellowPlate: return "Yellow";
    case kSpotOrangePlate: return "Orange";
    case kSpotGreenPlate: return "Green";
    default: return Escaped(currentPlate_->GetNameText());
    }
}

std::string PrintDoc::HeaderEscape(char c) {
    const bool pageBox = GetTagBool(this, kEpsPageBox);
    switch (c) {
    case '0': return Tag(this, kTitle);
    case '1': return documentName_;
    case '3': return LoadLanguageListString(kJobTextList, 26);
    case '4': {
        std::string comment = Tag(this, kComment);
        if (comment.size() > 200)
            comment.resize(200);
        return comment;
    }
    case '6': return Long(pageNumber_);
    case '2':
    case '5': {
        if (pageBox)
            return "0 0 " + Long(RectWidth(pageRect_) >> 16) + " " + Long(RectHeight(pageRect_) >> 16);
        const FixedRect b = EpsBounds();
        if (c == '2')
            return "0 0 " + Long(Ceil(b.x1 - b.x0)) + " " + Long(Ceil(b.y1 - b.y0));
        return Long(Floor(pageRect_.x0 - b.x0)) + " " + Long(Floor(pageRect_.y0 - b.y0)) + " " +
               Long(Floor(pageRect_.x1 - b.x0)) + " " + Long(Floor(pageRect_.y1 - b.y0));
    }
    default: return {};
    }
}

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
        Fixed offset = 72 * kFixedOne * PlateIndex();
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
    case 'P': {
        const FixedRect b = GetTagBool(this, kEpsPageBox) ? pageRect_ : EpsBounds();
        return Long(-Floor(b.x0)) + " " + Long(-Floor(b.y0));
    }
    case 'Q':
        return currentPlate_ ? Escaped(currentPlate_->GetNameText()) : LoadLanguageListString(kJobTextList, 19);
    case 'R': return PlateName();
    case 'U': {
        const int32_t n = GetTagInt(this, kSetupCount);
        return Long(n == 0 ? 256 : n);
    }
    case 'V': return GetTagInt(this, kSetupCount) != 0 ? "true" : "false";
    case 'W': return GetTagBool(this, kSeparations) ? "256" : "0";
    case 'Y': return Tag(this, kPaperName);
    case 'Z': ++pagesWritten_; return Long(pageNumber_);
    case 'a': return Escaped(Tag(this, kTitle));
    case 'b': return Escaped(documentName_);
    case 'c': return Long(tilesDown_ - tileRow_);
    case 'd': return Long(tilesDown_);
    case 'e': return Long(tileColumn_ + 1);
    case 'f': return Long(tilesAcross_);
    case 'g': return Long(pageNumber_ == 0 ? 1 : pageNumber_);
    case 'h': return Long(GetPageCount());
    case 'i': return LoadLanguageListString(kJobTextList, 28);
    case 'j': return LoadLanguageListString(kJobTextList, 29);
    case 'k': return LoadLanguageListString(kJobTextList, 30);
    case 'm': {
        if (GetTagBool(this, kEpsPageBox))
            return "0";
        const FixedRect b = EpsBounds();
        return Long(Floor(b.x0)) + " " + Long(Floor(b.y0)) + " " + Long(Ceil(b.x1)) + " " + Long(Ceil(b.y1));
    }
    default: return {};
    }
}

void PrintDoc::WriteSpotComments() {
    MList* spots = emitter_->GetSpotInks();
    auto escapes = [](Color6* color) {
        return [color](char c) -> std::string {
            switch (c) {
            case '0': {
                uint16_t cmyk[4] = {};
                color->GetCMYK(cmyk);
                std::string out;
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
    int32_t written = 0;
    for (int32_t i = 0; spots && i < spots->Count(); ++i)
        if (auto* spot = ObjectCast<Color6>(spots->At(i)); spot && !spot->IsTint())
            emitter_->WriteTemplate(written++ == 0 ? 74 : 75, escapes(spot));
    written = 0;
    for (int32_t i = 0; spots && i < spots->Count(); ++i)
        if (auto* spot = ObjectCast<Color6>(spots->At(i)); spot && !spot->IsTint())
            emitter_->WriteTemplate(written++ == 0 ? 76 : 78, escapes(spot));
}

void PrintDoc::WriteHeader() {
    pagesWritten_ = 0;
    if (!emitter_)
        return;
    auto header = [this](char c) { return HeaderEscape(c); };
    emitter_->WriteTemplate((emitter_->GetFlags() & kPSEps) ? 70 : 285);
    emitter_->WriteTemplate(71, header);
    emitter_->WriteTemplate(72);
    if (const uint16_t used = emitter_->GetPlates()) {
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
    emitter_->WriteTemplate(82);
}

void PrintDoc::WriteSetup(bool end) {
    if (!emitter_)
        return;
    if (GetTagBool(this, kSeparations) && GetTagBool(this, kSeparationComments)) {
        emitter_->WriteTemplate(243);
        emitter_->WriteTemplate(244);
    }
    emitter_->WriteTemplate(85);
    emitter_->WriteTemplate(251);
    if (!isEPS_)
        emitter_->WriteTemplate(86);
    emitter_->WriteTemplate(88);
    if (end)
        emitter_->WriteTemplate(89);
}

void PrintDoc::DownloadPrologFonts() {
    if (!emitter_ || GetTagBool(this, kFontsWhereUsed))
        return;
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
    emitter_->DownloadFonts();
    emitter_->WriteTemplate(84);
    if (const PrinterDescriptionWriters* writers = GetDescriptionWriters()) {
        emitter_->Write("\n");
        writers->WriteSetupCode(emitter_->GetStream());
        emitter_->Write("\n");
    }
    if (brackets)
        emitter_->WriteTemplate(91);
}

void PrintDoc::WritePaperSetup() {
    if (!emitter_)
        return;
    const PrinterDescriptionWriters* writers = GetDescriptionWriters();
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
        const FixedRect r = custom ? FixedRect{0, 0, GetTagFixed(custom, 7220), GetTagFixed(custom, 7228)}
                                   : paperRect_;
        const bool transverse = GetTagBool(this, kTransverse);
        if (writers->WriteCustomPaperSize(transverse ? RectHeight(r) : RectWidth(r),
                                          transverse ? RectWidth(r) : RectHeight(r), 0, 0, transverse, out))
            return;
    }
    if (IsRotated())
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
    if (inverted)
        emitter_->WriteTemplate(136);
}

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
    const bool dcs = false;  // the DCS writer's plate comments come with its export
    if (currentPlate_) {
        const int32_t index = PlateIndex() + 1;
        if (!PlatePrints(index))
            Raise(-1);
        emitter_->WriteTemplate(93, page);
        emitter_->SetState(kPSGsave);
        ++pageLevels_;
        const int16_t kind = InkKind(currentPlate_);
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
        emitter_->WriteTemplate(number, page);
        if (number != 99)
            emitter_->WriteTemplate(98, page);
        emitter_->WriteTemplate(100, page);
        emitter_->WriteTemplate(GetTagBool(this, kSpotsAsProcess) ? 280 : 279, page);
    } else {
        (void)dcs;
        emitter_->WriteTemplate(101, page);
    }
    emitter_->WriteTemplate(102, page);
    if (!isEPS_)
        if (const PrinterDescriptionWriters* writers = GetDescriptionWriters()) {
            // A plate's own screen is its angle (the colour's screen
            // record); the ruling stays the description's.
            Fixed angle = kScreenAngleUnset;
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
    const bool inside = GetTagBool(this, kScaleToFit) || GetTagInt(this, kTiling) == kTilingAuto;
    if (inside)
        emitter_->WriteTemplate(118, page);
    if (HorizontalScale() != kFixedOne || VerticalScale() != kFixedOne)
        emitter_->WriteTemplate(120, page);
    if (isEPS_) {
        emitter_->WriteTemplate(253, page);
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
        auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
        for (int32_t i = 0; colors && i < colors->Count(); ++i)
            if (auto* color = ObjectCast<Color6>(colors->At(i)))
                emitter_->WriteTemplate(109, [color](char c) {
                    return c == '1' || c == '2' ? Escaped(color->GetNameText()) : std::string();
                });
        emitter_->WriteTemplate(111, page);
    }
    emitter_->WriteResources();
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
        emitter_->WriteTemplate(248, page);
    if (GetTagBool(this, kTopLabel))
        emitter_->WriteTemplate(126, page);
    if (GetTagBool(this, kRegistrationMarks))
        emitter_->WriteTemplate(127, page);
    if (GetTagBool(this, kCropMarks))
        emitter_->WriteTemplate(128, page);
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
        emitter_->WriteTemplate(133, page);
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            layer->WritePSChildren(emitter_.get());
    emitter_->CloseKeptDefinitions();
}

void PrintDoc::EndPage(bool showpage, bool copies, int32_t copyCount) {
    if (!emitter_)
        return;
    auto page = [this](char c) { return PageEscape(c); };
    if (currentPlate_)
        emitter_->WriteTemplate(103, page);
    if (isEPS_)
        emitter_->SetState(kPSRestore);
    auto closeLevel = [&] {
        if (pageLevels_ > 0) {
            emitter_->SetState(kPSGrestore);
            --pageLevels_;
        }
        emitter_->WriteTemplate(107, page);
    };
    closeLevel();
    if (currentPlate_)
        closeLevel();
    if (showpage)
        emitter_->WriteTemplate(106, page);
    if (copies) {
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
}

}  // namespace iw
