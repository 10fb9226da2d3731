#include "import/EPSComments.h"

#include "Core/Resources/LanguageStrings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Db/LinkCheck.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/KeywordTable.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/StringPool.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

namespace eps_comments_detail {

constexpr int32_t kErrNoEpsComments = 13;
// The characters of a comment line that are read; the rest of a longer
// line is passed over.
constexpr size_t kLinePiece = 255;
// Coordinates beyond this many points are no 16.16 values.
constexpr double kLargestCoordinate = 32000.0;

enum Keyword : int {
    kNoKeyword = -1,
    kBoundingBox = 0,
    kProcessColors,
    kCustomColors,
    kNeededFonts,
    kFonts,
    kCMYKCustomColor,
    kCMYKProcessColor,
    kNeededResources,
    kCyanPlate,
    kMagentaPlate,
    kYellowPlate,
    kBlackPlate,
    kPlateFile,
    kEndComments,
};

constexpr const char* kKeywords[] = {
    "%%BoundingBox:",      "%%DocumentProcessColors:", "%%DocumentCustomColors:",     "%%DocumentNeededFonts:",
    "%%DocumentFonts:",    "%%CMYKCustomColor:",       "%%CMYKProcessColor:",         "%%DocumentNeededResources:",
    "%%CyanPlate:",        "%%MagentaPlate:",          "%%YellowPlate:",              "%%BlackPlate:",
    "%%PlateFile:",        "%%EndComments",
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Lines of a stream: ended by CR, LF or CR LF, no more than limit bytes
// read in all (negative: no limit). A line keeps its first keep characters
// (the 255 of a document structuring comment); the rest of a longer line is
// passed over, a buffer at a time, so that a line of any length costs one
// pass over its bytes and is never seen as further lines.
class LineReader {
public:
    LineReader(MStream* stream, int64_t limit) : stream_(stream), limit_(limit) {}

    // False once the data is exhausted and nothing is left for a line.
    bool Next(std::string* line, size_t keep = kLinePiece) {
        line->clear();
        if (!Fill())
            return false;
        while (Fill()) {
            const char* begin = buffer_ + at_;
            const size_t length = filled_ - at_;
            size_t run = length;
            if (const void* lf = std::memchr(begin, '\n', run))
                run = static_cast<size_t>(static_cast<const char*>(lf) - begin);
            if (const void* cr = std::memchr(begin, '\r', run))
                run = static_cast<size_t>(static_cast<const char*>(cr) - begin);
            if (line->size() < keep)
                line->append(begin, std::min(run, keep - line->size()));
            at_ += run;
            if (run < length) {
                // The line's end: CR LF is one end.
                if (buffer_[at_++] == '\r' && Peek() == '\n')
                    ++at_;
                return true;
            }
        }
        return true;
    }

    // Passes over bytes with values up to 32 (blanks, control characters and
    // the ends of empty lines); false when the data ends first.
    bool SkipLowBytes() {
        for (int c = Peek(); c >= 0; c = Peek()) {
            if (c > 32)
                return true;
            ++at_;
        }
        return false;
    }

private:
    int Peek() {
        if (!Fill())
            return -1;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    bool Fill() {
        if (at_ < filled_)
            return true;
        if (done_)
            return false;
        int32_t want = static_cast<int32_t>(sizeof(buffer_));
        if (limit_ >= 0) {
            if (consumed_ >= limit_) {
                done_ = true;
                return false;
            }
            want = static_cast<int32_t>(std::min<int64_t>(want, limit_ - consumed_));
        }
        int32_t count = want;
        const bool atEnd = stream_->Read(&count, buffer_);
        if (count < 0 || count > want)
            count = 0;
        consumed_ += count;
        at_ = 0;
        filled_ = static_cast<size_t>(count);
        if (count == 0 || atEnd)
            done_ = atEnd || count == 0;
        return filled_ > 0;
    }

    MStream* stream_;
    int64_t limit_;
    int64_t consumed_ = 0;
    char buffer_[1024];
    size_t at_ = 0;
    size_t filled_ = 0;
    bool done_ = false;
};

// The next token after blanks (the shared token reader's); the position
// moves past it.
std::string NextToken(std::string_view text, size_t* at) {
    std::string token;
    *at = ::iw::NextToken(text, *at, &token);
    return token;
}

// The text inside the first pair of parentheses, nested pairs kept; the
// position moves past the closing parenthesis (to the end when missing).
std::string ReadParenString(std::string_view text, size_t* at) {
    size_t i = text.find('(', *at);
    if (i == std::string_view::npos) {
        *at = text.size();
        return {};
    }
    std::string out;
    int depth = 1;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0) {
            *at = i + 1;
            return out;
        }
        out.push_back(c);
    }
    *at = text.size();
    return out;
}

// A number token (the C form whatever the locale, so also "nan" and
// "inf"); 0 when there is none.
double NumberToken(std::string_view text, size_t* at) {
    double value = 0.0;
    *at = ReadNextDouble(text, *at, &value);
    return value;
}

uint16_t InkOf(double fraction) {
    if (!(fraction > 0.0))
        return 0;
    return DoubleToShort(std::min(fraction, 1.0));
}

void ReadBox(std::string_view text, FixedRect* box) {
    size_t at = 0;
    double v[4];
    for (double& value : v) {
        value = NumberToken(text, &at);
        // Not a number, infinite or too large: no 16.16 box.
        if (!(std::fabs(value) <= kLargestCoordinate))
            Raise(kErrNoEpsComments);
    }
    const FixedRect read{DoubleToFixed(v[0]), DoubleToFixed(v[1]), DoubleToFixed(v[2]), DoubleToFixed(v[3])};
    if (read.x0 >= read.x1 || read.y0 >= read.y1)
        Raise(kErrNoEpsComments);
    *box = read;
}

// An output list of the scan (the caller's, or none). A list holds only so
// many entries (MList::HasRoom): a file that names more fonts or colours than
// that keeps the first ones, and the rest are not collected. The entries are
// also held in a hash set, filled from the list at its first lookup, so that
// "unless the list already holds it" costs no walk over the list.
class Collected {
public:
    explicit Collected(MList* list) : list_(list) {}

    // Whether one more entry would be kept.
    bool Takes() const { return list_ && list_->HasRoom(); }
    bool Holds(const Object* entry) {
        if (!seeded_) {
            seeded_ = true;
            for (int32_t i = 0; i < list_->Count(); ++i)
                held_.insert(list_->At(i));
        }
        return held_.count(entry) != 0;
    }
    void Add(Object* entry) {
        if (!Takes())
            return;
        list_->Append(entry);
        if (seeded_)
            held_.insert(entry);
    }

private:
    MList* list_;
    bool seeded_ = false;
    std::unordered_set<const Object*> held_;
};

void AppendColorDefinition(std::string_view text, bool spot, Collected& definitions) {
    size_t at = 0;
    double inks[4];
    for (double& ink : inks)
        ink = NumberToken(text, &at);
    const std::string name = ReadParenString(text, &at);
    if (!definitions.Takes() || name.empty())
        return;
    OPtr<Color6> color(spot ? static_cast<Color6*>(NewSpotColor6()) : NewColor6());
    color->SetCMYK(InkOf(inks[0]), InkOf(inks[1]), InkOf(inks[2]), InkOf(inks[3]));
    OPtr<UString> label(NewUString(name.c_str()));
    color->SetName(label.get());
    definitions.Add(color.get());
}

void AppendFont(const std::string& token, bool unique, Collected& fonts) {
    if (!fonts.Takes() || token.empty())
        return;
    MName* name = MNameIntern(token);
    if (unique && fonts.Holds(name))
        return;
    fonts.Add(name);
}


// The comment keywords a scan knows, looked up in a keyword table: the
// word that heads a line (up to and with its colon, or up to the first
// blank) answers its index in the list, -1 when it is none of them.
class DscWords {
public:
    DscWords(const char* const* keywords, int count)
        : strings_(StringPoolNew(256, 256)) {
        try {
            table_ = KeywordTable::New(strings_);
            for (int k = 0; k < count; ++k)
                KeywordTable::Add(table_, keywords[k], static_cast<uint16_t>(k + 1));
        } catch (...) {
            KeywordTable::Free(table_);
            StringPoolFree(strings_);
            throw;
        }
    }
    ~DscWords() {
        KeywordTable::Free(table_);
        StringPoolFree(strings_);
    }
    DscWords(const DscWords&) = delete;
    DscWords& operator=(const DscWords&) = delete;

    int Find(std::string_view head) const { return KeywordTable::Find(table_, head) - 1; }

    static size_t HeadLength(std::string_view text) {
        size_t n = 0;
        while (n < text.size() && !IsBlank(text[n])) {
            if (text[n++] == ':')
                break;
        }
        return n;
    }

private:
    Handle strings_ = nullptr;
    Handle table_ = nullptr;
};

// What the two comment scans share: while the trailer is awaited, documents
// nested in the file are passed over; a "%%+" line continues the keyword of
// the line before it; any other line names the first of the keywords it
// starts with (-1 for none), with the keyword taken off the text.
struct DscLineState {
    bool skipping = false;
    int nesting = 0;
    int previous = -1;

    // True while the line belongs to a nested document or what comes before
    // the trailer, and so is not read.
    bool PassOver(std::string_view line) {
        if (!skipping)
            return false;
        if (StartsWith(line, "%%BeginDocument:"))
            ++nesting;
        else if (StartsWith(line, "%%EndDocument:"))
            --nesting;
        else if (nesting == 0 && StartsWith(line, "%%Trailer"))
            skipping = false;
        return true;
    }

    int Keyword(std::string_view* text, const DscWords& words) {
        if (StartsWith(*text, "%%+")) {
            text->remove_prefix(3);
            return previous;
        }
        const size_t length = DscWords::HeadLength(*text);
        const int index = words.Find(text->substr(0, length));
        if (index >= 0)
            text->remove_prefix(length);
        previous = index;
        return index;
    }
};

}  // namespace eps_comments_detail

int32_t ReadDOSEPSHeader(MStream* stream) {
    if (!stream)
        return 0;
    unsigned char field[4];
    auto read32 = [&](uint32_t* value) {
        int32_t count = 4;
        stream->Read(&count, field);
        if (count != 4)
            return false;
        *value = static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
                 static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
        return true;
    };
    uint32_t magic = 0;
    if (!read32(&magic))
        return 0;
    if (magic != kDosEpsMagicValue) {
        stream->Seek(0);
        return -1;
    }
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!read32(&offset) || !read32(&length))
        return 0;
    // Offsets and lengths are 32-bit signed on every stream.
    if (offset > 0x7FFFFFFFu || length > 0x7FFFFFFFu)
        return 0;
    stream->Seek(static_cast<int32_t>(offset));
    return static_cast<int32_t>(length);
}

void ScanEPSComments(MStream* stream, FixedRect* box, uint8_t* usesBlack, uint8_t* usesOtherProcess,
                     MList* customColorNames, MList* colorDefinitions, MList* fontNames) {
    using namespace eps_comments_detail;
    if (usesBlack)
        *usesBlack = 0;
    if (usesOtherProcess)
        *usesOtherProcess = 0;
    if (!stream)
        Raise(kErrNoEpsComments);
    struct Rewind {
        MStream* stream;
        ~Rewind() { stream->Seek(0); }
    } rewind{stream};
    stream->Seek(0);
    const int32_t section = ReadDOSEPSHeader(stream);
    // A DOS EPS header that cannot be read leaves nothing to scan.
    if (section == 0)
        Raise(kErrNoEpsComments);
    LineReader lines(stream, section < 0 ? -1 : section);
    std::string line;
    if (!lines.Next(&line) || !StartsWith(line, "%!PS-Adobe"))
        Raise(kErrNoEpsComments);
    bool sawBox = false;
    bool deferred = false;
    DscLineState state;
    const DscWords words(kKeywords, kEndComments + 1);
    Collected customNames(customColorNames);
    Collected definitions(colorDefinitions);
    Collected fonts(fontNames);
    while (lines.Next(&line)) {
        if (state.PassOver(line))
            continue;
        std::string_view text(line);
        const int index = state.Keyword(&text, words);
        if (text.find("(atend)") != std::string_view::npos) {
            deferred = true;
            continue;
        }
        size_t at = 0;
        switch (index) {
        case kBoundingBox:
            sawBox = true;
            if (box)
                ReadBox(text, box);
            break;
        case kProcessColors:
            for (std::string token = NextToken(text, &at); !token.empty(); token = NextToken(text, &at)) {
                if (token == "Black") {
                    if (usesBlack)
                        *usesBlack = 1;
                } else if (usesOtherProcess) {
                    *usesOtherProcess = 1;
                }
            }
            break;
        case kCustomColors:
            if (customNames.Takes()) {
                const std::string name = ReadParenString(text, &at);
                OPtr<UString> label(NewUString(name.c_str()));
                customNames.Add(label.get());
            }
            break;
        case kNeededFonts:
        case kFonts:
            for (std::string token = NextToken(text, &at); !token.empty(); token = NextToken(text, &at))
                AppendFont(token, true, fonts);
            break;
        case kCMYKCustomColor:
        case kCMYKProcessColor:
            AppendColorDefinition(text, index == kCMYKCustomColor, definitions);
            break;
        case kNeededResources:
            if (NextToken(text, &at) == "font")
                for (std::string token = NextToken(text, &at); !token.empty(); token = NextToken(text, &at))
                    AppendFont(token, false, fonts);
            break;
        case kEndComments:
            state.previous = kNoKeyword;
            if (!deferred)
                goto finished;
            state.skipping = true;
            state.nesting = 0;
            break;
        default:
            // The plate comments matter only to separations, which read them
            // when printing.
            break;
        }
    }
finished:
    if (!sawBox)
        Raise(kErrNoEpsComments);
}

namespace eps_comments_detail {

// Lines for the needed-fonts scan: leading bytes up to 32 skipped (empty
// lines with them), then the characters up to CR or LF, of which at most 259
// are kept; the rest of a longer line is passed over.
class FontLineReader {
public:
    explicit FontLineReader(MStream* stream) : reader_(stream, -1) {}
    bool Next(std::string* line) {
        line->clear();
        return reader_.SkipLowBytes() && reader_.Next(line, kKept);
    }

private:
    static constexpr size_t kKept = 259;
    LineReader reader_;
};

bool FontAvailable(const std::string& name) {
    LinkCheckServices& services = GetLinkCheckServices();
    if (!services.findFontByPSName)
        return false;
    OPtr<Object> font(services.findFontByPSName(name, kFixedOne));
    if (!font)
        return false;
    return !services.postScriptName || services.postScriptName(font.get()) == name;
}

// The names a needed-fonts scan finds missing, in the order of their first
// occurrence since they were last supplied, each once. A name supplied is
// taken out wherever it stands; one needed again after that goes to the
// end. Names are kept as texts (interned only for the result) and looked up
// by hash, so that a file naming tens of thousands of fonts is scanned in
// one pass.
class MissingNames {
public:
    void Need(const std::string& name) {
        if (live_.size() >= static_cast<size_t>(kMListMaxSlots) || live_.count(name))
            return;
        live_.emplace(name, order_.size());
        order_.push_back(name);
    }
    void Supply(const std::string& name) {
        const auto found = live_.find(name);
        if (found == live_.end())
            return;
        order_[found->second].clear();
        live_.erase(found);
    }
    // The names as a new list of MName; a list holds no more than its
    // limit, so the names past it are left out.
    MList* List() const {
        NewGuard<MList> list(NewMList(classid::kObject));
        for (const std::string& name : order_) {
            if (name.empty())
                continue;
            if (!list->HasRoom())
                break;
            list->Append(MNameIntern(name));
        }
        return list.Hand();
    }

private:
    std::vector<std::string> order_;  // emptied where a name was supplied
    std::unordered_map<std::string, size_t> live_;
};

}  // namespace eps_comments_detail

MList* ScanEPSNeededFonts(MStream* stream) {
    using namespace eps_comments_detail;
    if (!stream)
        return NewMList(classid::kObject);
    constexpr const char* kFontKeywords[] = {"%%DocumentNeededFonts:", "%%DocumentNeededResources:",
                                             "%%DocumentSuppliedFonts:", "%%DocumentSuppliedResources:",
                                             "%%Trailer", "%%EndComments"};
    FontLineReader lines(stream);
    std::string line;
    bool deferred = false;
    DscLineState state;
    const DscWords words(kFontKeywords, 6);
    MissingNames missing;
    while (lines.Next(&line)) {
        if (state.PassOver(line))
            continue;
        std::string_view text(line);
        const int index = state.Keyword(&text, words);
        if (text.find("(atend)") != std::string_view::npos) {
            deferred = true;
            continue;
        }
        size_t at = 0;
        if (index == 1 || index == 3)
            if (NextToken(text, &at) != "font")
                continue;
        if (index == 0 || index == 1) {
            for (std::string token = NextToken(text, &at); !token.empty(); token = NextToken(text, &at))
                if (!FontAvailable(token))
                    missing.Need(token);
        } else if (index == 2 || index == 3) {
            const std::string token = NextToken(text, &at);
            if (!token.empty())
                missing.Supply(token);
        } else if (index == 5) {
            state.previous = -1;
            if (!deferred)
                break;
            state.skipping = true;
            state.nesting = 0;
        }
    }
    return missing.List();
}

void ReportMissingEPSFonts(MFile* file) {
    if (!file)
        return;
    try {
        OPtr<MFileStream> stream(NewFileStream(file));
        stream->Open(0);
        OPtr<MList> missing(ScanEPSNeededFonts(stream.get()));
        stream->Close();
        if (missing->Count() > 0)
            AppReportMissingFonts(missing.get());
    } catch (const ExceptionRec&) {
        // The report never fails a read.
    }
}

}  // namespace iw
