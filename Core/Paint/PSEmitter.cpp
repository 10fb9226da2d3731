/*
 * Turns drawing requests into PostScript text, mostly by expanding numbered templates, and keeps a
 * stack of records of what the printer already has, so that a repeated request writes nothing.
 * SetState is the main entry: it compares a value with the top record, writes the template and
 * updates the record. Saves and gsaves push a record, and their closings pop back to the matching
 * one, so text and stack must move together. Inks, resources and tile fills are collected
 * beforehand by RegisterInk, NeedResource and AddTileFill, and WriteResources writes out the
 * latter two. Text goes to an own memory buffer or to a stream given by the caller.
 */
#include "Core/Paint/PSEmitter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/LensEffects.h"
#include "platform/resources.h"

namespace iw {

IW_REGISTER_CLASS(PSEmitter);

namespace {

// Template lookup state, kept per runtime. The opened flag is separate from the module pointer so
// that a failed opening is not tried again.
struct PostState : RuntimeState {
    PostTemplateSource source = nullptr;
    std::unique_ptr<plat::Module> module;
    bool opened = false;
};

// The template source used when none is installed. It leaves the text alone and answers false when
// the module or the template is missing.
bool ModuleTemplate(int32_t number, std::string* text) {
    PostState& state = Runtime::Get().State<PostState>();
    if (!state.opened) {
        state.module = plat::Module::open("lang", "English");
        state.opened = true;
    }
    const std::string* found = state.module ? state.module->postTemplate(static_cast<uint32_t>(number)) : nullptr;
    if (!found)
        return false;
    *text = *found;
    return true;
}

std::string Byte(uint8_t v) {
    return std::to_string(v);
}

// The bounding box of a rectangle mapped by a matrix.

}  // namespace

// Null brings back the templates of the module.
void SetPostTemplateSource(PostTemplateSource source) {
    Runtime::Get().State<PostState>().source = source;
}

// Appends the template to out, replacing each caret and the character after it by what the
// callback returns for that character. With a callback giving 5 for '2', the text "a ^2 b" becomes
// "a 5 b"; without a callback the pair just disappears. A caret at the very end is copied as it
// stands. A missing template raises before out is touched.
void RunPostResource(std::string& out, int32_t number, const PSEscapes& escapes) {
    PostTemplateSource source = Runtime::Get().State<PostState>().source;
    std::string text;
    if (!(source ? source : ModuleTemplate)(number, &text))
        Raise(err::kMemory);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            if (escapes)
                out += escapes(text[i + 1]);
            ++i;
            continue;
        }
        out += text[i];
    }
}

bool LoadPostResource(int32_t number, std::string* text, size_t size) {
    PostTemplateSource source = Runtime::Get().State<PostState>().source;
    std::string whole;
    if (!(source ? source : ModuleTemplate)(number, &whole))
        Raise(err::kMemory);
    // The size counts a terminator, as for a C buffer: 64 leaves room for 63 characters and 0 for
    // none. False tells the caller that the text was cut. Escapes are not expanded here.
    const size_t room = size > 0 ? size - 1 : 0;
    const bool fits = whole.size() <= room;
    if (!fits)
        whole.resize(room);
    *text = std::move(whole);
    return fits;
}

// Splits a template at line ends and passes on each piece without its line end. An empty line
// gives an empty record, but a line end at the very end of the text gives no extra one. The views
// point into a local string, so the callback must copy whatever it wants to keep.
void RunPostResourceRecords(int32_t number, const std::function<void(std::string_view record)>& record) {
    PostTemplateSource source = Runtime::Get().State<PostState>().source;
    std::string text;
    if (!(source ? source : ModuleTemplate)(number, &text))
        Raise(err::kMemory);
    const std::string_view all(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            record(all.substr(start));
            return;
        }
        record(all.substr(start, end - start));
        // A return followed by a line feed counts as one line end, otherwise it would add an empty
        // record.
        start = end + (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n' ? 2 : 1);
    }
}

std::string PSNumber(double value) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is a point, as PostScript requires, and the
    // fixed format avoids exponents. 0.5 is first written as 0.500000 and then loses its zeros.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    StripTrailingZeros(text);
    // A tiny negative value such as -0.0000001 rounds to -0.000000 and would be left as -0.
    if (text == "-0")
        text = "0";
    return text;
}

std::string PSFixed(Fixed value) {
    return PSNumber(FixedToDouble(value));
}

std::string PSColorOperand(Object* color, int32_t flags) {
    std::string text;
    DescribeColor(ObjectCast<Color6>(color), &text, 0, (flags & kPSOutputCmyk) != 0);
    return text;
}

std::string PSMatrix(const FixedMatrix& m) {
    auto v = [&m](int32_t word, bool translation) {
        // The flag says that the four linear terms hold the bits of floats. The translation stays
        // fixed point either way, so it must not be decoded as a float.
        if ((m.flags & kMtxFloat) && !translation)
            return PSNumber(MtxBitsFloat(word));
        return PSFixed(word);
    };
    std::string text(1, '[');
    for (int32_t word : {m.a, m.b, m.c, m.d}) {
        text += v(word, false);
        text += ' ';
    }
    text += v(m.tx, true);
    text += ' ';
    text += v(m.ty, true);
    text += ']';
    return text;
}

// --- The emitter's memory stream

void PSMemoryStream::Write(int32_t* count, const void* buffer) {
    // A missing, zero or negative count writes nothing; a negative one would turn into a huge size
    // in the cast below.
    if (!count || *count <= 0)
        return;
    text.append(static_cast<const char*>(buffer), static_cast<size_t>(*count));
}

namespace {

// Installed by the document model as it is loaded (a static initialiser),
// before any runtime exists: a plain variable.
PSBlockBlackAccess& BlockBlack() {
    // Being local to a function, the variable is ready on first use, in whatever order the static
    // initialisers of other files run.
    static PSBlockBlackAccess access = nullptr;
    return access;
}

}  // namespace

void SetPSBlockBlackAccess(PSBlockBlackAccess access) {
    BlockBlack() = access;
}

// --- PSEmitter

PSEmitter::PSEmitter()
    : pageBounds_{-32000 * kFixedOne, -32000 * kFixedOne, 32000 * kFixedOne, 32000 * kFixedOne},
      colors_(static_cast<MList*>(RetainObj(NewMList(classid::kColor6)))) {
    fonts_ = static_cast<MList*>(RetainObj(NewMList(0)));
    // The stack holds at least one record from here on; the code that takes its last record relies
    // on that.
    states_.assign(1, State{});
    states_[0].clip = pageBounds_;
    // Gives the emitter a memory buffer, so there is a place to write to even if no stream is ever
    // set.
    SetStream(nullptr);
}

PSEmitter::~PSEmitter() {
    // These lists are retained by hand, so they are released by hand.
    ReleaseObj(colors_);
    ReleaseObj(spotInks_);
    ReleaseObj(candidates_);
    ReleaseObj(fonts_);
}

PSEmitter* PSEmitter::Create(MStream* stream, Object* block, const FixedRect* bounds, int16_t resolution,
                             int16_t flatness, int32_t flags) {
    return NewObjectWith<PSEmitter>([&](PSEmitter& e) {
        // Without a stream the memory buffer made by the constructor stays in use.
        if (stream)
            e.SetStream(stream);
        e.block_ = block;
        if (bounds)
            e.pageBounds_ = *bounds;
        e.resolution_ = resolution;
        e.flatness_ = flatness;
        e.flags_ = flags;
        e.reclaimCountdown_ = 20;
        e.caching_ = true;
        e.platesUsed_ = 0;
        // The base record is made anew after the bounds are known, so that its clip is the page of
        // this job and not the constructor's wide default.
        e.states_.assign(1, State{});
        e.states_[0].clip = e.pageBounds_;
    });
}

PSEmitter* PSEmitter::Create(const FixedRect* bounds, int16_t resolution, int16_t flatness, int32_t flags) {
    return Create(nullptr, nullptr, bounds, resolution, flatness, flags);
}

// Null starts a new, empty memory buffer. Another stream clears memory_, which sends Write down
// the stream path and makes GetOutput answer an empty text. ownMemory_ is kept meanwhile, so
// passing the own buffer back in resumes direct appending to it.
void PSEmitter::SetStream(MStream* stream) {
    if (!stream) {
        auto* memory = NewObject<PSMemoryStream>();
        stream_ = memory;
        memory_ = memory;
        ownMemory_ = memory;
        return;
    }
    OPtr<MStream> keep(stream);
    memory_ = ownMemory_ && stream == ownMemory_.get() ? ownMemory_.get() : nullptr;
    stream_ = stream;
}

const std::string& PSEmitter::GetOutput() const {
    static const std::string kNone;
    return memory_ ? memory_->text : kNone;
}

void PSEmitter::ClearOutput() {
    if (memory_)
        memory_->text.clear();
}

void PSEmitter::Write(std::string_view text) {
    if (text.empty())
        return;
    if (memory_) {
        memory_->text.append(text);
        return;
    }
    // The stream takes a signed 32-bit count, which a longer text would not fit.
    if (text.size() > 0x7FFFFFFFu)
        Raise(err::kWriteFailed);
    int32_t count = static_cast<int32_t>(text.size());
    stream_->Write(&count, text.data());
}

// A template without a level-1 form keeps its number: 222 becomes 355, but 12 stays 12.
int32_t LevelOneTemplate(int32_t number) {
    // Level-2 template -> the form written for a level-1 job.
    static constexpr int32_t kForms[][2] = {
        {218, 357},  // the tile procedures' heading defines IwTileCopies
        {222, 355},  // a tile stays a procedure, no pattern dictionary
        {223, 356},  // a tiled fill paints its copies
        {231, 353},  // text procedures without setoverprint
        {236, 359},  // one-bit pattern fills without patterns
        {242, 354},  // gradient ramps without colour spaces or rectfill
    };
    for (const auto& form : kForms)
        if (form[0] == number)
            return form[1];
    return number;
}

void PSEmitter::WriteTemplate(int32_t number, const PSEscapes& escapes) {
    // Illustrator output writes its own operators; any other level-1 job
    // takes the level-1 form of a template that has one.
    if (IsLevelOneJob() && !(flags_ & kPSIllustrator))
        number = LevelOneTemplate(number);
    if (memory_) {
        RunPostResource(memory_->text, number, escapes);
        return;
    }
    // For a foreign stream the template is expanded in full first and sent in one write.
    std::string text;
    RunPostResource(text, number, escapes);
    Write(text);
}

void PSEmitter::SetScreenProcs(Object* dictionary) {
    screenProcs_ = dictionary;
}

// Changes the page and the innermost clip; records further down the stack keep the clip they had.
void PSEmitter::SetPageBounds(const FixedRect& tile) {
    pageBounds_ = tile;
    states_.back().clip = tile;
}

void PSEmitter::GetClip(FixedRect* out) const {
    *out = states_.back().clip;
}

// Replaces the clip, where ClipTo narrows it. Null means the whole page in both.
void PSEmitter::SetClip(const FixedRect* rect) {
    states_.back().clip = rect ? *rect : pageBounds_;
}

void PSEmitter::ClipTo(const FixedRect* rect) {
    if (!rect) {
        states_.back().clip = pageBounds_;
        return;
    }
    // Rectangles that do not meet leave x0 above x1 or y0 above y1, and ClipIntersects then turns
    // down the boxes it is given.
    FixedRect& clip = states_.back().clip;
    clip = FixedRect{std::max(clip.x0, rect->x0), std::max(clip.y0, rect->y0), std::min(clip.x1, rect->x1),
                     std::min(clip.y1, rect->y1)};
}

// Cuts the box down to the clip, changing it even when the answer is false. Edges count as inside:
// with a clip from 0 to 100, a line of no width at 100 is still accepted.
bool PSEmitter::ClipIntersects(FixedRect* box) const {
    const FixedRect& clip = states_.back().clip;
    *box = FixedRect{std::max(clip.x0, box->x0), std::max(clip.y0, box->y0), std::min(clip.x1, box->x1),
                     std::min(clip.y1, box->y1)};
    return box->x0 <= box->x1 && box->y0 <= box->y1;
}

bool PSEmitter::AcceptsBox(const FixedRect& box) const {
    // Works on a copy because ClipIntersects overwrites its argument.
    FixedRect cut = box;
    return ClipIntersects(&cut);
}

void PSEmitter::ElementWritten() {
    ++elementsWritten_;
    // An abort by the user leaves the job as an exception, raised between elements.
    if ((flags_ & kPSPollAbort) && CheckUserAbort())
        Raise(err::kCancel);
}

// Opens a level. How it was opened (0 for a save, 1 for a gsave) is noted in the outer record, not
// the new one, so that PopState can find the record to go back to. The new record begins with the
// values in force; keeps belongs to one level only and is cleared.
void PSEmitter::PushState(uint8_t openedBy) {
    states_.back().openedBy = openedBy;
    State copy = states_.back();
    copy.keeps = 0;
    states_.push_back(copy);
}

// Answers the index of the record inside the innermost save, which is one above the record marked
// 0, or 0 when no save is open.
size_t PSEmitter::InnermostSaveLevel() const {
    for (size_t i = states_.size() - 1; i >= 1; --i) {
        if (states_[i - 1].openedBy == 0)
            return i;
    }
    return 0;
}

// Closes the innermost save level and opens a fresh one, so that the printer gets back the memory
// used since. The record stack goes through the same pop and push.
void PSEmitter::Reclaim() {
    WriteTemplate(12);
    if (flags_ & kPSTileContents) {
        WriteTemplate(221);
        WriteTemplate(220);
    }
    reclaimCountdown_ = 20;
    const size_t level = InnermostSaveLevel();
    // Read before the pop discards the record, and put back at the end, so that
    // CloseKeptDefinitions still recognises the level.
    const uint8_t keeps = level ? states_[level].keeps : 0;
    if (level == 0) {
        // The restore goes back to a save level that the emitter did not
        // open, so what the printer then has is unknown: every value is
        // written again when it is next asked for.
        State& base = states_.front();
        // The clip and openedBy are the emitter's own bookkeeping and stay known. An evenOdd of 2
        // equals neither rule, so the next request for either is written.
        State unknown;
        unknown.clip = base.clip;
        unknown.openedBy = base.openedBy;
        unknown.colorStale = true;
        unknown.overprintStale = true;
        unknown.evenOdd = 2;
        base = unknown;
    }
    // Otherwise the record below the level holds what the printer had when
    // the level was saved, which is what the restore brings back.
    PopState(0);
    // At level 0 the pop found no save and left just the base record; this push makes the newly
    // opened level one the stack knows about.
    PushState(0);
    Top().inGsave = false;
    Top().keeps = keeps;
}

void PSEmitter::NeedResource(uint16_t number) {
    // Each number is listed once, in the order of first request, which is also the order of
    // writing.
    if (std::find(resourceKeys_.begin(), resourceKeys_.end(), number) == resourceKeys_.end())
        resourceKeys_.push_back(number);
}

namespace {

// Installed as the document model is loaded: a plain variable.
PSEmitter::TileProcWriter& TileWriter() {
    static PSEmitter::TileProcWriter writer = nullptr;
    return writer;
}

}  // namespace

void PSEmitter::SetTileProcWriter(TileProcWriter writer) {
    TileWriter() = writer;
}

void PSEmitter::WriteResources() {
    // With nothing to define, no level is opened either.
    if (resourceKeys_.empty() && tileFills_.empty())
        return;
    for (uint16_t number : resourceKeys_)
        WriteTemplate(number);
    // Tile definitions come after the resources, under a heading that receives their count through
    // escape 0.
    if (!tileFills_.empty()) {
        const std::string count = std::to_string(tileFills_.size());
        WriteTemplate(218, [&count](char c) { return c == '0' ? count : std::string(); });
        TileProcWriter writer = TileWriter();
        // By index: a definition may register further tiles (a tile's
        // artwork filled with another tiled fill).
        for (size_t i = 0; i < tileFills_.size(); ++i)
            if (writer)
                writer(OPtr<Object>(tileFills_[i]).get(), this);
    }
    // Opens a save level above the definitions just written, so that a later Reclaim, which
    // restores only the innermost level, leaves them in place.
    KeepDefinitions();
}

void PSEmitter::KeepDefinitions(bool figureProcs) {
    PushState(0);
    Top().inGsave = false;
    // The mark tells CloseKeptDefinitions that this level was opened by the emitter itself, and 2
    // adds that figure procedures depend on it.
    Top().keeps = figureProcs ? 2 : 1;
    WriteTemplate(11);
}

void PSEmitter::CloseKeptDefinitions() {
    // Kept levels can be nested, so the loop goes on until the top record has no mark. Grestore,
    // restore and the closing of an until-level call this first, since they know nothing of the
    // levels in between.
    while (states_.size() > 1 && Top().keeps) {
        const bool figureProcs = Top().keeps == 2;
        WriteTemplate(13);
        PopState(0);
        if (figureProcs) {
            // The procedures went with the level: later figures are
            // written out in full again.
            defined_.clear();
            procsWritten_ = false;
            definingProc = -1;
            pendingProc = -1;
        }
    }
}

// Drops levels down to the one opened the given way, along with those opened inside it. With a
// save that contains a gsave, PopState(0) removes both records, just as a PostScript restore also
// undoes the gsaves made since its save.
void PSEmitter::PopState(uint8_t openedBy) {
    fontSelected_ = false;
    // Levels go from the top until the one whose record below says it was
    // opened that way; that record becomes the top.
    for (size_t i = states_.size() - 1; i >= 1; --i) {
        if (states_[i - 1].openedBy == openedBy) {
            states_.resize(i);
            if (openedBy == 1) {
                State& top = states_.back();
                // 2 is neither on nor off, so the next overprint request differs from it and is
                // written.
                top.overprint = 2;
                // The font selection is a definition, not part of the
                // graphics state: after a grestore it is written again.
                top.font = nullptr;
                if (flags_ & kPSIllustrator) {
                    top.color = nullptr;
                    top.strokeColor = nullptr;
                    top.strokeOverprint = 2;
                }
            }
            return;
        }
    }
    // No level was opened that way: the base record alone remains, and the stack does not become
    // empty.
    states_.resize(1);
}

// Marks colour and overprint for rewriting on their next request, whatever their cached values
// say; the other values stay trusted.
void PSEmitter::InvalidateState() {
    states_.back().colorStale = true;
    states_.back().overprintStale = true;
}

// Notes a colour of the job and works out which plates it needs. A plain spot ink goes on the ink
// list, a single-plate kind sets one bit in each mask, and the remaining colours, registration
// included, count as needing the four process plates.
void PSEmitter::RegisterInk(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    if (!c)
        return;
    if (colors_->IndexOf(c) < 0)
        colors_->Append(c);
    SpotRecord record;
    // The registration colour prints on every plate: it inks the process
    // plates and has no plate of its own.
    if (c->IsSpot(&record) && record.kind != kSpotRegistration) {
        if (record.kind == kSpotInk) {
            // The list holds base colours, so tints sharing one base add a single ink.
            Color6* ink = c->GetBaseColor();
            if (!spotInks_)
                spotInks_ = static_cast<MList*>(RetainObj(NewMList(classid::kColor6)));
            if (ink && spotInks_->IndexOf(ink) < 0)
                spotInks_->Append(ink);
            return;
        }
        if (record.kind >= kSpotBlackPlate && record.kind <= kSpotYellowPlate) {
            // The two masks number the plates differently: the black plate sets bit value 1 in
            // plates_ but 8 in platesUsed_.
            plates_ |= static_cast<uint16_t>(1u << (record.kind - kSpotBlackPlate));
            static constexpr uint8_t kPlateBits[4] = {8, 1, 2, 4};
            platesUsed_ |= kPlateBits[record.kind - kSpotBlackPlate];
            return;
        }
    }
    plates_ |= 0xF;
    platesUsed_ |= 0xF;
    const uint16_t model = c->GetModel();
    usesRgb_ = usesRgb_ || (model & kColorModelRGB) != 0;
    usesSixInks_ = usesSixInks_ || (model & kColorModelSixInk) != 0;
    // 16 is an extra mark beside the four process bits, set for RGB and six-ink colours.
    if (model & (kColorModelRGB | kColorModelSixInk))
        platesUsed_ |= 16;
}

MList* PSEmitter::GetSpotColors() {
    if (!spotInks_)
        spotInks_ = static_cast<MList*>(RetainObj(NewMList(classid::kColor6)));
    // Merges inks that compare equal or share a name, so inks named A, B, A end as A, B. Going
    // from the end means a removal does not shift the entries still to be visited, and the
    // earliest ink survives. The stored list itself is changed.
    for (int32_t i = spotInks_->Count() - 1; i > 0; --i) {
        auto* ink = ObjectCast<Color6>(spotInks_->At(i));
        for (int32_t j = 0; j < i; ++j) {
            auto* earlier = ObjectCast<Color6>(spotInks_->At(j));
            if (ink && earlier && (CompareObjects(ink, earlier) == 0 || ink->GetNameText() == earlier->GetNameText())) {
                spotInks_->RemoveAt(i);
                break;
            }
        }
    }
    return spotInks_;
}

MList* PSEmitter::GetFigureCandidates() {
    if (!candidates_)
        candidates_ = static_cast<MList*>(RetainObj(NewMList(classid::kElement)));
    return candidates_;
}

int32_t PSEmitter::FindDefinedFigure(const Element* figure) const {
    // Looks for the very same object, not an equal one. The search needs the order
    // SetDefinedFigures sorted into, and the answer is a position in that order.
    auto it = std::lower_bound(defined_.begin(), defined_.end(), figure, std::less<const Element*>());
    if (it == defined_.end() || *it != figure)
        return -1;
    return static_cast<int32_t>(it - defined_.begin());
}

void PSEmitter::SetDefinedFigures(std::vector<Element*> figures) {
    defined_ = std::move(figures);
    // std::less orders unrelated pointers reliably, which the plain operator does not promise.
    // FindDefinedFigure must use the same order.
    std::sort(defined_.begin(), defined_.end(), std::less<Element*>());
    procsWritten_ = true;
}

namespace psemitter_detail {

constexpr int32_t kSpotInkTemplate = 305;
// The level-1 form: the tint through the job's IwSpotInk, no colour space.
constexpr int32_t kSpotInkTemplateLevel1 = 350;

// A spot tint as its ink's colorant: the name (All for the registration
// colour), the ink's process equivalent and the amount of ink. False for
// any colour that is not written as a spot tint (process colours, inks
// printed as process, white paper inks, colours seen through a lens) and
// for an ink without a name, which prints as its process equivalent.
bool SpotInkOperands(Color6* c, std::string* name, uint16_t cmyk[4], uint16_t* tint) {
    std::string operand;
    // DescribeColor is called for its verdict alone; the text it makes is not used.
    if (!c || DescribeColor(c, &operand, 0, false) != kColorTextSpot)
        return false;
    Color6* ink = c->GetBaseColor();
    if (!ink)
        return false;
    SpotRecord record;
    const bool registration = c->IsRegistration() || (c->IsSpot(&record) && record.kind == kSpotRegistration);
    *name = registration ? std::string("All") : ink->GetNameText().substr(0, 259);
    if (name->empty())
        return false;
    // Escaping comes after the cut to 259 characters, because cutting an escaped name could split
    // an escape in two.
    EscapePSString(*name);
    ink->GetCMYK(cmyk);
    *tint = c->GetTint();
    return true;
}

}  // namespace psemitter_detail

// Builds a Separation colour space whose procedure turns a tint into four inks by multiplying it
// with each ink amount in turn. For inks 1, 0.2, 0, 0.1 and a tint of 0.5 it leaves 0.5, 0.1, 0,
// 0.05 on the stack. The output string is set only when the answer is true.
bool SpotInkColorSpace(Object* color, std::string* space) {
    std::string name;
    uint16_t ink[4] = {0, 0, 0, 0};
    uint16_t tint = 0;
    if (!psemitter_detail::SpotInkOperands(ObjectCast<Color6>(color), &name, ink, &tint))
        return false;
    *space = "[/Separation (" + name + ") cvn /DeviceCMYK { dup " + PSNumber(ink[0] / 65535.0) + " mul exch dup " +
             PSNumber(ink[1] / 65535.0) + " mul exch dup " + PSNumber(ink[2] / 65535.0) + " mul exch " +
             PSNumber(ink[3] / 65535.0) + " mul }]";
    return true;
}

std::string PSEmitter::SpotColorProc(Object* color) const {
    std::string name;
    uint16_t ink[4] = {0, 0, 0, 0};
    uint16_t tint = 0;
    // An empty answer means the colour has no spot form, or that a colour lens is active, in which
    // case WriteColor writes plain inks.
    if (HasColorLensEffect() || !psemitter_detail::SpotInkOperands(ObjectCast<Color6>(color), &name, ink, &tint))
        return std::string();
    std::string body;
    RunPostResource(body,
                    IsLevelOneJob() ? psemitter_detail::kSpotInkTemplateLevel1 : psemitter_detail::kSpotInkTemplate,
                    [&](char e) -> std::string {
        if (e == '0')
            return name;
        if (e >= '1' && e <= '4')
            return PSNumber(ink[e - '1'] / 65535.0);
        if (e == '5')
            return PSNumber(tint / 65535.0);
        return std::string();
    });
    // Line ends after the template would otherwise stand between the body and the closing brace.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    return "[{ " + body + " }]";
}

void PSEmitter::WriteColor(Object* color, bool sixInks) {
    auto* c = ObjectCast<Color6>(color);
    std::string name;
    uint16_t ink[4] = {0, 0, 0, 0};
    uint16_t tint = 0;
    // Seen through a colour lens every colour, spot inks and RGB colours
    // included, is written as its four inks through the lens effects.
    const bool lensed = HasColorLensEffect();
    if (!lensed && psemitter_detail::SpotInkOperands(c, &name, ink, &tint)) {
        WriteTemplate(IsLevelOneJob() ? psemitter_detail::kSpotInkTemplateLevel1 : psemitter_detail::kSpotInkTemplate,
                      [&](char e) -> std::string {
            if (e == '0')
                return name;
            if (e >= '1' && e <= '4')
                return PSNumber(ink[e - '1'] / 65535.0);
            if (e == '5')
                return PSNumber(tint / 65535.0);
            return std::string();
        });
        return;
    }
    // Black is the starting value, so a missing colour prints black.
    uint16_t cmyk[4] = {0, 0, 0, 65535};
    if (c) {
        uint16_t inks[4];
        c->GetCMYK(inks);
        // The lens effects work on the colour's own inks, so they come before OutputCmyk makes the
        // values that are written.
        if (lensed)
            ApplyLensEffectsCMYK(inks, inks[0], inks[1], inks[2], inks[3]);
        OutputCmyk(inks, cmyk);
    }
    std::string text;
    // Inks run from 0 to 65535 and are written as fractions: 32768 becomes 0.500008.
    for (uint16_t ink : cmyk)
        text += PSNumber(ink / 65535.0) + " ";
    // Only a print job's plate redefines setcmykcolor to take the array:
    // without a six-ink plate the four inks stand alone.
    if (c && sixInks && (flags_ & kPSSixInks) != 0 && sixInkPlate_ >= 0)
        text += FormatColorComponents(c) + " ";
    Write(text);
    // PostScript takes operands before the operator, so the numbers have to be written ahead of
    // this template.
    WriteTemplate(20);
}

// The kind decides what value points to: an object pointer for colours and dashes, a Fixed for
// widths, a byte for joins and caps, a matrix for the concat requests. For simple values null
// stands for a default such as 0 or no object.
void PSEmitter::SetState(int32_t kind, const void* value) {
    // Pushing a record can move the stack in memory, which makes this reference invalid; the cases
    // that push call Top() again afterwards.
    State& top = Top();
    // With caching off, values are written even when the record already has them.
    const bool forced = !caching_;
    switch (kind) {
    case kPSGsave:
        PushState(1);
        WriteTemplate(0);
        Top().inGsave = true;
        return;
    case kPSGrestore: {
        // Levels kept open inside the gsave must be restored before the grestore that encloses
        // them.
        CloseKeptDefinitions();
        PopState(1);
        WriteTemplate(1);
        State& t = Top();
        t.colorStale = true;
        t.overprintStale = true;
        // The fill rule is written again after each grestore. An unknown rule is written as
        // non-zero, and the record is then set to match.
        WriteTemplate(t.evenOdd == 1 ? 16 : 17);
        if (t.evenOdd == 2)
            t.evenOdd = 0;
        return;
    }
    case kPSColor: {
        Object* color = value ? *static_cast<Object* const*>(value) : nullptr;
        // Under a colour lens the same colour may stand for other inks from
        // one request to the next: it is written every time and not cached.
        const bool lensed = HasColorLensEffect();
        if (forced || lensed || top.colorStale || CompareObjects(color, top.color.get()) != 0) {
            WriteColor(color, true);
            top.color = lensed ? nullptr : color;
            top.colorStale = false;
        }
        return;
    }
    case kPSOverprint: {
        // Reduced to 0 or 1 so that the comparison works for any non-zero byte, and an unknown
        // record of 2 matches neither.
        const uint8_t on = value ? (*static_cast<const uint8_t*>(value) ? 1 : 0) : 0;
        if (forced || top.overprintStale || on != top.overprint) {
            // Level 1 has no overprint: a level-1 job knocks out.
            if (!IsLevelOneJob() || (flags_ & kPSIllustrator))
                WriteTemplate(on ? 7 : 8);
            // A separated job chooses how a colour without ink on the plate
            // paints by the overprint in force when the colour is set: a
            // change of overprint sets the colour again.
            if (on != top.overprint)
                top.colorStale = true;
            top.overprint = on;
            top.overprintStale = false;
        }
        return;
    }
    case kPSDash: {
        Object* dash = value ? *static_cast<Object* const*>(value) : nullptr;
        // dashSet tells a solid line already written from a dash not yet set, since both have a
        // null object in the record.
        if (forced || !top.dashSet || CompareObjects(dash, top.dash.get()) != 0) {
            auto* pattern = ObjectCast<LinePat>(dash);
            const std::string dashes = pattern ? pattern->FormatDashes() : std::string();
            const Fixed offset = pattern ? pattern->GetOffset() : 0;
            WriteTemplate(2, [&dashes, offset](char c) {
                return c == '0' ? dashes : c == '1' ? PSFixed(offset) : std::string();
            });
            top.dash = dash;
            top.dashSet = true;
        }
        return;
    }
    case kPSMiterLimit: {
        Fixed limit = value ? *static_cast<const Fixed*>(value) : kFixedOne;
        // PostScript refuses a miter limit below 1, so 0.5 is written, and remembered, as 1.
        limit = std::max(limit, kFixedOne);
        if (forced || limit != top.miterLimit) {
            WriteTemplate(3, [limit](char c) { return c == '2' || c == '3' ? PSFixed(limit) : std::string(); });
            top.miterLimit = limit;
        }
        return;
    }
    case kPSLineWidth: {
        const Fixed width = value ? *static_cast<const Fixed*>(value) : 0;
        if (forced || width != top.lineWidth) {
            WriteTemplate(4, [width](char c) { return c == '2' || c == '3' ? PSFixed(width) : std::string(); });
            top.lineWidth = width;
        }
        return;
    }
    case kPSLineJoin:
    case kPSLineCap: {
        const uint8_t v = value ? *static_cast<const uint8_t*>(value) : 0;
        uint8_t& cached = kind == kPSLineJoin ? top.join : top.cap;
        if (forced || v != cached) {
            WriteTemplate(kind == kPSLineJoin ? 5 : 6, [v](char c) { return c >= '4' && c <= '7' ? Byte(v) : std::string(); });
            cached = v;
        }
        return;
    }
    // Falls through on purpose: from 0 the count drops to -1 and the step reclaims at once, unless
    // a gsave is open.
    case kPSReclaimNow:
        reclaimCountdown_ = 0;
        [[fallthrough]];
    case kPSReclaimStep:
        // A count starting at 20 lets nineteen steps pass and reclaims on the twentieth.
        if (--reclaimCountdown_ > 0)
            return;
        // A restore here would undo the open gsave. The count waits at 0, so the first step after
        // the gsave is closed reclaims.
        if (top.inGsave) {
            reclaimCountdown_ = 0;
            return;
        }
        Reclaim();
        return;
    // Does nothing yet; the next step finds the count run out.
    case kPSReclaimSoon:
        reclaimCountdown_ = 0;
        return;
    case kPSFlatness: {
        const int16_t f = value ? *static_cast<const int16_t*>(value) : 0;
        if (forced || f != top.flatness) {
            WriteTemplate(14, [f](char c) { return c == '8' ? std::to_string(f) : std::string(); });
            top.flatness = f;
        }
        return;
    }
    case kPSSave:
        PushState(0);
        // A save inside a gsave can be reclaimed by itself, because its restore does not reach
        // past the save.
        Top().inGsave = false;
        reclaimCountdown_ = 20;
        WriteTemplate(11);
        return;
    case kPSRestore:
        CloseKeptDefinitions();
        reclaimCountdown_ = 20;
        WriteTemplate(13);
        PopState(0);
        return;
    case kPSConcat: {
        if (!value)
            return;
        // The copy allows the matrix to be classified without changing the caller's; an identity
        // is then skipped unless caching is off.
        FixedMatrix m = *static_cast<const FixedMatrix*>(value);
        MtxClassify(m);
        if (!forced && (m.flags & kMtxIdentity))
            return;
        WriteTemplate(15, [&m](char c) { return c == '9' ? PSMatrix(m) : std::string(); });
        // The clip is held in user coordinates, which the concat changes. After a scale by 2, a
        // clip from 0 to 100 covers 0 to 50 in the new units. A matrix without an inverse leaves
        // the clip as it was.
        FixedMatrix inverse;
        if (MtxInvert(m, inverse))
            top.clip = RectTransform(inverse, top.clip);
        return;
    }
    case kPSEvenOdd:
    case kPSNonZero: {
        const uint8_t on = kind == kPSEvenOdd ? 1 : 0;
        if (forced || on != top.evenOdd) {
            // The request number doubles as the template number, so these two constants cannot be
            // renumbered on their own.
            WriteTemplate(kind);
            top.evenOdd = on;
        }
        return;
    }
    case kPSDefaults:
        WriteDefaults(value ? *static_cast<Object* const*>(value) : nullptr);
        return;
    case kPSHalftone:
    case kPSEndHalftone: {
        Object* halftone = value ? *static_cast<Object* const*>(value) : nullptr;
        if ((flags_ & kPSIgnoreHalftones) || !halftone)
            return;
        // The start opens a gsave and the end closes it. Both need the halftone object: an end
        // request without one returns above and leaves the gsave open.
        if (kind == kPSEndHalftone) {
            SetState(kPSGrestore);
            return;
        }
        SetState(kPSGsave);
        WriteScreen(halftone);
        return;
    }
    case kPSFillColorAI:
    case kPSStrokeColorAI: {
        Object* color = value ? *static_cast<Object* const*>(value) : nullptr;
        const bool stroke = kind == kPSStrokeColorAI;
        // Fill and stroke are remembered apart here, and the fill shares its slot with kPSColor.
        OPtr<Object>& cached = stroke ? top.strokeColor : top.color;
        const bool lensed = HasColorLensEffect();
        if (forced || lensed || CompareObjects(color, cached.get()) != 0) {
            WriteColorAI(color, stroke);
            cached = lensed ? nullptr : color;
        }
        return;
    }
    case kPSFillOverprintAI:
    case kPSStrokeOverprintAI: {
        const uint8_t v = value ? *static_cast<const uint8_t*>(value) : 0;
        uint8_t& cached = kind == kPSFillOverprintAI ? top.overprint : top.strokeOverprint;
        if (forced || v != cached) {
            WriteTemplate(kind == kPSFillOverprintAI ? 9 : 10,
                          [v](char c) { return c >= '4' && c <= '7' ? Byte(v) : std::string(); });
            cached = v;
        }
        return;
    }
    case kPSInverseConcat: {
        if (!value)
            return;
        FixedMatrix m = *static_cast<const FixedMatrix*>(value);
        MtxClassify(m);
        if (!forced && (m.flags & kMtxIdentity))
            return;
        WriteTemplate(292, [&m](char c) { return c == '9' ? PSMatrix(m) : std::string(); });
        // The opposite of kPSConcat, so the clip goes through the matrix itself: with a scale by
        // 2, 0 to 100 becomes 0 to 200.
        top.clip = RectTransform(m, top.clip);
        return;
    }
    case kPSOpenUntil:
        PushState(0);
        WriteTemplate(293);
        // The level is popped like a save but marked as a gsave, which keeps the reclaim steps
        // from restoring it halfway.
        Top().inGsave = true;
        return;
    case kPSCloseUntil:
        CloseKeptDefinitions();
        PopState(0);
        WriteTemplate(294);
        return;
    default:
        return;
    }
}

void PSEmitter::WriteColorAI(Object* color, bool stroke) {
    std::string text;
    const int16_t form = DescribeColor(ObjectCast<Color6>(color), &text, 1, (flags_ & kPSOutputCmyk) != 0);
    // Operator texts by form: process, RGB, named custom, a spot tint.
    static constexpr int32_t kFill[4] = {24, 22, 286, 289};
    static constexpr int32_t kStroke[4] = {23, 21, 287, 290};
    // A form outside the known range uses the first operator pair.
    const int32_t slot = form >= kColorTextCmyk && form <= kColorTextNamedRgb ? form : 0;
    std::string op;
    // The operator is loaded as plain text of at most 63 characters, without expanding escapes,
    // and follows the operands.
    LoadPostResource(stroke ? kStroke[slot] : kFill[slot], &op, 64);
    Write(text);
    Write(" ");
    Write(op);
}

// Writes the starting values regardless of the record and stores each of them there. The two must
// agree: a value stored but not written would make a later request for it be skipped wrongly.
void PSEmitter::WriteDefaults(Object* color) {
    const bool illustrator = (flags_ & kPSIllustrator) != 0;
    if (!illustrator)
        WriteTemplate(29);
    State& top = Top();
    // Dash none, miter limit 3.8637, width 1, join and cap 0.
    WriteTemplate(2, [](char c) { return c == '1' ? std::string("0") : std::string(); });
    top.dash = nullptr;
    top.dashSet = true;
    // In 16.16 this is 253212 / 65536 = 3.8637. The miter ratio is 1 / sin(angle / 2), so corners
    // sharper than about 30 degrees are bevelled.
    constexpr Fixed kDefaultMiter = 253212;
    WriteTemplate(3, [](char c) { return c == '2' || c == '3' ? PSFixed(kDefaultMiter) : std::string(); });
    top.miterLimit = kDefaultMiter;
    WriteTemplate(4, [](char c) { return c == '2' || c == '3' ? PSFixed(kFixedOne) : std::string(); });
    top.lineWidth = kFixedOne;
    WriteTemplate(5, [](char c) { return c >= '4' && c <= '7' ? std::string("0") : std::string(); });
    top.join = 0;
    WriteTemplate(6, [](char c) { return c >= '4' && c <= '7' ? std::string("0") : std::string(); });
    top.cap = 0;
    top.overprint = 0;
    top.strokeOverprint = 0;
    top.overprintStale = false;
    if (!illustrator && !IsLevelOneJob())
        WriteTemplate(8);
    WriteTemplate(14, [](char c) { return c == '8' ? std::string("0") : std::string(); });
    top.flatness = 0;
    if (!illustrator) {
        WriteTemplate(17);
        top.evenOdd = 0;
    }
    // Without a colour the block's black is asked for. If no accessor is installed or there is no
    // block, the colour stays null, which WriteColor writes as black.
    if (!color) {
        PSBlockBlackAccess access = BlockBlack();
        color = access && block_ ? access(block_.get()) : nullptr;
    }
    // Illustrator output has separate fill and stroke colours, so the colour is written once for
    // each.
    if (illustrator) {
        WriteColorAI(color, false);
        WriteColorAI(color, true);
    } else {
        // Written as every colour request writes it, so that template 20
        // receives the operands it takes.
        WriteColor(color);
    }
    top.color = color;
    top.strokeColor = color;
    top.colorStale = false;
}

// Answers the fill's index, adding it if it is new. Fills are only appended, so an index handed
// out stays valid. Null is not added and gives -1.
int32_t PSEmitter::AddTileFill(Object* fill) {
    const int32_t found = FindTileFill(fill);
    if (found >= 0 || !fill)
        return found;
    tileFills_.emplace_back(fill);
    return static_cast<int32_t>(tileFills_.size()) - 1;
}

int32_t PSEmitter::FindTileFill(const Object* fill) const {
    // Compares by identity: an equal but separate fill gets its own index. The test in the loop
    // condition makes null find nothing.
    for (size_t i = 0; fill && i < tileFills_.size(); ++i)
        if (tileFills_[i].get() == fill)
            return static_cast<int32_t>(i);
    return -1;
}

Object* PSEmitter::TileFillAt(int32_t index) const {
    // An index out of range, such as the -1 of a failed search, gives null.
    return index >= 0 && index < TileFillCount() ? tileFills_[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace iw
