/*
 * Drives print queues and keeps a table of them: one object per queue holds its description, job
 * settings, resident fonts and at most one running raw job. GetPrinterServices makes the shared
 * table on first use, and GetDocumentPrinter resolves a document's stored queue name, falls back
 * to the default queue and answers a printer retained for the caller. In that printer the device
 * mode is the common state: paper and printable rectangles, the cached device context and the job
 * options derive from it. A job runs StartDoc, Write with StartPage and EndPage between, then
 * EndDoc or AbortDoc; bytes gather in a block buffer, and one failed send dooms the whole job.
 */
#include "fonts/CIwPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/Object/Runtime.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "platform/gfx.h"
#include "platform/settings.h"
#include "platform/window.h"

namespace iw {

namespace {

// The printer table belongs to the process state, so it goes when that state is reset and
// GetPrinterServices builds a new one on the next call.
struct PrinterServicesState : RuntimeState {
    OPtr<CIwPrinterServices> services;
};

// Installed once before main runs by the document layer, so it outlives
// every reset of the process state.
DocumentPrinterNameHook gNameHook = nullptr;

PrinterServicesState& PsState() {
    return Runtime::Get().State<PrinterServicesState>();
}

// Changes only a to z, whatever the locale, and leaves other bytes alone.
// CIwPrinterServices::GetPrinter folds names by the same rule; if the two differed, lookups would
// miss keys that Refresh stored.
std::string PrUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The buffer must hold 260 bytes: up to 259 of text and the closing null. Longer text is cut.
void PrCopy(char* buffer, const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), 259);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// 16.16 fixed point, cut rather than rounded: 612 points become 40108032.
constexpr Fixed PrPoints(double points) {
    return static_cast<Fixed>(points * 65536.0);
}

// There are 72 points in 25.4 mm, and the result is rounded: 210 mm is about 595.276 points, or
// 39011981 in 16.16.
Fixed PrMillimetres(double mm) {
    return static_cast<Fixed>(std::lround(mm * 72.0 / 25.4 * 65536.0));
}

// One size shared by up to three paper codes. Unused code slots hold 0, which PaperRectOf skips,
// so 0 can't serve as a real code. The flag mm tells the unit of w and h.
struct PaperRow {
    int16_t codes[3];
    bool mm;
    double w, h;
};

// The paper codes the device modes use, in points or millimetres.
constexpr PaperRow kPaperRows[] = {
    {{1, 2, 18}, false, 612, 792},   {{3, 17, 0}, false, 792, 1224}, {{4, 0, 0}, false, 1224, 792},
    {{5, 0, 0}, false, 612, 1008},   {{6, 0, 0}, false, 396, 612},   {{7, 0, 0}, false, 540, 720},
    {{8, 67, 0}, true, 297, 420},    {{9, 10, 55}, true, 210, 297},  {{11, 61, 0}, true, 148, 210},
    {{12, 0, 0}, true, 250, 357},    {{13, 62, 0}, true, 182, 257},  {{14, 41, 0}, false, 612, 936},
    {{15, 0, 0}, true, 215, 275},    {{16, 0, 0}, false, 720, 1008}, {{19, 0, 0}, false, 639, 279},
    {{20, 0, 0}, false, 662.4, 297}, {{21, 0, 0}, false, 747, 324},  {{22, 0, 0}, false, 792, 342},
    {{23, 0, 0}, false, 828, 360},   {{24, 0, 0}, false, 1224, 1584}, {{25, 0, 0}, false, 1584, 2448},
    {{26, 0, 0}, false, 2448, 3168}, {{27, 0, 0}, true, 110, 220},   {{28, 0, 0}, true, 162, 229},
    {{29, 0, 0}, true, 324, 458},    {{30, 0, 0}, true, 229, 324},   {{31, 0, 0}, true, 114, 162},
    {{32, 0, 0}, true, 114, 229},    {{33, 42, 0}, true, 250, 353},  {{34, 35, 0}, true, 176, 250},
    {{36, 0, 0}, true, 110, 230},    {{37, 0, 0}, false, 279, 540},  {{38, 0, 0}, false, 261, 468},
    {{39, 0, 0}, false, 1071, 792},  {{40, 0, 0}, false, 612, 864},  {{43, 0, 0}, true, 100, 148},
    {{44, 0, 0}, false, 648, 792},   {{45, 0, 0}, false, 720, 792},  {{46, 0, 0}, false, 1080, 792},
    {{47, 0, 0}, true, 220, 220},    {{50, 56, 0}, false, 667, 864}, {{51, 0, 0}, false, 667, 1080},
    {{52, 0, 0}, false, 841, 1296},  {{53, 0, 0}, false, 667, 913},  {{54, 0, 0}, false, 595, 792},
    {{57, 0, 0}, true, 227, 356},    {{58, 0, 0}, true, 305, 487},   {{59, 0, 0}, false, 612, 913},
    {{60, 0, 0}, true, 210, 330},    {{63, 68, 0}, true, 322, 445},  {{64, 0, 0}, true, 174, 235},
    {{65, 0, 0}, true, 201, 276},    {{66, 0, 0}, true, 420, 594},
};

// Maps a description's page size keyword to a paper code. Each code listed has a row in
// kPaperRows, so for these keywords PaperRectOf takes the table's size and not the lengths
// SetPaper measured.
struct PaperKeyword {
    const char* keyword;
    int16_t code;
};
constexpr PaperKeyword kPaperKeywords[] = {
    {"Letter", 1},  {"LetterSmall", 2}, {"Tabloid", 3}, {"Ledger", 4},      {"Legal", 5},  {"Statement", 6},
    {"Executive", 7}, {"A3", 8},        {"A4", 9},      {"A4Small", 10},    {"A5", 11},    {"B4", 12},
    {"B5", 13},     {"Folio", 14},      {"Quarto", 15}, {"10x14", 16},      {"11x17", 17}, {"Env10", 20},
    {"EnvDL", 27},  {"EnvC5", 28},      {"EnvC3", 29},  {"EnvC4", 30},      {"EnvC6", 31}, {"EnvC65", 32},
    {"EnvB4", 33},  {"EnvB5", 34},      {"EnvB6", 35},  {"EnvMonarch", 37}, {"A2", 66},
};

}  // namespace

// Gives the paper in 16.16 points with its origin at 0,0, already turned for the orientation.
// GetDC and GetPrintableRect both build on it, so their swaps must agree with the one made here.
FixedRect PaperRectOf(const PrinterDevMode& mode) {
    Fixed w = 0, h = 0;
    bool found = false;
    for (const PaperRow& row : kPaperRows) {
        for (int16_t code : row.codes) {
            if (code != 0 && code == mode.paperSize) {
                w = row.mm ? PrMillimetres(row.w) : PrPoints(row.w);
                h = row.mm ? PrMillimetres(row.h) : PrPoints(row.h);
                found = true;
            }
        }
    }
    // For a code without a row, including 0, the mode's own lengths count. They are in tenths of a
    // millimetre, and 18577 is 72 / 254 * 65536 without its fraction: 2100 gives 39011700, about
    // 595.27 points. The largest int16 length gives 608712559, which still fits in 32 bits.
    if (!found) {
        w = mode.paperWidth * 18577;
        h = mode.paperLength * 18577;
    }
    if (mode.orientation == 2)
        std::swap(w, h);
    FixedRect r{};
    r.x0 = 0;
    r.y0 = 0;
    r.x1 = w;
    r.y1 = h;
    return r;
}

// Exact, case-sensitive match. The answer 0 means no standard code and sends PaperRectOf to the
// measured lengths.
int16_t PaperCodeOfKeyword(const std::string& keyword) {
    for (const PaperKeyword& k : kPaperKeywords)
        if (keyword == k.keyword)
            return k.code;
    return 0;
}

// ---- CIwPrinter

CIwPrinter::CIwPrinter() = default;

// A job still running when the printer goes is cancelled, since its output was never completed by
// EndDoc.
CIwPrinter::~CIwPrinter() {
    if (job_ && job_->running())
        job_->cancel();
}

// The names must be in place before InitDevMode, which reads the description of the queue found
// under name_.
CIwPrinter* CIwPrinter::New(const std::string& name, const std::string& altName) {
    CIwPrinter* p = NewObject<CIwPrinter>();
    p->name_ = name;
    p->altName_ = altName;
    p->InitDevMode();
    return p;
}

// Asks the platform once and keeps the answer for this object's later calls, so resolution,
// papers, options and fonts come from the same reading. name_ must be set before the first call.
const plat::PrinterDescription& CIwPrinter::Description() {
    if (!descriptionRead_) {
        description_ = plat::printerDescription(plat::findPrinter(name_));
        descriptionRead_ = true;
    }
    return description_;
}

// Drops only the cached device context; the job and the mode stay. GetDC makes a new context from
// the current mode when next asked.
void CIwPrinter::ClosePrinter() {
    dc_.reset();
}

// The context is made on the first call and kept, and the caller gets a borrowed pointer that
// ClosePrinter invalidates. The mode's resolution wins over the description's when it is positive.
int32_t CIwPrinter::GetDC(plat::DC** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    if (!dc_) {
        if (plat::findPrinter(name_).empty())
            return kFontResultFail;
        const plat::PrinterDescription& d = Description();
        plat::DC::PrinterCaps caps;
        caps.dotsPerInchX = devMode_.printQuality > 0 ? devMode_.printQuality : d.resolutionX;
        caps.dotsPerInchY = devMode_.yResolution > 0 ? devMode_.yResolution : d.resolutionY;
        // Whole dots, rounded down: A4's 595.276 points at 600 dots per inch give 4960. The clamp
        // keeps the conversion to int within range.
        auto dots = [](double points, int32_t res) {
            return static_cast<int>(std::clamp(std::floor(points * res / 72.0), 0.0, 1e9));
        };
        const FixedRect paper = PaperRectOf(devMode_);
        caps.paperWidth = dots(FixedToDouble(paper.x1), caps.dotsPerInchX);
        caps.paperHeight = dots(FixedToDouble(paper.y1), caps.dotsPerInchY);
        // The imageable area of the paper the job asks for (points from the
        // lower left corner of the portrait paper).
        std::string keyword = d.defaultPaper;
        // The chosen PageSize option overrides the description's default paper, so the printable
        // area follows what the job will ask for.
        for (const auto& [option, choice] : devMode_.options)
            if (option == "PageSize")
                keyword = choice;
        // Entries with an empty imageable area are passed over; with no usable entry the printable
        // fields keep the values PrinterCaps starts with.
        for (const plat::PaperSize& p : d.papers) {
            if (p.name != keyword || !(p.right > p.left && p.top > p.bottom))
                continue;
            // The description measures up from the bottom edge, the device context down from the
            // top. With a length of 792 and a top of 774, offY is 18 points, or 150 dots at 600
            // per inch.
            double offX = p.left, offY = p.length - p.top, horz = p.right - p.left, vert = p.top - p.bottom;
            // The paper size above came from PaperRectOf already swapped, so only the imageable
            // area is swapped here.
            if (devMode_.orientation == 2) {
                std::swap(offX, offY);
                std::swap(horz, vert);
            }
            caps.offsetX = dots(offX, caps.dotsPerInchX);
            caps.offsetY = dots(offY, caps.dotsPerInchY);
            caps.printableWidth = dots(horz, caps.dotsPerInchX);
            caps.printableHeight = dots(vert, caps.dotsPerInchY);
        }
        dc_ = plat::DC::printerInfo(caps);
        if (!dc_)
            return kFontResultFail;
    }
    *out = dc_.get();
    return kFontResultOk;
}

// Starts from an empty mode and fills it from the description. The old context is dropped first
// because it answers for the old mode. Resolutions are clamped because the mode stores them as
// int16.
void CIwPrinter::InitDevMode() {
    ClosePrinter();
    devMode_ = PrinterDevMode{};
    const plat::PrinterDescription& d = Description();
    devMode_.printQuality = static_cast<int16_t>(std::clamp(d.resolutionX, 0, 32767));
    devMode_.yResolution = static_cast<int16_t>(std::clamp(d.resolutionY, 0, 32767));
    SetPaper(d.defaultPaper);
    for (const plat::PrinterOption& o : d.options)
        if (!o.defaultChoice.empty())
            devMode_.options.emplace_back(o.keyword, o.defaultChoice);
}

// Sets the code and the lengths in tenths of a millimetre. Letter, 612 by 792 points, gives 2159
// by 2794. The lengths matter to PaperRectOf only when the code has no row in its table.
void CIwPrinter::SetPaper(const std::string& keyword) {
    devMode_.paperSize = PaperCodeOfKeyword(keyword);
    for (const plat::PaperSize& p : Description().papers) {
        if (p.name != keyword)
            continue;
        devMode_.paperWidth = static_cast<int16_t>(std::clamp(std::lround(p.width * 254.0 / 72.0), 0L, 32767L));
        devMode_.paperLength = static_cast<int16_t>(std::clamp(std::lround(p.length * 254.0 / 72.0), 0L, 32767L));
    }
}

// Works on a copy of the options, so the mode keeps its own when the editor answers false, which
// still counts as success here.
int32_t CIwPrinter::EditDocumentProperties() {
    const std::string queue = plat::findPrinter(name_);
    if (queue.empty())
        return kFontResultFail;
    ClosePrinter();
    plat::PrinterOptionValues values = devMode_.options;
    if (!plat::editPrinterOptions(plat::activeWindow(), queue, Description().options, &values))
        return kFontResultOk;
    devMode_.options = std::move(values);
    // PageSize lives both among the options and in the paper fields; SetPaper brings the fields
    // into line with the new choice.
    for (const auto& [keyword, choice] : devMode_.options)
        if (keyword == "PageSize")
            SetPaper(choice);
    return kFontResultOk;
}

// True means nothing failed, also when there was nothing to send. The buffer is emptied only after
// a successful write, and once failed_ is set no more is sent.
bool CIwPrinter::FlushPassthrough() {
    if (!job_ || buffer_.empty() || failed_)
        return !failed_;
    if (!job_->write(buffer_.data(), buffer_.size())) {
        // A failed send abandons the job: nothing later may pretend the
        // output is whole.
        failed_ = true;
        return false;
    }
    buffer_.clear();
    return true;
}

// Cuts the input into blocks of kPassthroughBlock bytes. With 10 bytes of room and 25 to write, 10
// fill the block, it is sent, and 15 wait in the buffer. The rest goes out with StartPage, EndPage
// or EndDoc. Only a PostScript job opens the buffer; others are answered kFontResultPointer.
int32_t CIwPrinter::Write(const void* bytes, int32_t count) {
    if (!bytes || count <= 0 || !job_ || !bufferOpen_)
        return kFontResultPointer;
    if (failed_)
        return kFontResultFail;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const int32_t room = kPassthroughBlock - static_cast<int32_t>(buffer_.size());
        const int32_t take = std::min(room, count);
        buffer_.insert(buffer_.end(), p, p + take);
        p += take;
        count -= take;
        if (static_cast<int32_t>(buffer_.size()) == kPassthroughBlock && !FlushPassthrough())
            return kFontResultFail;
    }
    return kFontResultOk;
}

// One job at a time: a second StartDoc is refused until EndDoc or AbortDoc. A missing queue is
// accepted only when output names a file.
int32_t CIwPrinter::StartDoc(const char* documentName, const char* output) {
    if (job_)
        return kFontResultNone;
    const std::string queue = plat::findPrinter(name_);
    const bool toFile = output && output[0];
    if (queue.empty() && !toFile)
        return kFontResultNone;
    auto job = std::make_unique<plat::RawJob>();
    std::string title(documentName ? documentName : "");
    if (title.size() > 259)
        title.resize(259);
    if (!job->start(queue, title, toFile ? output : "", devMode_.options))
        return kFontResultNone;
    // The job is taken over only once it has started, so a failed start leaves the printer free
    // for another try.
    job_ = std::move(job);
    failed_ = false;
    buffer_.clear();
    bufferOpen_ = IsPostScript() == kFontResultOk;
    if (bufferOpen_)
        buffer_.reserve(kPassthroughBlock);
    return kFontResultOk;
}

// Common end of EndDoc and AbortDoc, which must cancel or finish the job first, since it is
// destroyed here. Unsent bytes are dropped and the buffer's memory given back.
void CIwPrinter::EndJob() {
    job_.reset();
    ClosePrinter();
    buffer_.clear();
    buffer_.shrink_to_fit();
    bufferOpen_ = false;
}

int32_t CIwPrinter::EndDoc() {
    if (!job_) {
        EndJob();
        return kFontResultNone;
    }
    int32_t result = kFontResultOk;
    // The last, partly filled block must go out before finish, or the end of the output would be
    // lost. After a failure the job is cancelled instead of finished.
    if (failed_ || !FlushPassthrough()) {
        job_->cancel();
        result = kFontResultFail;
    } else if (!job_->finish()) {
        result = kFontResultFail;
    }
    failed_ = false;
    EndJob();
    return result;
}

int32_t CIwPrinter::AbortDoc() {
    if (!job_)
        return kFontResultPointer;
    const bool ok = job_->cancel();
    failed_ = false;
    EndJob();
    return ok ? kFontResultOk : kFontResultFail;
}

int32_t CIwPrinter::StartPage() {
    if (!job_)
        return kFontResultNone;
    if (!FlushPassthrough())
        return kFontResultFail;
    // A PostScript job carries its own page structure; the queue takes no
    // other pages (the platform's printer device contexts are not built).
    return kFontResultOk;
}

// Without a job this succeeds, whereas StartPage answers kFontResultNone.
int32_t CIwPrinter::EndPage() {
    if (!job_)
        return kFontResultOk;
    return FlushPassthrough() ? kFontResultOk : kFontResultFail;
}

// A negative postScript_ means not asked yet. The answer is a result code, not a truth value, so
// callers compare it with kFontResultOk.
int32_t CIwPrinter::IsPostScript() {
    if (postScript_ < 0)
        postScript_ = Description().postScript ? kFontResultOk : kFontResultNone;
    return postScript_;
}

int32_t CIwPrinter::GetName(char* buffer) {
    if (!buffer)
        return kFontResultPointer;
    PrCopy(buffer, PrUpper(name_));
    return kFontResultOk;
}

int32_t CIwPrinter::GetAltName(char* buffer) {
    if (!buffer)
        return kFontResultPointer;
    PrCopy(buffer, altName_);
    return kFontResultOk;
}

int32_t CIwPrinter::GetPaperRect(FixedRect* out) {
    if (!out)
        return kFontResultPointer;
    *out = PaperRectOf(devMode_);
    return kFontResultOk;
}

// Takes the offsets and printable size from the device context, converts them to points and clips
// them to the paper.
int32_t CIwPrinter::GetPrintableRect(FixedRect* out) {
    if (!out)
        return kFontResultPointer;
    *out = FixedRect{};
    plat::DC* dc = nullptr;
    if (GetDC(&dc) != kFontResultOk || !dc)
        return kFontResultFail;
    // The same choice of resolution as in GetDC, so the dots are divided by the resolution they
    // were counted in.
    const int32_t resX = devMode_.printQuality > 0 ? devMode_.printQuality : dc->caps(plat::LOGPIXELSX);
    const int32_t resY = devMode_.yResolution > 0 ? devMode_.yResolution : dc->caps(plat::LOGPIXELSY);
    if (resX <= 0 || resY <= 0)
        return kFontResultFail;
    const FixedRect paper = PaperRectOf(devMode_);
    // Dots to 16.16 points, each term in integers and cut to whole points.
    auto toPoints = [](int64_t dotsCount, int32_t res) {
        // The division comes before the factor 72, and the mask then cuts the fraction: 4800 dots
        // at 600 per inch give 576 points, 100 dots give 11.
        const int64_t fixed = dotsCount * 65536 / res * 72;
        return static_cast<Fixed>(std::clamp<int64_t>(fixed, INT32_MIN, INT32_MAX) & ~int64_t{0xFFFF});
    };
    Fixed left = toPoints(dc->caps(plat::PHYSICALOFFSETX), resX);
    Fixed top = toPoints(dc->caps(plat::PHYSICALOFFSETY), resY);
    Fixed right = left + toPoints(dc->caps(plat::HORZRES), resX);
    Fixed bottom = top + toPoints(dc->caps(plat::VERTRES), resY);
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    left = std::max<Fixed>(left, 0);
    top = std::max<Fixed>(top, 0);
    right = std::min(right, paper.x1);
    bottom = std::min(bottom, paper.y1);
    // An area that is empty after clipping, as when the context reports no printable size, is
    // replaced by the whole paper.
    if (right <= left || bottom <= top) {
        *out = paper;
    } else {
        out->x0 = left;
        out->y0 = top;
        out->x1 = right;
        out->y1 = bottom;
    }
    return kFontResultOk;
}

// Hands out the printer's own mode, not a copy. Writing through the pointer leaves a cached
// context as it was; SetDevMode replaces the mode and drops the context too.
int32_t CIwPrinter::GetDevMode(PrinterDevMode** out) {
    if (!out)
        return kFontResultPointer;
    *out = &devMode_;
    return kFontResultOk;
}

int32_t CIwPrinter::SetDevMode(const PrinterDevMode* mode) {
    if (!mode)
        return kFontResultPointer;
    devMode_ = *mode;
    // The context answers the mode it was made for.
    ClosePrinter();
    return kFontResultOk;
}

void CIwPrinter::LoadPrinterFonts() {
    fontsLoaded_ = true;
    CIwFontMgr* mgr = GetFontMgr();
    for (const std::string& name : Description().fonts) {
        if (name.empty() || name[0] == '@' || printerFonts_.count(name))
            continue;
        // A family the display also has is the display's.
        CIwFontFamily* installed = nullptr;
        // FindDisplayFamily is used because FindFamily would go on to the document's printer and
        // so back to printer fonts. In the right-to-left edition a partial match counts as well: a
        // resident Courier is left out when Courier New is installed.
        if (mgr && mgr->FindDisplayFamily(name.c_str(), &installed) == kFontResultOk && installed) {
            ReleaseObj(installed);
            continue;
        }
        OPtr<CIwFontFamily> family(CIwFontFamily::New(name, 0, 0));
        if (!family)
            continue;
        family->SetPrinter(this);
        printerFonts_[name] = family;
    }
}

// Breaks the cycle between printer and families. The next lookup lists the fonts again, from the
// description already read.
void CIwPrinter::ReleasePrinterFonts() {
    printerFonts_.clear();
    fontsLoaded_ = false;
}

// Loads the resident fonts on the first request. The name is looked up as a key, without the
// blank-squeezing or partial matching of FindDisplayFamily; a family found is retained for the
// caller.
int32_t CIwPrinter::FindPrinterFont(const char* familyName, CIwFontFamily** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    if (!familyName)
        return kFontResultPointer;
    if (!fontsLoaded_)
        LoadPrinterFonts();
    auto it = printerFonts_.find(familyName);
    if (it == printerFonts_.end())
        return kFontResultNone;
    *out = static_cast<CIwFontFamily*>(RetainObj(it->second.get()));
    return kFontResultOk;
}

int32_t CIwPrinter::EnumPrinterFonts(IDklIterator** out, int32_t /*flag*/) {
    if (!out)
        return kFontResultPointer;
    if (!fontsLoaded_)
        LoadPrinterFonts();
    *out = NewDklIterator(printerFonts_);
    return *out ? kFontResultOk : kFontResultPointer;
}

// ---- CIwPrinterServices

CIwPrinterServices::~CIwPrinterServices() {
    // A printer family refers back to its printer: the printers let go of
    // their families so that both can go.
    for (auto& [key, entry] : table_)
        if (entry.printer)
            entry.printer->ReleasePrinterFonts();
}

// Only adds: known queues keep their entry and its printer object, with its mode and any running
// job. Queues whose names differ only in case share one entry.
int32_t CIwPrinterServices::Refresh() {
    const std::vector<plat::PrinterInfo> list = plat::printers();
    for (const plat::PrinterInfo& p : list) {
        const std::string key = PrUpper(p.name);
        if (!table_.count(key))
            table_[key] = Entry{};
    }
    return list.empty() ? kFontResultFail : kFontResultOk;
}

// Upper-cases name in place, so it must be a writable, null-terminated buffer. The printer object
// is made on first request and stays in the table; the caller gets a reference of its own.
int32_t CIwPrinterServices::GetPrinter(char* name, CIwPrinter** out) {
    if (!name || !out)
        return kFontResultPointer;
    *out = nullptr;
    for (char* c = name; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    auto it = table_.find(name);
    if (it == table_.end())
        return kFontResultNone;
    if (!it->second.printer)
        it->second.printer = CIwPrinter::New(it->first, it->second.altName);
    *out = static_cast<CIwPrinter*>(RetainObj(it->second.printer.get()));
    return kFontResultOk;
}

// A device text of "Office,winspool,Ne00:" yields the name Office. The commas appended to the
// default queue let it pass the same parsing; a profile text without a comma is answered
// kFontResultPointer.
int32_t CIwPrinterServices::GetDefaultPrinter(CIwPrinter** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    // The profile's "device" text is "name,driver,port"; CUPS's default
    // queue stands for it when the profile names none.
    std::string device = plat::profileString("win.ini", "windows", "device", "");
    if (device.empty())
        device = plat::defaultPrinter() + ",,";
    const size_t comma = device.find(',');
    if (comma == std::string::npos)
        return kFontResultPointer;
    std::string name = device.substr(0, comma);
    name.push_back(0);
    return GetPrinter(name.data(), out);
}

// Walks the table in its own order, making printer objects as needed, and stops at the first
// PostScript one, so later queues are not asked for their descriptions.
int32_t CIwPrinterServices::GetFirstPostScriptPrinter(CIwPrinter** out) {
    if (!out)
        return kFontResultPointer;
    *out = nullptr;
    for (auto& [key, entry] : table_) {
        if (!entry.printer)
            entry.printer = CIwPrinter::New(key, entry.altName);
        if (entry.printer->IsPostScript() == kFontResultOk) {
            *out = static_cast<CIwPrinter*>(RetainObj(entry.printer.get()));
            return kFontResultOk;
        }
    }
    return kFontResultNone;
}

// The pointer is borrowed, not retained. A null out is also the way to drop the shared table,
// though it still answers kFontResultPointer.
int32_t GetPrinterServices(CIwPrinterServices** out) {
    PrinterServicesState& state = PsState();
    if (!out) {
        state.services.reset();
        return kFontResultPointer;
    }
    if (!state.services) {
        state.services = NewObject<CIwPrinterServices>();
        state.services->Refresh();
    }
    *out = state.services.get();
    return kFontResultOk;
}

// With no hook set, GetDocumentPrinter resolves an empty name.
void SetDocumentPrinterNameHook(DocumentPrinterNameHook hook) {
    gNameHook = hook;
}

// Takes the part before the first comma, or the whole text without one, after cutting it to 260
// bytes. A queue that isn't found gives way to the default queue, and the result is empty when
// there is none.
std::string ResolvePrinterQueue(std::string_view stored) {
    if (stored.size() > 260)
        stored = stored.substr(0, 260);
    const std::string found = plat::findPrinter(stored.substr(0, stored.find(',')));
    return found.empty() ? plat::defaultPrinter() : found;
}

int32_t GetDocumentPrinter(Object* document, Object** printer) {
    if (!printer)
        return kFontResultPointer;
    *printer = nullptr;
    CIwPrinterServices* services = nullptr;
    GetPrinterServices(&services);
    if (!services)
        return kFontResultNone;
    const std::string queue = ResolvePrinterQueue(gNameHook ? gNameHook(document) : std::string());
    if (queue.empty())
        return kFontResultNone;
    // A queue added since the table was made is taken in.
    std::string buffer = queue;
    buffer.push_back(0);
    CIwPrinter* found = nullptr;
    int32_t result = services->GetPrinter(buffer.data(), &found);
    // Only a missing entry leads to one refresh and a second try. The buffer is filled again from
    // queue because GetPrinter rewrote it in place.
    if (result == kFontResultNone) {
        services->Refresh();
        buffer = queue;
        buffer.push_back(0);
        result = services->GetPrinter(buffer.data(), &found);
    }
    *printer = found;
    return result;
}

}  // namespace iw
