/*
 * Turns a document and its print settings into the state of a PostScript job: the emitter, the ink
 * plates, and the paper, scale and tile geometry of the current page. Settings are tagged values
 * in the object itself, and computed results such as rotation and fitted scale go back into the
 * same store. Init fills the store before it creates the emitter, whose pre-pass finds the inks
 * for the plate lists. Prepare then hands the settings to the emitter and runs SetupPage, which
 * ends by choosing the first tile and plate. Output gathers in the emitter until FlushToStream
 * moves it on.
 */
#include "print/PrintDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Pages.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/MStream.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "print/PPDParser.h"
#include "print/PrinterDescriptionWriters.h"

namespace iw {

IW_REGISTER_CLASS(PrintDoc);

namespace printdoc_detail {

using namespace printtag;

constexpr Fixed Pt(int32_t points) {
    return points * kFixedOne;
}

// The pre-pass flag that has the elements register the procedure sets
// their PostScript calls (gradients, effects, tiles) as well as their
// colours and fonts.
constexpr int32_t kPrePassResources = 1;

// Bit 0 of a colour's plate record (its spot flags): the plate prints.
constexpr uint16_t kPlatePrints = 0x1;

// Six-colour printing needs a six-colour press: off until the user asks.
const PrefDefault kSixColorDefault(kSixColorPref, "No");

Fixed Width(const FixedRect& r) {
    return r.x1 - r.x0;
}
Fixed Height(const FixedRect& r) {
    return r.y1 - r.y0;
}

// The rectangle turned by 90 degrees inside a paper of the given height:
// (x, y) goes to (height - y, x), so the paper (0, 0, w, h) becomes
// (0, 0, h, w).
FixedRect Turned(const FixedRect& r, Fixed paperHeight) {
    // On paper 612 by 792 the rectangle (18, 36, 594, 756) becomes (36, 18, 756, 594): the old
    // bottom and top margins of 36 end up at the sides.
    return FixedRect{paperHeight - r.y1, r.x0, paperHeight - r.y0, r.x1};
}

// A 16.16 value rounded to whole points (still 16.16).
Fixed RoundPoints(Fixed v) {
    // Halves go up, also below zero: 611.5 gives 612 and -1.5 gives -1. The sum is made in 64 bits
    // so that a value near the top of the range cannot overflow.
    return static_cast<Fixed>(((static_cast<int64_t>(v) + 0x8000) >> 16) << 16);
}

// ceiling(num / den) for den > 0, at least 1, held in 16 bits.
int16_t CeilingCount(Fixed num, Fixed den) {
    // A divisor of zero or less comes up when margins and overlap use up the whole sheet; one tile
    // is the answer then, not a division by zero.
    if (den <= 0 || num <= 0)
        return 1;
    // 1400 over 700 gives exactly 2, and 1401 over 700 gives 3.
    const int64_t n = (static_cast<int64_t>(num) + den - 1) / den;
    return static_cast<int16_t>(std::clamp<int64_t>(n, 1, 32767));
}

// The page record of a custom paper or the driver's printable area: the
// record's position (7204, 7212) and size (7220, 7228), as page records
// keep them.
FixedRect RecordRect(const Object* record) {
    const Fixed x = GetTagFixed(record, tag::kPageX);
    const Fixed y = GetTagFixed(record, tag::kPageY);
    return FixedRect{x, y, x + GetTagFixed(record, tag::kPageWidth), y + GetTagFixed(record, tag::kPageHeight)};
}

// The driver's printable area as the print dialog stores it: four numbers
// "left top right bottom" in points. Corners are normalised; anything but
// four finite numbers within the page range leaves the area unread.
bool PrintableAreaText(const MString* text, FixedRect* area) {
    char buffer[kTagStringBufferSize] = {};
    text->GetCString(buffer, kTagStringBufferSize);
    double v[4] = {};
    const char* at = buffer;
    for (double& value : v) {
        char* end = nullptr;
        value = std::strtod(at, &end);
        // An unmoved end pointer means that no number was found. strtod also accepts "inf" and
        // "nan", hence the finite test, and the bound of 32767 keeps the later product with
        // kFixedOne inside 32 bits.
        if (end == at || !std::isfinite(value) || std::fabs(value) > 32767.0)
            return false;
        at = end;
    }
    while (*at == ' ' || *at == '\t')
        ++at;
    // Only blanks and tabs may follow the fourth number; a fifth number or a unit rejects the
    // whole text, and area has not been touched yet.
    if (*at != 0)
        return false;
    auto fixed = [](double d) { return static_cast<Fixed>(std::lround(d * kFixedOne)); };
    *area = FixedRect{fixed(std::min(v[0], v[2])), fixed(std::min(v[1], v[3])), fixed(std::max(v[0], v[2])),
                      fixed(std::max(v[1], v[3]))};
    return true;
}

// The ink kind of a plate colour: 1 black, 2 cyan, 3 magenta, 4 yellow,
// 6 orange, 7 green (the process inks), 0 a spot ink.
int16_t PlateInkKind(Color6* color) {
    // A colour that is not a SpotColor6 counts as the black plate; only a null colour falls
    // through to the spot kind.
    if (auto* spot = ObjectCast<SpotColor6>(color))
        return spot->GetSpotKind();
    return color ? kSpotBlackPlate : kSpotInk;
}

}  // namespace printdoc_detail

using namespace printdoc_detail;

PrintDoc::PrintDoc() = default;

PrintDoc::~PrintDoc() = default;

PrintDoc* PrintDoc::Create(DocMan* document, MStream* stream, bool createEmitter, bool eps, bool emitterFlag8) {
    return NewObjectInitWith<PrintDoc>([&](PrintDoc& p) {
        p.Init(classid::kPrintDoc, document, stream, createEmitter, eps, emitterFlag8);
    });
}

// The order matters: defaults first, then the document's settings over them, then the description,
// and the emitter last, because CreateEmitter reads resolution, flatness and the selection switch
// from the store. Without createEmitter the stream is only remembered and emitter_ stays null, a
// state the other methods test for.
void PrintDoc::Init(int32_t classId, DocMan* document, MStream* stream, bool createEmitter, bool eps,
                    bool emitterFlag8) {
    VDict::Init(classId);
    emitter_ = nullptr;
    isEPS_ = eps;
    StoreDefaults(eps);
    PutTagObject(this, kDocument, document);
    if (!eps) {
        // A print job starts from the settings the document keeps (the
        // print dialog's, when it has been run), then takes the document
        // printer's description.
        if (IWDocHeader* header = document ? document->GetHeader() : nullptr)
            header->ExportSettings(this);
        // StoreDefaults writes no description for a print job, so a state other than 0 comes from
        // the exported settings, and that choice is kept.
        if (TagState(kDescription) == 0)
            BindPrinterDescription(JobPrinterDescriptionFor(document).get());
    }
    if (document) {
        document->GetFileName(&documentName_);
        if (documentName_.size() > 260)
            documentName_.resize(260);
    }
    // Has to come before CreateEmitter, whose NotePageInks records this job's colours on the same
    // page elements; afterwards it would wipe them.
    ClearPageInks();
    if (createEmitter)
        CreateEmitter(document, stream, emitterFlag8);
    else
        stream_ = stream;
}

void PrintDoc::StoreDefaults(bool eps) {
    PutTagBool(this, kFontsWhereUsed, false);
    PutTagBool(this, kEmitter20, false);
    PutTagBool(this, kUseDescription, true);
    PutTagFixed(this, kPaperWidth, 0);
    PutTagFixed(this, kPaperHeight, 0);
    PutTagObject(this, kDriverPrintable, nullptr);
    PutTagBool(this, kEpsPageBox, false);
    PutTagBool(this, kSeparationComments, true);
    PutTagFixed(this, kScaleX, kFixedOne);
    PutTagFixed(this, kScaleY, kFixedOne);
    PutTagInt(this, kResolution, 300);
    PutTagFixed(this, kScreenFrequency, Pt(60));
    PutTagBool(this, kSeparations, false);
    PutTagBool(this, kSpotsAsProcess, false);
    PutTagBool(this, kIgnoreHalftones, false);
    if (IsDoubleByteMode())
        PutTagBool(this, kPseudoFonts, true);
    // A print job stops here, since Init lets the document's settings supply the rest. An EPS
    // skips that step and gets explicit neutral values for marks, tiling, names and description
    // instead.
    if (!eps)
        return;
    for (TagId id : {kCropMarks, kRegistrationMarks, kMirrored, kRotated, kUserRotated, kNegative, kEmitter8Off,
                     kTopLabel, kBottomLabel, kScaleToFit, kEmitter40Off})
        PutTagBool(this, id, false);
    PutTagFixed(this, kOverlap, 0);
    PutTagFixed(this, kEmitter400, 0);
    PutTagInt(this, kTiling, kTilingNone);
    PutTagInt(this, kResetInteger, 0);
    PutTagInt(this, kFlatness, 0);
    for (TagId id : {kTransferName, kPaperName, kDescriptionChoice, kScreenChoice})
        PutTagString(this, id, "");
    for (TagId id : {kResetObject, kDescription, kCustomPaper})
        PutTagObject(this, id, nullptr);
    PutTagInt(this, kSetupCount, 256);
}

// A null parser still replaces the bound description but leaves the use flag and the paper name as
// they were.
void PrintDoc::BindPrinterDescription(PPDParser* parser) {
    PutTagObject(this, kDescription, parser);
    if (!parser)
        return;
    PutTagBool(this, kUseDescription, true);
    // The job prints on the description's default paper unless a paper
    // was named.
    char name[kTagStringBufferSize];
    if (GetTagString(this, kPaperName, name)[0] == '\0' && parser->FindPaper(parser->GetDefaultPaper()))
        PutTagString(this, kPaperName, parser->GetDefaultPaper());
}

DocMan* PrintDoc::GetDocument() const {
    return ObjectCast<DocMan>(GetTagObject(this, kDocument));
}

int32_t PrintDoc::GetPageCount() const {
    DocMan* doc = GetDocument();
    MList* pages = doc ? doc->GetPageList() : nullptr;
    return pages ? pages->Count() : 0;
}

void PrintDoc::ClearPageInks() {
    DocMan* doc = GetDocument();
    MList* pages = doc ? doc->GetPageList() : nullptr;
    for (int32_t i = 0; pages && i < pages->Count(); ++i)
        if (PageElem* elem = doc->FindPageElem(pages->At(i)))
            elem->ClearColors();
}

// Creates the emitter, lets the elements register what they need, and derives the plate lists from
// the inks found. The steps build on each other: no ink is known before the pre-pass, and no plate
// before the inks.
void PrintDoc::CreateEmitter(DocMan* document, MStream* stream, bool emitterFlag8) {
    stream_ = stream;
    emitter_ = PSEmitter::Create(nullptr, static_cast<int16_t>(GetTagInt(this, kResolution)),
                                 static_cast<int16_t>(GetTagInt(this, kFlatness)), emitterFlag8 ? 0x8 : 0);
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    // The pre-pass: what the elements need before the pages (templates,
    // fonts, colours, tiles), over the whole world.
    FixedRect world{-kPrintWorld, -kPrintWorld, kPrintWorld, kPrintWorld};
    // In double-byte mode the pre-pass runs with pseudo fonts on, whatever the job asked for; the
    // mode chosen in kPseudoFonts is set once the elements have been visited.
    if (IsDoubleByteMode())
        emitter_->SetPseudoFontMode(true);
    bool prescanned = false;
    if (GetTagBool(this, kSelectionOnly) && document) {
        List* selection = document->GetSelection();
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            if (auto* element = ObjectCast<Element>(selection->At(i))) {
                element->CollectPSUsage(emitter_.get(), &world, kPrePassResources);
                prescanned = true;
            }
    }
    (void)prescanned;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            layer->CollectPSUsage(emitter_.get(), &world, kPrePassResources);
    emitter_->SetPseudoFontMode(GetTagBool(this, kPseudoFonts));
    // The collected double-byte characters' pseudo fonts join the job's
    // fonts, so that the font section downloads and defines them.
    if (emitter_->PseudoFontMode())
        emitter_->RegisterPseudoFonts();
    // Needs the spot inks that the pre-pass has just collected in the emitter.
    NotePageInks(document);
    // The colours to separate, in plate order: black, cyan, magenta,
    // yellow, orange and green, then the spot inks in the order of their
    // first use.
    OPtr<MList> colors(NewMList(classid::kColor6));
    if (block) {
        if (Color6* black = block->GetBlack())
            colors->Append(black);
        MList* inks = block->GetInkList();
        for (int16_t kind : {kSpotCyanPlate, kSpotMagentaPlate, kSpotYellowPlate, kSpotOrangePlate, kSpotGreenPlate})
            for (int32_t i = 0; inks && i < inks->Count(); ++i)
                if (auto* ink = ObjectCast<SpotColor6>(inks->At(i)); ink && ink->GetSpotKind() == kind)
                    colors->Append(ink);
    }
    // An ink of the block's list can turn up again among the emitter's spot inks; the search keeps
    // it to a single plate.
    if (MList* spots = emitter_->GetSpotInks())
        for (int32_t i = 0; i < spots->Count(); ++i)
            if (colors->IndexOf(spots->At(i)) < 0)
                colors->Append(spots->At(i));
    // A colour whose plate record is switched not to print has no plate.
    for (int32_t i = colors->Count() - 1; i >= 0; --i) {
        // The walk runs from the end because a removal moves the later entries down, and those
        // have been visited already.
        SpotRecord record;
        auto* color = ObjectCast<Color6>(colors->At(i));
        if (color && color->IsSpot(&record) && (record.flags & kPlatePrints) == 0)
            colors->RemoveAt(i);
    }
    PutTagObject(this, kSeparatedColors, colors.get());
    OPtr<MList> plates(static_cast<MList*>(colors->Clone()));
    PutTagObject(this, kPlateList, plates.get());
    // Entry n - 1 belongs to plate n of both lists. All plates start switched on, and EnablePlates
    // may then narrow the choice.
    platePrints_.assign(static_cast<size_t>(colors->Count()), true);
    EnablePlates();
}

// Records on the page elements which spot inks the printing layers use, so that PlateHasInk can
// later leave out a plate that would come out blank. Each use is passed to every page with the
// bounds of the element; no overlap is tested here. Without spot inks nothing is recorded.
void PrintDoc::NotePageInks(DocMan* document) {
    MList* spots = emitter_ ? emitter_->GetSpotInks() : nullptr;
    MList* pages = document ? document->GetPageList() : nullptr;
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!spots || spots->Count() == 0 || !pages || !layers)
        return;
    std::vector<PageElem*> elems;
    for (int32_t i = 0; i < pages->Count(); ++i)
        if (PageElem* elem = document->FindPageElem(pages->At(i)))
            elems.push_back(elem);
    // While Init is running, the job's settings are not in these flags yet; BuildSettingsWord adds
    // them in Prepare.
    const int32_t flags = emitter_->GetFlags();
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsPagesLayer() || !layer->PrintsWith(flags))
            continue;
        for (int16_t j = 0; j < layer->GetCount(); ++j) {
            Element* element = layer->GetElem(j);
            if (!element)
                continue;
            FixedRect box{};
            element->GetBBoxXformed(true, nullptr, &box);
            for (int32_t k = 0; k < spots->Count(); ++k)
                if (element->UsesColor(spots->At(k), 0, false, document))
                    for (PageElem* elem : elems)
                        elem->NoteColor(spots->At(k), box);
        }
    }
}

// Lists the figures on the current tile that lie under a lens and are therefore drawn more than
// once. Layers are walked from the last to the first and a figure is compared only with lenses met
// before it, so the walking order is part of the result. It reads tileRect_, so a tile must have
// been selected. The result is a new list, or null when nothing qualifies.
MList* PrintDoc::CollectProcedurePaths() {
    MString* pref = GetPrefValue("MaxProcedurizedPaths");
    const std::string text = pref ? pref->GetString() : std::string("1000");
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // A missing preference means 1000. Text without a leading number, zero or a negative number
    // turns the collection off.
    if (text.empty() || end == text.c_str() || parsed < 1)
        return nullptr;
    // The cap is applied before the value is narrowed to 32 bits: "20000" gives 10000.
    const int32_t limit = static_cast<int32_t>(std::min<long>(parsed, 10000));
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return nullptr;
    // The comparisons are strict, so rectangles that merely share an edge do not meet.
    auto meets = [](const FixedRect& a, const FixedRect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    auto contains = [](const FixedRect& outer, const FixedRect& inner) {
        return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
    };
    constexpr size_t kRemembered = 16;
    std::vector<FixedRect> remembered;
    std::vector<Element*> stored;
    int32_t count = 0;
    const bool skipHidden = emitter_ && (emitter_->GetFlags() & 0x8) != 0;
    for (int32_t i = layers->Count() - 1; i >= 0; --i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || layer->GetCount() == 0 ||
            !layer->IsForeground() || (skipHidden && !layer->IsVisible()))
            continue;
        for (int16_t j = 0; j < layer->GetCount(); ++j) {
            Element* figure = layer->GetElem(j);
            if (!figure || !figure->IsKindOf(classid::kFigure))
                continue;
            FixedRect box{};
            figure->GetBBoxXformed(true, nullptr, &box);
            // Tested before the figure's own bounds are remembered below; otherwise every lens
            // would lie under itself.
            if (meets(box, tileRect_) &&
                std::any_of(remembered.begin(), remembered.end(), [&](const FixedRect& r) { return meets(box, r); })) {
                // Once limit figures are stored, the newest replaces the oldest. With a limit of 3
                // the fourth figure arrives with count 3 and goes to slot 3 % 3 = 0, so the list
                // holds the last three met, though no longer in the order met.
                if (count < limit)
                    stored.push_back(figure);
                else
                    stored[static_cast<size_t>(count % limit)] = figure;
                ++count;
            }
            // A figure that draws what lies beneath it (a lens) overlaps
            // the figures under its bounds: they are drawn twice.
            if (!ObjectCast<LensFill>(figure->GetFill()))
                continue;
            bool absorbed = false;
            // Bounds inside a remembered rectangle add nothing, and bounds that enclose one take
            // its place, which saves the few slots for areas that really differ. A partial overlap
            // needs a slot of its own.
            for (FixedRect& r : remembered) {
                if (contains(r, box)) {
                    absorbed = true;
                    break;
                }
                if (contains(box, r)) {
                    r = box;
                    absorbed = true;
                    break;
                }
            }
            // When all 16 slots are taken, a further lens area is ignored; figures under that area
            // alone are then not collected.
            if (!absorbed && remembered.size() < kRemembered)
                remembered.push_back(box);
        }
    }
    if (stored.empty())
        return nullptr;
    MList* list = NewMList(classid::kElement);
    for (Element* figure : stored)
        list->Append(figure);
    return list;
}

// Decides by position in the list which plates print. Plates 1 to 4 follow bits 0 to 3 of the
// emitter's mask, so a mask of 0x5 switches on 1 and 3. Plates 5 and 6 need six-colour printing,
// and later ones print unless spots are turned into process inks.
void PrintDoc::EnablePlates() {
    auto* plates = ObjectCast<MList>(GetTagObject(this, kPlateList));
    // With five plates or fewer the flags stay as CreateEmitter set them, all on.
    if (!emitter_ || !plates || plates->Count() <= 5)
        return;
    // The preference is copied into the job's settings because BuildSettingsWord reads the switch
    // from there.
    PutTagBool(this, kSixColor, GetPrefBool(kSixColorPref));
    const uint16_t used = emitter_->GetPlates();
    const bool spotsAsProcess = GetTagBool(this, kSpotsAsProcess);
    const bool sixColor = emitter_->UsesSixInkColors() && GetTagBool(this, kSixColor);
    platePrints_.assign(static_cast<size_t>(plates->Count()), false);
    for (int32_t n = 1; n <= plates->Count(); ++n) {
        bool prints = false;
        // Converting spots to process inks can put ink on any of the first four plates, so the
        // mask is not consulted in that case.
        if (n <= 4)
            prints = spotsAsProcess || (used & (1u << (n - 1))) != 0;
        else if (n <= 6)
            prints = sixColor;
        else
            prints = !spotsAsProcess;
        platePrints_[static_cast<size_t>(n - 1)] = prints;
    }
}

// Plates are numbered from 1; a number outside the list is a plate that does not print.
bool PrintDoc::PlatePrints(int32_t n) const {
    return n >= 1 && n <= static_cast<int32_t>(platePrints_.size()) && platePrints_[static_cast<size_t>(n - 1)];
}

// A composite job counts as one plate. With separations on but no colour list the count is 0, and
// SetupPage then selects no plate.
int32_t PrintDoc::PlateCount() const {
    if (!GetTagBool(this, kSeparations))
        return 1;
    auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
    return colors ? colors->Count() : 0;
}

// Clears the current plate first, so a composite job or a number out of range ends with null and
// not with the plate selected before.
Color6* PrintDoc::SelectPlate(int32_t n) {
    currentPlate_ = nullptr;
    auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
    if (GetTagBool(this, kSeparations) && colors && n >= 1 && n <= colors->Count())
        currentPlate_ = ObjectCast<Color6>(colors->At(n - 1));
    return currentPlate_;
}

// Where the page is unknown the answer is yes, since a blank plate costs less than a lost one. A
// plate that is switched off or outside the list is refused before the page is looked at.
bool PrintDoc::PlateHasInk(int32_t page, int32_t plate) const {
    if (!GetTagBool(this, kSeparations))
        return true;
    auto* colors = ObjectCast<MList>(GetTagObject(this, kSeparatedColors));
    if (!colors || plate < 1 || plate > colors->Count() || !PlatePrints(plate))
        return false;
    DocMan* doc = GetDocument();
    MList* pages = doc ? doc->GetPageList() : nullptr;
    if (!pages || page < 1 || page > pages->Count())
        return true;
    PageElem* elem = doc->FindPageElem(pages->At(page - 1));
    // A page that keeps no ink record prints every plate.
    return !elem || elem->UsesColor(colors->At(plate - 1), 0, false, doc);
}

// With kUseDescription off the result is null even if a description is bound, and paper lookup
// then falls back to the driver's size.
PPDParser* PrintDoc::GetPrinterDescription() const {
    return GetTagBool(this, kUseDescription) ? ObjectCast<PPDParser>(GetTagObject(this, kDescription)) : nullptr;
}

const PrinterDescriptionWriters* PrintDoc::GetDescriptionWriters() const {
    PPDParser* parser = GetPrinterDescription();
    if (!parser)
        return nullptr;
    // The writers are made on first use and again when another description is bound, hence the
    // cast in a const method. They remain owned here, so a pointer from an earlier call does not
    // outlive a change of description.
    auto* self = const_cast<PrintDoc*>(this);
    if (!writers_ || writersFor_ != parser) {
        self->writers_ = std::make_unique<PrinterDescriptionWriters>(parser);
        self->writersFor_ = parser;
    }
    return writers_.get();
}

// With automatic orientation kRotated holds what GetPaperRects last worked out; kUserRotated
// decides alone only when there is neither automatic orientation nor a description.
bool PrintDoc::IsRotated() const {
    if (GetTagBool(this, kAutoOrientation) || GetPrinterDescription())
        return GetTagBool(this, kRotated);
    return GetTagBool(this, kUserRotated);
}

// A square counts as upright: a 500 by 500 page agrees with paper of 612 by 792 and differs from
// paper of 792 by 612. An empty rectangle never asks for a turn.
bool PrintDoc::OrientationDiffers(const FixedRect& paper, const FixedRect& page) const {
    const Fixed pw = Width(paper), ph = Height(paper), gw = Width(page), gh = Height(page);
    if (pw <= 0 || ph <= 0 || gw <= 0 || gh <= 0)
        return false;
    return (pw > ph) != (gw > gh);
}

// Finds the sheet and its imageable part, turned where the job is rotated. The sources are tried
// in order: the custom paper, the named paper of the description, then the driver's size.
// Automatic orientation compares the sheet with pageRect_, so that must be set before the call.
void PrintDoc::GetPaperRects(FixedRect* paper, FixedRect* printable) {
    FixedRect p{}, a{};
    const bool autoOrientation = GetTagBool(this, kAutoOrientation);
    if (const PrinterDescriptionWriters* writers = GetDescriptionWriters()) {
        if (Object* custom = GetTagObject(this, kCustomPaper)) {
            const FixedRect r = RecordRect(custom);
            // The transverse swap comes before the orientation test, which therefore judges the
            // sheet as it is fed. A custom paper has no margins: all of it is imageable.
            p = GetTagBool(this, kTransverse) ? FixedRect{0, 0, Height(r), Width(r)}
                                              : FixedRect{0, 0, Width(r), Height(r)};
            a = p;
            if (autoOrientation)
                PutTagBool(this, kRotated, OrientationDiffers(p, pageRect_));
            if (IsRotated()) {
                // The imageable area is turned first because it needs the height of the unturned
                // sheet, which the next line replaces.
                a = Turned(a, Height(p));
                p = FixedRect{0, 0, Height(p), Width(p)};
            }
            *paper = p;
            *printable = a;
            return;
        }
        char name[kTagStringBufferSize];
        // If the description does not know the paper name, control drops through to the driver's
        // size below.
        if (writers->LookupPaper(GetTagString(this, kPaperName, name), &p, &a)) {
            if (IsRotated()) {
                a = Turned(a, Height(p));
                p = FixedRect{0, 0, Height(p), Width(p)};
            }
            *paper = p;
            *printable = a;
            return;
        }
    }
    const Fixed w = GetTagFixed(this, kPaperWidth), h = GetTagFixed(this, kPaperHeight);
    p = FixedRect{0, 0, w, h};
    a = p;
    // The driver's area is used only with a known paper size. It is stored either as text or as a
    // page record; text that cannot be read leaves the whole sheet imageable.
    if (Object* record = GetTagObject(this, kDriverPrintable); record && w != 0 && h != 0) {
        FixedRect fromText{};
        if (auto* text = ObjectCast<MString>(record)) {
            if (PrintableAreaText(text, &fromText))
                a = fromText;
        } else {
            a = RecordRect(record);
        }
    }
    if (autoOrientation) {
        const bool differs = OrientationDiffers(p, pageRect_);
        // The user's rotation reverses the automatic choice: an upright page on upright paper is
        // then turned, and a wide page on the same paper is not.
        const bool rotated = GetTagInt(this, kUserRotated) == 1 ? !differs : differs;
        PutTagBool(this, kRotated, rotated);
        if (rotated) {
            a = Turned(a, Height(p));
            p = FixedRect{0, 0, h, w};
        }
    }
    *paper = p;
    *printable = a;
}

// A scale of zero or less counts as 1, which keeps the divisions by the scale in SetupPage and
// SelectTile valid.
Fixed PrintDoc::HorizontalScale() const {
    const Fixed s = GetTagFixed(this, kScaleX);
    return s > 0 ? s : kFixedOne;
}

// The separate vertical scale applies only when it is switched on and the page is not scaled to
// fit; otherwise the horizontal scale serves both directions.
Fixed PrintDoc::VerticalScale() const {
    const bool own = GetTagBool(this, kOwnScaleY) && !GetTagBool(this, kScaleToFit);
    const Fixed s = own ? GetTagFixed(this, kScaleY) : GetTagFixed(this, kScaleX);
    return s > 0 ? s : kFixedOne;
}

// Room kept free for marks and labels, in the order left, right, bottom, top. A label replaces the
// mark margin on its side and does not add to it, so the labels come last: crop marks with a
// bottom label leave 27 points below, not 45.
void PrintDoc::SetMarkMargins() {
    std::fill(std::begin(markMargins_), std::end(markMargins_), 0);
    if (!emitter_)
        return;
    const bool dbcs = IsDoubleByteMode();
    if (GetTagBool(this, kCropMarks) || GetTagBool(this, kRegistrationMarks))
        std::fill(std::begin(markMargins_), std::end(markMargins_), Pt(dbcs ? 38 : 18));
    if (GetTagBool(this, kBottomLabel))
        markMargins_[2] = Pt(dbcs ? 57 : 27);
    if (GetTagBool(this, kTopLabel))
        markMargins_[3] = Pt(dbcs ? 57 : 27);
}

// Translates the stored settings into the emitter's flag word, language level, screen procedures
// and flatness. Without an emitter nothing can carry out separations, marks or rotation, so those
// settings are switched off in the store instead.
void PrintDoc::BuildSettingsWord() {
    if (!emitter_) {
        for (TagId id : {kSeparations, kRotated, kUserRotated, kCropMarks, kRegistrationMarks, kMirrored, kNegative,
                         kTopLabel, kBottomLabel})
            PutTagBool(this, id, false);
        PutTagBool(this, kEmitter4, true);
        return;
    }
    const bool eps = isEPS_;
    int32_t flags = 0;
    auto set = [&](bool on, int32_t bit) {
        if (on)
            flags |= bit;
    };
    set(GetTagBool(this, kFontsWhereUsed), 0x2);
    set(GetTagBool(this, kEmitter20), 0x20);
    // kEmitter100 decides as soon as it has been stored, even as No; only without it is
    // kEmitter100Old asked. Bit 0x800000 depends on the outcome.
    const bool flag100 = TagState(kEmitter100) != 0 ? GetTagBool(this, kEmitter100) : GetTagBool(this, kEmitter100Old);
    set(flag100, 0x100);
    set(flag100 && GetTagBool(this, kEmitter800000), 0x800000);
    set(GetTagBool(this, kEmitter2000), 0x2000);
    set(GetTagBool(this, kEmitter4), 0x4);
    set(!eps, 0x1);
    set(!GetTagBool(this, kEmitter8Off), 0x8);
    set(!GetTagBool(this, kEmitter40Off), 0x40);
    set(IsRotated(), 0x200);
    // An EPS gets 0x4000 with separations or without. The colour management mode matters only for
    // a composite print job.
    if (GetTagBool(this, kSeparations)) {
        flags |= 0x10;
        set(emitter_->UsesSixInkColors() && GetTagBool(this, kSixColor), 0x100000);
        set(eps, 0x4000);
    } else if (eps) {
        flags |= 0x4000;
    } else {
        const int mode = CmGetMode();
        set(mode == 3 || mode == 4, 0x200000);
    }
    set(GetTagFixed(this, kEmitter400) > 0, 0x400);
    // Without a description the device counts as a colour device and the emitter is given language
    // level 0. A level above 1 sets 0x40 even where kEmitter40Off has kept it out.
    const PrinterDescriptionWriters* writers = GetDescriptionWriters();
    set(!writers || writers->IsColorDevice() || (flags & 0x4000) != 0, 0x1000);
    set(writers && writers->LanguageLevel() > 1, 0x40);
    emitter_->SetLanguageLevel(writers ? static_cast<int16_t>(writers->LanguageLevel()) : 0);
    set(GetTagBool(this, kMirrored), 0x10000);
    set(GetTagBool(this, kEmitter20000), 0x20000);
    set(GetTagBool(this, kSpotsAsProcess), 0x40000);
    set(GetTagBool(this, kIgnoreHalftones), 0x80000);
    // The emitter's own bits (caching and the pre-pass's) stay.
    emitter_->SetFlags((emitter_->GetFlags() & 0x8) | flags);
    // The screens' spot functions: the description's procedures by name.
    OPtr<MDict> procs(writers && writers->HasScreenProcs() ? writers->NewScreenProcs() : nullptr);
    emitter_->SetScreenProcs(procs.get());
    emitter_->SetFlatness(static_cast<int16_t>(GetTagInt(this, kFlatness)));
}

// Sets up the pages of the range and tells whether all of them fit their paper. A non-empty print
// area takes the place of the pages, and a document without pages is set up as page 0. The
// geometry left behind is that of the last page.
bool PrintDoc::Prepare(int32_t firstPage, int32_t lastPage) {
    BuildSettingsWord();
    DocMan* doc = GetDocument();
    FixedRect area{};
    if (doc && MStringIsYes(ObjectCast<MString>(doc->GetValue("DoingPrintArea")))) {
        doc->GetPrintArea(&area, true);
        if (area.x0 < area.x1 && area.y0 < area.y1)
            return SetupPage(0, &area);
    }
    if (GetPageCount() == 0)
        return SetupPage(0, nullptr);
    bool fits = true;
    // SetupPage stands first in the condition so that it runs for every page, even after one that
    // does not fit.
    for (int32_t n = std::max(firstPage, 1); n <= lastPage; ++n)
        fits = SetupPage(n, nullptr) && fits;
    return fits;
}

// Derives the geometry of one page: page and bleed, then paper, margins, scale, printable size,
// tiles and centring, each step using the ones before. Page 0 stands for an area or the whole
// world and has no bleed. The result is false only when an untiled, unfitted page is larger than
// its paper.
bool PrintDoc::SetupPage(int32_t page, const FixedRect* area) {
    pageNumber_ = static_cast<int16_t>(std::clamp(page, 0, 32767));
    Object* record = nullptr;
    if (page < 1) {
        pageRect_ = area ? *area : FixedRect{-kPrintWorld, -kPrintWorld, kPrintWorld, kPrintWorld};
        bleed_ = 0;
    } else {
        DocMan* doc = GetDocument();
        MList* pages = doc ? doc->GetPageList() : nullptr;
        // A page number beyond the list raises an error here, before the paper, scale and tiles
        // are touched.
        if (!pages || page > pages->Count())
            Raise(-1);
        record = pages->At(page - 1);
        pageRect_ = PageGetPrintRect(record);
        FixedRect bleedRect{};
        bleed_ = PageGetBleedRect(record, &bleedRect);
        if (GetTagBool(this, kAutoOrientation)) {
            const FixedRect saved = pageRect_;
            pageRect_ = bleedRect;
            FixedRect p{}, a{};
            GetPaperRects(&p, &a);
            pageRect_ = saved;
        }
    }
    GetPaperRects(&paperRect_, &imageableRect_);
    printRect_ = pageRect_;
    tileRect_ = pageRect_;
    // Tiling starts at the corner of the bleed, not at that of the page.
    tileOrigin_ = FixedPoint{pageRect_.x0 - bleed_, pageRect_.y0 - bleed_};
    tilesDown_ = tilesAcross_ = 1;
    centerOffset_ = FixedPoint{0, 0};
    SetMarkMargins();
    const Fixed mL = markMargins_[0], mR = markMargins_[1], mB = markMargins_[2], mT = markMargins_[3];
    const bool fit = GetTagBool(this, kScaleToFit);
    const int32_t tiling = GetTagInt(this, kTiling);
    const Fixed pageW = Width(pageRect_) + 2 * bleed_;
    const Fixed pageH = Height(pageRect_) + 2 * bleed_;
    const Fixed availW = Width(imageableRect_) - mL - mR;
    const Fixed availH = Height(imageableRect_) - mB - mT;
    if (fit) {
        const Fixed sx = availW > 0 && pageW > 0 ? FixedDiv(availW, pageW) : kFixedOne;
        const Fixed sy = availH > 0 && pageH > 0 ? FixedDiv(availH, pageH) : kFixedOne;
        // The smaller ratio lets both sides fit, and 65 units, about 0.001, come off it. A page
        // 612 wide in a room of 576 gets 0.9402 instead of 0.9412 and comes out about 575.4 wide,
        // just inside.
        const Fixed s = std::min(sx, sy) - 65;
        PutTagFixed(this, kScaleX, s);
        PutTagFixed(this, kScaleY, s);
    }
    const Fixed hs = HorizontalScale(), vs = VerticalScale();
    // The printable size is in page units, so it grows as the scale shrinks: at 0.5 a sheet 612
    // wide covers 1224 of the page. Fitting and automatic tiling leave the margins out; the other
    // modes use the whole sheet.
    if (tiling == kTilingAuto || fit) {
        printableWidth_ = FixedDiv(availW, hs);
        printableHeight_ = FixedDiv(availH, vs);
    } else {
        printableWidth_ = FixedDiv(Width(paperRect_), hs);
        printableHeight_ = FixedDiv(Height(paperRect_), vs);
    }
    if (tiling == kTilingManual && !fit && record) {
        // The print position is taken relative to the page's own position and moved to where the
        // page is placed: 120 on a page at 100 that is placed at 500 gives 520.
        tileOrigin_.x = GetTagFixed(record, tag::kPagePrintX) + GetTagFixed(record, tag::kPagePlacedX) -
                        GetTagFixed(record, tag::kPageX);
        tileOrigin_.y = GetTagFixed(record, tag::kPagePrintY) + GetTagFixed(record, tag::kPagePlacedY) -
                        GetTagFixed(record, tag::kPageY);
    }
    const Fixed overlap = GetTagFixed(this, kOverlap);
    if (tiling == kTilingAuto && !fit) {
        // Each tile after the first adds only its length less the overlap, so the overlap is taken
        // off both sides. A scaled page 1000 high with 700 available and an overlap of 50 gives
        // 950 over 650, thus 2 tiles.
        tilesDown_ = CeilingCount(FixedMul(vs, pageH) - overlap, availH - overlap);
        tilesAcross_ = CeilingCount(FixedMul(hs, pageW) - overlap, availW - overlap);
    } else {
        const bool inside = fit || tiling == kTilingAuto;
        const Fixed roomW = inside ? availW : Width(paperRect_);
        const Fixed roomH = inside ? availH : Height(paperRect_);
        // Half the spare room goes before the page: 612 in 792 starts at 90. A page larger than
        // the room gives a negative value, which becomes 0 below.
        const Fixed cx = (roomW - FixedMul(hs, pageW)) / 2;
        const Fixed cy = (roomH - FixedMul(vs, pageH)) / 2;
        centerOffset_ = FixedPoint{cx > 0 ? cx : 0, cy > 0 ? cy : 0};
    }
    bool fits = true;
    if (tiling == kTilingNone && !fit && !isEPS_) {
        // Both sides are rounded to whole points first, so a page 595.4 wide still fits paper of
        // 595.28. A paper side of 0 is unknown and passes the test.
        const Fixed paperW = RoundPoints(Width(paperRect_)), paperH = RoundPoints(Height(paperRect_));
        const Fixed needW = FixedMul(hs, RoundPoints(Width(pageRect_)) + 2 * bleed_) + mL + mR;
        const Fixed needH = FixedMul(vs, RoundPoints(Height(pageRect_)) + 2 * bleed_) + mB + mT;
        if ((paperW != 0 && needW > paperW) || (paperH != 0 && needH > paperH))
            fits = false;
    }
    // Comes last because it works from the printable size, the origin and the tile counts set
    // above.
    SelectTile(1);
    if (PlateCount() > 0)
        SelectPlate(1);
    return fits;
}

// Makes tile n, counted from 1, the current one and hands its rectangle to the emitter as the
// clip. A number out of range is moved to the nearest tile.
void PrintDoc::SelectTile(int32_t n) {
    Fixed w = printableWidth_, h = printableHeight_;
    if (w <= 0 || h <= 0) {
        // Margins wider than the sheet leave no printable size; a single tile of the fallback size
        // replaces it, so the rectangle does not turn inside out.
        w = h = kPrintFallbackTile;
        tilesDown_ = tilesAcross_ = 1;
    }
    const int32_t count = std::max(TileCount(), 1);
    const int32_t k = std::min(std::max(n, 1), count) - 1;
    tileNumber_ = static_cast<int16_t>(k + 1);
    // Tiles run down a column before the next column starts. With 3 down and 2 across, tile 5 has
    // k = 4 and lies in column 1, row 1, both counted from 0.
    tileColumn_ = static_cast<int16_t>(k / tilesDown_);
    tileRow_ = static_cast<int16_t>(k % tilesDown_);
    const Fixed overlap = GetTagFixed(this, kOverlap);
    // The overlap is measured on paper and divided by the scale to get page units: at scale 2 an
    // overlap of 18 is 9, so tiles 300 wide start 291 apart.
    tileStart_.x = (w - FixedDiv(overlap, HorizontalScale())) * tileColumn_ + tileOrigin_.x;
    tileStart_.y = (h - FixedDiv(overlap, VerticalScale())) * tileRow_ + tileOrigin_.y;
    tileRect_ = FixedRect{tileStart_.x, tileStart_.y, tileStart_.x + w, tileStart_.y + h};
    // The last column and row usually reach past the page; they are cut at the bleed.
    tileRect_.x1 = std::min(tileRect_.x1, pageRect_.x1 + bleed_);
    tileRect_.y1 = std::min(tileRect_.y1, pageRect_.y1 + bleed_);
    if (emitter_ && (emitter_->GetFlags() & kPSEps) != 0)
        tileRect_ = EpsBounds();
    if (emitter_)
        emitter_->SetClip(&tileRect_);
}

namespace {

// The fills met on a page in the order first met, with their use counts;
// the index finds a fill's entry at once (a page may hold many thousands).
struct FillCounts {
    // The index stores positions in order, so entries may be appended there but not removed or
    // moved.
    std::vector<std::pair<Object*, int32_t>> order;
    std::unordered_map<Object*, size_t> index;
};

// Counts the fills of the element and its members that meet the area.
void CountFills(Element* e, const FixedRect& area, int32_t depth, FillCounts* counts) {
    // The depth limit ends the recursion in very deeply nested groups. A hidden element hides its
    // members from the count as well.
    if (!e || e->IsHidden() || depth > 32)
        return;
    FixedRect box{};
    // Touching the area is enough here. An element whose bounds miss it is skipped together with
    // its members.
    if (!e->GetBBox(1, &box) || box.x1 < area.x0 || box.x0 > area.x1 || box.y1 < area.y0 || box.y0 > area.y1)
        return;
    if (Object* fill = e->GetAttr(PropKey(Key::kFill))) {
        // The current size of order is the position the new entry is about to get. Fills are told
        // apart by address, so two equal but separate fills are counted separately.
        const auto [at, added] = counts->index.try_emplace(fill, counts->order.size());
        if (added)
            counts->order.emplace_back(fill, 1);
        else
            ++counts->order[at->second].second;
    }
    for (int16_t i = 0; i < e->GetCount(); ++i)
        CountFills(e->GetElem(i), area, depth + 1, counts);
}

}  // namespace

// Lists the fills used at least twice on the current page including its bleed, or gives null when
// there are none. It reads pageRect_ and bleed_, so SetupPage must have run.
OPtr<MList> PrintDoc::BuildSharedFills() const {
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return nullptr;
    const FixedRect area{pageRect_.x0 - bleed_, pageRect_.y0 - bleed_, pageRect_.x1 + bleed_, pageRect_.y1 + bleed_};
    FillCounts counts;
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            for (int16_t k = 0; k < layer->GetCount(); ++k)
                CountFills(layer->GetElem(k), area, 0, &counts);
    OPtr<MList> shared;
    for (const auto& [fill, n] : counts.order) {
        if (n < 2)
            continue;
        if (!shared)
            shared = NewMList();
        // At the cap the fills met first stay in the list, not the ones used most.
        if (shared->Count() >= kMaxSharedFills)
            break;
        shared->Append(fill);
    }
    return shared;
}

bool PrintDoc::PageHasSelection(int32_t page) const {
    DocMan* doc = GetDocument();
    MList* pages = doc ? doc->GetPageList() : nullptr;
    if (!pages || page < 1 || page > pages->Count())
        return false;
    return doc->PageHasSelection(pages->At(page - 1));
}

// The bounds that an EPS declares and is clipped to: the selection, the area of page 0 or the
// contents of the page. The first result is kept, marked by bit 0x2, and later calls return it
// without looking at the page or selection again until the bit is cleared.
FixedRect PrintDoc::EpsBounds() {
    if (stateFlags_ & 0x2)
        return epsBounds_;
    FixedRect r{};
    DocMan* doc = GetDocument();
    if (GetTagBool(this, kSelectionOnly) && doc) {
        bool any = false;
        List* selection = doc->GetSelection();
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            if (auto* element = ObjectCast<Element>(selection->At(i))) {
                FixedRect box{};
                element->GetBBoxXformed(true, nullptr, &box);
                // The first box is taken as it is; joining it with the empty starting rectangle
                // would pull the origin into the bounds.
                r = any ? FixedRect{std::min(r.x0, box.x0), std::min(r.y0, box.y0), std::max(r.x1, box.x1),
                                    std::max(r.y1, box.y1)}
                        : box;
                any = true;
            }
        if (isEPS_)
            r = FixedRect{std::max(r.x0, pageRect_.x0 - bleed_), std::max(r.y0, pageRect_.y0 - bleed_),
                          std::min(r.x1, pageRect_.x1 + bleed_), std::min(r.y1, pageRect_.y1 + bleed_)};
    } else if (pageNumber_ < 1) {
        r = pageRect_;
    } else if (doc) {
        MList* pages = doc->GetPageList();
        Object* page = pages && pageNumber_ >= 1 && pageNumber_ <= pages->Count() ? pages->At(pageNumber_ - 1) : nullptr;
        PageContentBounds(doc->GetHeader(), page, &r);
    }
    // A selection wholly off the page is turned inside out by the cut above, and an empty page has
    // no extent. Both end as a square of one point, so the bounds are never empty.
    if (!(r.x0 < r.x1 && r.y0 < r.y1))
        r = FixedRect{0, 0, kFixedOne, kFixedOne};
    epsBounds_ = r;
    stateFlags_ |= 0x2;
    return r;
}

// Pending output goes to the old stream first; otherwise text made for it would end up in the new
// one.
void PrintDoc::SetStream(MStream* stream) {
    FlushToStream();
    stream_ = stream;
}

void PrintDoc::FlushToStream() {
    // Without a stream the output stays in the emitter and can be written once one is set.
    if (!emitter_ || !stream_ || emitter_->GetOutput().empty())
        return;
    const std::string& out = emitter_->GetOutput();
    // The text is written before it is cleared because out refers to the emitter's own buffer.
    stream_->WriteBytes(static_cast<int32_t>(out.size()), out.data());
    emitter_->ClearOutput();
}

// Does not flush: FlushToStream has to run first if pending output is to reach the stream.
void PrintDoc::ReleaseEmitter() {
    emitter_ = nullptr;
    currentPlate_ = nullptr;
}

}  // namespace iw
