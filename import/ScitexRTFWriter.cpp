/*
 * Writes a report about a document as RTF: its file, pages, notes, fonts, text, layers, styles,
 * colours and output settings. ScitexRTFWriter::Write checks its arguments and has
 * ScitexReportBytes build a Report, whose Run calls the section methods in a fixed order; each
 * appends to one shared string that goes to the stream in a single write. The wording comes from
 * numbered resource strings, filled by Fill for "%s" and by ColourTemplate for "^" fields.
 * Two-dimensional switches, read once per report, decide which sections and lines appear. Text
 * taken from the document has to pass through RTFTextFromBytes or RTFTextFromWide, or its braces
 * and backslashes would be read as RTF.
 */
#include "import/ScitexRTFWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/DocWatchers.h"
#include "Core/Db/Import.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Db/GradientFills.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Db/TileFill.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/LineTable.h"

namespace iw {

namespace scitexrtf_detail {

// Empty means that LoadReportOptions reads the preferences. The value lives as long as the process
// and is returned by reference, so that SetReportOptionsForTesting can fill or clear it in place.
std::optional<ReportOptions>& OptionsOverride() {
    static std::optional<ReportOptions> options;
    return options;
}

constexpr std::string_view kLineEnd = "\\par\r\n";
constexpr TagId kNameTag = 801;
constexpr TagId kUnitTag = 24467;
constexpr TagId kPageListTag = 24457;
// A packed word: Output reads bits 7, 8 and 14 one by one and bits 9 to 11 together as a number.
constexpr TagId kOutputFlagsTag = 24419;
constexpr TagId kOutputValueA = 24435;
constexpr TagId kOutputValueB = 24427;
constexpr int32_t kNoneList = 27320;
constexpr int32_t kMonitorDefaultList = 30202;
constexpr int32_t kCompositeDefaultList = 30203;
constexpr int32_t kUnitNameList = 20160;

// Text numbers count from 0 but list entries from 1, so T(26) loads entry 27. Number 210 is the
// exception and comes from the unit name list; Document reaches it through T(210 + unit - 5) when
// the unit is 5.
std::string T(int32_t n) {
    if (n == 210)
        return LoadListString(kUnitNameList, 6);
    return LoadListString(kReportTextList, n + 1);
}

// A label template filled with text arguments only: every "%s" takes the
// next argument, "%%" gives "%"; any other conversion is written as it
// stands, so a template can never read an argument that is not there.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    // The pattern is scanned once and arguments are copied without another look, so a "%s" inside
    // a file name stays as it is. A "%" at the very end has no partner and is copied too.
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 's') {
                // With too few arguments the "%s" simply vanishes: "%s of %s" filled with "3"
                // alone gives "3 of ". Document relies on this form of tolerance when it passes an
                // empty second argument.
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
            if (pattern[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// The arguments are views, often onto temporaries such as Int(i + 1). Those live until the
// caller's full expression ends, which is enough because the result is a string of its own; the
// list itself must not be stored.
std::string Format(int32_t n, std::initializer_list<std::string_view> args) {
    return Fill(T(n), args);
}

std::string Int(int64_t v) {
    char buffer[32];
    // The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run out. No
    // terminating zero is written, hence the length from r.ptr.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Fixed decimals, "." as the point.
std::string Decimals(double v, int digits) {
    char buffer[64];
    // Independent of the C locale, unlike snprintf. A value whose digits do not fit the 64
    // characters comes out as "0".
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, digits);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
}

// "%7.2f": right-aligned in 7 characters.
std::string Padded(double v) {
    std::string s = Decimals(v, 2);
    if (s.size() < 7)
        s.insert(0, 7 - s.size(), ' ');
    return s;
}

// Document text of any kind as 8-bit bytes.
std::string TextOf(Object* o) {
    if (auto* u = ObjectCast<UString>(o))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(o))
        return m->GetString();
    return std::string();
}

// The characters the lines of a text block hold from its start: the end of
// its last composed line; 0 without lines.
size_t ComposedLength(const LineTable* lines) {
    if (!lines)
        return 0;
    int64_t end = 0;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc line;
        lines->GetLine(i, &line);
        // Takes the furthest end of all lines instead of trusting their order, and counts a
        // negative line length as 0. Lines starting at 0 and 40 with 40 and 35 characters give 75.
        // The sum is made in 64 bits so that it cannot overflow.
        end = std::max<int64_t>(end, int64_t(line.first) + std::max<int16_t>(line.count, 0));
    }
    return size_t(std::max<int64_t>(end, 0));
}

// Colours and layers are asked through their own accessors, other objects through tag 801. An
// object without a text name gives an empty string, for which the callers print a placeholder such
// as T(7) or the first entry of the "none" list.
std::string NameOf(Object* o) {
    if (!o)
        return std::string();
    if (auto* c = ObjectCast<Color6>(o))
        return c->GetNameText();
    if (auto* l = ObjectCast<Layer>(o))
        return TextOf(l->GetName());
    TagValue v;
    o->GetTag(kNameTag, &v);
    return TextOf(v.AsObject());
}

// The distance in the document's unit with its unit letters.
std::string Distance(const UnitHandler& units, Fixed v) {
    // Indexed by the unit code. Code 4 adds "mm"; code 1, and codes outside 0 to 7 such as the
    // custom unit 8, add nothing to the formatted number.
    static constexpr const char* kLetters[] = {"pt", "", "in", "in", "mm", "Q", "cm", "pt"};
    std::string text = units.FormatValue(v, true);
    const int16_t code = units.GetUnits();
    if (code >= 0 && code < 8)
        text += kLetters[code];
    return text;
}

std::string CTimeText(int32_t seconds) {
    if (seconds < 0)
        return T(35);
    // Converted to local time and laid out like ctime, but without its closing line feed, which
    // would upset the templates this text is put into. A negative time or a failed conversion
    // gives T(35), the same text Document uses for a missing file.
    const std::time_t t = seconds;
    char buffer[64] = {};
    std::tm parts{};
    if (!localtime_r(&t, &parts) || std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &parts) == 0)
        return T(35);
    return buffer;
}

// Made for one run: the constructor resolves the document, Run fills out_. Apart from units_, the
// pointers are borrowed from the document, so a Report must not outlive it, and the document must
// not change while Run is at work.
class Report {
public:
    Report(Object* document, Object* page, MFile* file);
    std::string Run();

private:
    bool On(int s, int k) const { return options_[s][k] != 0; }
    // Looks at each switch slot of the section, also at slots its method does not read. Run uses
    // this to decide whether the section is called at all.
    bool SectionOn(int s) const {
        for (int k = 0; k < kReportSwitches; ++k)
            if (On(s, k))
                return true;
        return false;
    }
    void Put(std::string_view text) { out_ += text; }
    // A line end of the report: a paragraph end for RTF readers, then the
    // two bytes that keep the file readable as text.
    void NewLine() { out_ += kLineEnd; }

    void Document();
    void Pages();
    void Notes();
    void Fonts();
    void Text();
    void Layers();
    void Styles();
    void Colours();
    void Output();

    std::string ColourField(Color6* colour, char field);
    std::string ColourTemplate(Color6* colour, std::string_view pattern);
    void ColourList(MList* colours, std::string_view pattern, uint32_t filter, int16_t repeat);
    std::string ScreenText(Object* halftone, int32_t pattern);
    std::string FillText(Object* fill);
    std::string StrokeText(Object* stroke);
    std::string TextStyleLines(Object* tags);
    void ForEachElement(const std::function<void(Element*)>& visit);
    void PlacedGraphic(Import* graphic);
    void Walk(Element* e, int depth, const std::function<void(Element*)>& visit);
    std::vector<KVXFont*> FontList(bool merged, bool bySize);

    ReportOptions options_;
    IWDocHeader* header_ = nullptr;
    DocMan* docMan_ = nullptr;
    // Null without a header or without a block of its kind. The sections then report empty lists
    // instead of stopping, so code that uses it has to test it first.
    Block* block_ = nullptr;
    // When set, it limits the page part of Text to this one record; the font and colour lists
    // still cover the whole document.
    Object* page_ = nullptr;
    // Null for a current document that has not been saved yet, so each use in Document tests it
    // first.
    MFile* file_ = nullptr;
    OPtr<UnitHandler> units_;
    // Holds the section text only; Run adds the head and the tail around it.
    std::string out_;
};

Report::Report(Object* document, Object* page, MFile* file) : page_(page), file_(file) {
    // Read once here, so a preference that changes during the run cannot switch a line on halfway
    // through.
    options_ = LoadReportOptions();
    // Either a header or a document manager is accepted. With anything else header_ stays null;
    // Write rejects that case beforehand, but a direct call of ScitexReportBytes does not.
    if ((header_ = ObjectCast<IWDocHeader>(document)) == nullptr)
        if ((docMan_ = ObjectCast<DocMan>(document)) != nullptr)
            header_ = docMan_->GetHeader();
    if (header_)
        block_ = ObjectCast<Block>(header_->GetBlock());
    // The document's own file (none before its first save) when the
    // document is the current one: an export hands the writer its target,
    // which is not the document's file (and does not exist yet while it is
    // written).
    if (DocMan* current = GetCurrentDocMan(); current && header_ && current->GetHeader() == header_)
        if (auto* binding = ObjectCast<IWDoc>(current->GetValue("Document")))
            file_ = ObjectCast<MFile>(binding->GetFile());
    // Set up before the header is looked at, because Distance and Document use it without a test;
    // without a header it keeps its initial unit.
    units_ = NewUnitHandler();
    if (header_)
        units_->SetUnits(static_cast<int16_t>(GetTagInt(header_, kUnitTag)));
}

std::string Report::Run() {
    bool any = false;
    for (int s = 0; s < kReportSections; ++s)
        any = any || SectionOn(s);
    // With every switch off the result is empty, without even the head and tail, and Write then
    // leaves the stream untouched.
    if (!any)
        return std::string();
    (void)PollAbortShowBusy();
    // The number is the section's row in the options, and the place in the table is its place in
    // the report; the two orders differ. Moving a row only reorders the report, while changing a
    // number would make Run test another section's switches than the method itself reads.
    const std::pair<int, void (Report::*)()> order[] = {{0, &Report::Document}, {3, &Report::Pages},
                                                         {6, &Report::Notes},    {7, &Report::Fonts},
                                                         {2, &Report::Text},     {4, &Report::Layers},
                                                         {5, &Report::Styles},   {1, &Report::Colours},
                                                         {8, &Report::Output}};
    for (const auto& [section, write] : order) {
        if (!SectionOn(section))
            continue;
        (this->*write)();
        (void)PollAbortShowBusy();
    }
    return T(224) + out_ + T(225);
}

// Null without a header or a page list; the callers count that as zero pages.
MList* PageListOf(IWDocHeader* header) {
    return header ? ObjectCast<MList>(GetTagObject(header, kPageListTag)) : nullptr;
}

void Report::Document() {
    Put(T(26));
    std::string name, path;
    // The size and the dates are asked only of a file that exists. The name and path are reported
    // from the file object either way.
    const bool exists = file_ && file_->Exists();
    if (file_) {
        file_->GetName(name);
        // A path that cannot be worked out must not end the whole report, so the exception is
        // swallowed and the path is printed empty.
        try {
            file_->GetPath(path);
        } catch (const ExceptionRec&) {
            path.clear();
        }
    }
    if (On(0, 0))
        Put(Format(27, {RTFTextFromBytes(name)}));
    if (On(0, 1))
        Put(Format(28, {RTFTextFromBytes(path)}));
    if (On(0, 2)) {
        Put(T(29));
        // Unit codes map to texts in two ranges, because the later names were given numbers
        // elsewhere: 0 to 4 use T(30) to T(34), 5 to 7 use T(210) to T(212), so code 6 gives
        // T(211). Code 8 prints the custom unit's own name, which is escaped because it is not
        // resource text. Another code leaves the label without a value.
        const int32_t unit = units_->GetUnits();
        if (unit >= 0 && unit <= 4)
            Put(T(30 + unit));
        else if (unit >= 5 && unit <= 7)
            Put(T(210 + unit - 5));
        else if (unit == 8) {
            CustomUnit custom;
            units_->GetCustomUnit(&custom);
            Put(RTFTextFromBytes(custom.name));
        }
        NewLine();
    }
    if (On(0, 3))
        Put(Format(36, {exists && file_->GetSize() >= 0 ? Int(file_->GetSize()) + T(25) : T(35)}));
    if (On(0, 4))
        Put(Format(37, {file_ && file_->CanAccess(true) ? T(38) : T(39)}));
    if (On(0, 5))
        Put(Format(40, {exists ? CTimeText(file_->GetCreationTime()) : T(35)}));
    if (On(0, 6))
        Put(Format(41, {exists ? CTimeText(file_->GetModTime()) : T(35)}));
    MList* pages = PageListOf(header_);
    if (On(0, 7)) {
        Put(Format(64, {Int(pages ? pages->Count() : 0)}));
        NewLine();
    }
    // No switch guards this line: the time of the report is there whenever the section runs. The
    // second argument is empty, so a second "%s" in the template disappears.
    Put(Format(42, {CTimeText(static_cast<int32_t>(std::time(nullptr))), ""}));
}

// Writes one group of lines per page record, read straight from its tags. The page count and each
// page's number stand outside the switches, so switching every used line off still leaves a
// numbered list.
void Report::Pages() {
    MList* pages = PageListOf(header_);
    const int32_t count = pages ? pages->Count() : 0;
    Put(T(63));
    NewLine();
    Put(Format(64, {Int(count)}));
    NewLine();
    for (int32_t i = 0; i < count; ++i) {
        Object* p = pages->At(i);
        Put(Format(65, {Int(i + 1)}));
        if (On(3, 0)) {
            Put(T(66) + Distance(*units_, GetTagFixed(p, tag::kPageX)) + T(67) +
                Distance(*units_, GetTagFixed(p, tag::kPageY)));
            NewLine();
        }
        if (On(3, 1)) {
            Put(T(68) + Distance(*units_, GetTagFixed(p, tag::kPageWidth)) + T(69) +
                Distance(*units_, GetTagFixed(p, tag::kPageHeight)));
            NewLine();
        }
        if (On(3, 2))
            Put(Format(70, {Distance(*units_, GetTagFixed(p, tag::kPageBleed))}));
        // Landscape means strictly wider than high, so a square page takes T(73).
        if (On(3, 3))
            Put(Format(71, {GetTagFixed(p, tag::kPageHeight) < GetTagFixed(p, tag::kPageWidth) ? T(72) : T(73)}));
        if (On(3, 4)) {
            Put(T(74));
            // Only the low 16 bits count. Kinds 1 to 10 follow each other from T(76), so kind 3
            // prints T(78); 12 has a text of its own, 0 and 11 share T(75), and any other kind
            // leaves the label alone on its line.
            const auto kind = static_cast<uint16_t>(GetTagInt(p, tag::kPageKind));
            if (kind >= 1 && kind <= 10)
                Put(T(75 + kind));
            else if (kind == 12)
                Put(T(222));
            else if (kind == 0 || kind == 11)
                Put(T(75));
            NewLine();
        }
        if (On(3, 5)) {
            Put(T(221));
            // A page without this element and one whose element has no name read the same: the
            // first entry of the "none" list.
            Object* master = GetTagObject(p, tag::kPageElement);
            const std::string name = master ? NameOf(master) : std::string();
            Put(name.empty() ? LoadListString(kNoneList, 1) : RTFTextFromBytes(name));
            NewLine();
        }
        NewLine();
    }
}

// Visits the element before its children, so a group comes ahead of its members. The depth limit
// ends the recursion if the nesting ever runs in a circle.
void Report::Walk(Element* e, int depth, const std::function<void(Element*)>& visit) {
    if (!e || depth > 32001)
        return;
    visit(e);
    for (int16_t i = 0; i < e->GetCount(); ++i)
        Walk(e->GetElem(i), depth + 1, visit);
}

// Goes through the layers in list order, whether they are visible or not, and does nothing without
// a block. The lists are indexed live, so a visitor must not add, remove or reorder elements.
void Report::ForEachElement(const std::function<void(Element*)>& visit) {
    MList* layers = block_ ? block_->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            for (int16_t k = 0; k < layer->GetCount(); ++k)
                Walk(layer->GetElem(k), 0, visit);
}

// The pattern is a text number: 207 from Notes, 144 from Styles. An object that is not a Halftone
// leaves the starting values, which print T(143) as the spot and 0.00 for the angle and the
// frequency.
std::string Report::ScreenText(Object* halftone, int32_t pattern) {
    Object* spot = nullptr;
    Fixed angle = 0, frequency = 0;
    if (auto* h = ObjectCast<Halftone>(halftone))
        h->GetScreen(&spot, &angle, &frequency);
    const std::string spotName = TextOf(spot);
    // The spot names are document data and are compared exactly, including case; any other name
    // becomes T(143). That text also stands for a negative angle or frequency, while 45 degrees
    // prints as 45.00.
    std::string name = spotName == "Round dot" ? T(140)
                       : spotName == "Line"    ? T(141)
                       : spotName == "Ellipse" ? T(142)
                                               : T(143);
    const std::string a = angle < 0 ? T(143) : Decimals(FixedToDouble(angle), 2);
    const std::string f = frequency < 0 ? T(143) : Decimals(FixedToDouble(frequency), 2);
    return Format(pattern, {name, a, f});
}

void Report::Notes() {
    NewLine();
    Put(T(178));
    ForEachElement([&](Element* e) {
        bool named = false;
        // Prints the element's name at most once, before its first note or halftone line. Elements
        // with neither get no heading, which keeps the list short; the class name stands in for a
        // missing set name.
        auto nameLine = [&] {
            if (named)
                return;
            named = true;
            std::string name = TextOf(e->GetAttr(PropKey(Key::kSetName)));
            if (name.empty())
                name = e->GetClassName();
            Put(RTFTextFromBytes(name));
            NewLine();
        };
        if (On(6, 0)) {
            std::string note = TextOf(e->GetAttr(PropKey(Key::kNote)));
            // Cut and split as raw bytes, before escaping, so that no escape such as \'e9 can be
            // torn in two. A note of 300 bytes is cut to 260 and printed in pieces of 70, 70, 70
            // and 50.
            if (note.size() > 260)
                note.resize(260);
            // An element with a set name is listed even when it has no note; the loop below then
            // prints no lines.
            if (!note.empty() || e->GetAttr(PropKey(Key::kSetName))) {
                nameLine();
                Put(T(209));
                for (size_t at = 0; at < note.size(); at += 70) {
                    Put("          ");
                    Put(RTFTextFromBytes(note.substr(at, 70)));
                    NewLine();
                }
            }
        }
        if (On(6, 1))
            if (Object* h = e->GetAttr(PropKey(Key::kHalftone))) {
                nameLine();
                Put(T(206));
                Put(ScreenText(h, 207));
            }
        // The class test is what makes the static_cast valid.
        if (On(6, 2) && e->IsKindOf(classid::kImport))
            PlacedGraphic(static_cast<Import*>(e));
    });
}

// A linked graphic reports its file name, path and file size; one without a link reports its kind
// and the size of the data it carries. Both sizes are whole kilobytes rounded down, so 1500 bytes
// show as 1.
void Report::PlacedGraphic(Import* graphic) {
    FileDescriptor* link = graphic->GetFileDesc();
    if (link) {
        const std::string path = link->GetPathText();
        // Both separators are accepted, since a link may hold a path from another platform:
        // "art\logo.eps" and "art/logo.eps" both give "logo.eps".
        const size_t slash = path.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        Put(Format(179, {RTFTextFromBytes(name)}));
        Put(path.empty() ? T(181) : Format(180, {RTFTextFromBytes(path)}));
        // -1 stands for unknown. It survives when the link gives no file and is restored when
        // asking raises, so a lost file costs only its size, printed as T(183), and not the
        // report.
        int32_t size = -1;
        try {
            if (MFile* file = link->GetFile())
                size = file->GetSize();
        } catch (const ExceptionRec&) {
            size = -1;
        }
        Put(size >= 0 ? Format(182, {Int(size >> 10)}) : T(183));
    } else {
        // The format word the links dialog shows, else the stored data type.
        std::string kind = GetLinkKindText(graphic);
        if (kind.empty()) {
            MName* type = graphic->GetStoredDataType();
            kind = type ? std::string(type->GetText()) : std::string(graphic->GetClassName());
        }
        Put(Format(184, {RTFTextFromBytes(kind)}));
        auto* data = ObjectCast<Data>(graphic->GetData());
        Put(data ? Format(182, {Int(data->GetByteCount() / 1024)}) : T(183));
    }
    if (graphic->IsKindOf(classid::kImageImport)) {
        const std::string sources = TextOf(graphic->GetAttr(PropKey(Key::kImageSources)));
        Put(T(185) + (sources.empty() ? LoadListString(kNoneList, 1) : RTFTextFromBytes(sources)));
        NewLine();
    }
}

// The returned pointers are borrowed, so they are good only while the document's texts keep their
// fonts. Without a block the list is empty.
std::vector<KVXFont*> Report::FontList(bool merged, bool bySize) {
    std::vector<KVXFont*> fonts;
    if (!block_)
        return fonts;
    OPtr<List> list(block_->CollectFonts(merged));
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* f = ObjectCast<KVXFont>(list->At(i)))
            fonts.push_back(f);
    // From the last backwards: an entry goes when an earlier one has the
    // same family and style (and size).
    for (size_t i = fonts.size(); i-- > 1;) {
        char name[256] = {};
        int32_t style = 0;
        Fixed size = 0;
        fonts[i]->GetNameStyleSize(name, &style, &size);
        for (size_t j = 0; j < i; ++j) {
            char other[256] = {};
            int32_t otherStyle = 0;
            Fixed otherSize = 0;
            fonts[j]->GetNameStyleSize(other, &otherStyle, &otherSize);
            if (std::string_view(name) == other && style == otherStyle && (!bySize || size == otherSize)) {
                // Going from the back, an erase moves only entries that were already checked, and
                // the first of each set of equals keeps its place. Helvetica 12, Helvetica 18,
                // Helvetica 12 becomes 12 and 18 with bySize, and just the first entry without it.
                fonts.erase(fonts.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    // The list is released with the fonts still owned by their texts.
    return fonts;
}

// Any value but 1, 2 and 3 counts as the plain style T(145). TextStyleLines has a lambda with the
// same mapping, so a change must be made in both.
std::string StyleText(int32_t style) {
    return style == 1 ? T(146) : style == 2 ? T(147) : style == 3 ? T(148) : T(145);
}

void Report::Fonts() {
    NewLine();
    Put(T(186));
    // Switch 4 also sets how fonts are merged. If sizes are printed, each size needs an entry of
    // its own; if not, keeping them apart would only repeat the same name.
    const std::vector<KVXFont*> fonts = FontList(false, On(7, 4));
    if (fonts.empty()) {
        Put(T(187));
        return;
    }
    for (KVXFont* font : fonts) {
        char name[256] = {};
        int32_t style = 0;
        Fixed size = 0;
        font->GetNameStyleSize(name, &style, &size);
        if (On(7, 0)) {
            Put(RTFTextFromBytes(name));
            NewLine();
        }
        if (On(7, 1)) {
            char ps[256] = {};
            font->GetPostScriptName(ps, 0);
            Put(Format(190, {RTFTextFromBytes(ps)}));
        }
        if (On(7, 2))
            Put(Format(191, {font->IsTrueType() ? T(192) : T(193)}));
        if (On(7, 3))
            Put(Format(188, {StyleText(style)}));
        // Prints the whole part of the 16.16 size, so 10.5 points show as 10.
        if (On(7, 4))
            Put(Format(189, {Int(size >> 16)}));
    }
}

// Has to hold before an element is cast to TextFormatter, as the visitors in Text do without a
// further check.
bool IsTextBlock(Element* e) {
    return e && e->IsKindOf(classid::kTextFormatter);
}

// The block that reports a story: the first of its flow (first character
// 5123 at 0) that shows characters (end 5115 past 0). The later blocks of a
// linked flow share the head's text, so their lines, paragraphs, text and
// colours would repeat the head's.
bool HeadsItsStory(Element* e) {
    return GetTagInt(e, tag::kFirstChar) == 0 && GetTagInt(e, tag::kEndChar) != 0;
}

void Report::Text() {
    NewLine();
    Put(T(58));
    if (On(2, 0)) {
        Put(T(59));
        for (KVXFont* font : FontList(true, false)) {
            char name[256] = {};
            int32_t style = 0;
            Fixed size = 0;
            font->GetNameStyleSize(name, &style, &size);
            Put("   " + RTFTextFromBytes(name));
            NewLine();
        }
    }
    if (On(2, 1)) {
        Put(T(60));
        // The block's black comes first, then the colours in the order the text first uses them.
        // IndexOf keeps a colour object from being listed twice.
        OPtr<MList> colours(NewMList());
        if (block_ && block_->GetBlack())
            colours->Append(block_->GetBlack());
        const auto addFillColour = [&](Object* fillObject) {
            auto* fill = ObjectCast<BasicFill>(fillObject);
            Object* c = fill ? fill->GetColor() : nullptr;
            if (c && colours->IndexOf(c) < 0)
                colours->Append(c);
        };
        ForEachElement([&](Element* e) {
            if (!IsTextBlock(e) || !HeadsItsStory(e))
                return;
            // The fill of each character run; a run without a fill of its
            // own shows the block's.
            bool inherits = false;
            TString* text = static_cast<TextFormatter*>(e)->GetText();
            const int32_t count = text ? text->PositionCount() : 0;
            for (int32_t at = 0; at < count;) {
                Object* runFill = GetTagObject(text->CharTagsAt(at), tag::kTextFill);
                if (runFill)
                    addFillColour(runFill);
                else
                    inherits = true;
                // Steps from run to run. The minimum of 1 guarantees progress: a run end reported
                // at the current position would otherwise keep the loop here for good.
                at += std::max<int32_t>(1, text->CharsToRunEnd(at));
            }
            // The block's own fill counts once if at least one run lacks a fill, and also for a
            // text without characters, where no run could show it. With three runs of which the
            // second has no fill, the first and third colours are added, then the block's.
            if (inherits || count == 0)
                addFillColour(e->GetAttr(PropKey(Key::kFill)));
        });
        ColourList(colours.get(), "   ^1", 0, 1);
    }
    Put(T(61));
    MList* pages = PageListOf(header_);
    const int32_t count = pages ? pages->Count() : 0;
    for (int32_t p = 0; p < count; ++p) {
        Object* record = pages->At(p);
        // Skipping by record keeps p as the real position, so a report on the third page alone is
        // still headed 3.
        if (page_ && record != page_)
            continue;
        Put(Format(62, {Int(p + 1)}));
        const FixedRect area = PageGetRect(record);
        int32_t number = 0;
        ForEachElement([&](Element* e) {
            if (!IsTextBlock(e))
                return;
            FixedRect box;
            e->GetBBox(0, &box);
            // A block belongs to the page that holds its centre, so one that hangs over the edge
            // is not left out: from 500 to 700 on a page 612 wide, the centre 600 is inside. Half
            // the width is added to x0 because the sum x0 + x1 could overflow a Fixed.
            if (!FixedRectContains(area, box.x0 + (box.x1 - box.x0) / 2, box.y0 + (box.y1 - box.y0) / 2))
                return;
            auto* column = static_cast<TextFormatter*>(e);
            // Counted before the story test, so the later blocks of a linked flow get a number and
            // a position too, and the numbers match the text blocks found on the page. The count
            // starts again on each page.
            Put(Format(20, {Int(++number)}));
            if (On(2, 2)) {
                // The box is in document coordinates; subtracting the page's corner gives
                // distances from the top left of its own page. The order is top, left, bottom,
                // right.
                Put(T(21) + Distance(*units_, box.y0 - area.y0) + T(22) + Distance(*units_, box.x0 - area.x0) + T(23) +
                    Distance(*units_, box.y1 - area.y0) + T(24) + Distance(*units_, box.x1 - area.x0));
                NewLine();
            }
            TString* text = column->GetText();
            if (!text || !HeadsItsStory(e))
                return;
            if (On(2, 3)) {
                LineTable* lines = column->Lines();
                Put(Format(16, {Int(lines ? lines->CountLines() : 0)}));
                NewLine();
            }
            if (On(2, 4)) {
                Put(Format(17, {Int(text->Count())}));
                NewLine();
            }
            if (On(2, 5)) {
                std::u16string chars = text->Characters();
                // The closing paragraph mark would become a "\par " of its own, in addition to the
                // line end written after the text.
                if (!chars.empty() && chars.back() == 13)
                    chars.pop_back();
                // The text is reported as far as the block's lines hold it:
                // what overflows the block is left out, and the heading
                // says so (T(18)); T(19) heads a text that is all there.
                const size_t limit = ComposedLength(column->Lines());
                // A limit of 0 means that no lines are composed, not that nothing fits, so the
                // whole text is then reported. With 500 characters and lines that reach 320, the
                // first 320 are printed under T(18).
                const bool cut = limit > 0 && limit < chars.size();
                Put(T(cut ? 18 : 19));
                NewLine();
                if (cut)
                    chars.resize(limit);
                Put(RTFTextFromWide(chars));
                NewLine();
            }
        });
    }
}

void Report::Layers() {
    MList* layers = block_ ? block_->GetLayerList() : nullptr;
    const int32_t count = layers ? layers->Count() : 0;
    Put(T(86));
    // One less than the list holds, as the pages layer is not reported as a layer: a list of 4
    // gives 3. An empty list gives 0, not -1.
    Put(Format(87, {Int(count > 0 ? count - 1 : 0)}));
    // Runs from the end of the list to its start, so the last layer is reported first.
    for (int32_t i = count - 1; i >= 0; --i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsPagesLayer())
            continue;
        const bool foreground = layer->IsForeground();
        // Switch 0 admits foreground layers and switch 1 the others. Switch 1 also controls the
        // line below that tells the two apart.
        if ((foreground && !On(4, 0)) || (!foreground && !On(4, 1)))
            continue;
        NewLine();
        const std::string name = NameOf(layer);
        Put(name.empty() ? T(7) : RTFTextFromBytes(name));
        if (layer->IsGuidesLayer())
            Put(T(88));
        NewLine();
        if (On(4, 1))
            Put(Format(89, {foreground ? T(90) : T(91)}));
        if (On(4, 2))
            Put(Format(92, {layer->IsVisible() ? T(93) : T(94)}));
        if (On(4, 3))
            Put(Format(95, {layer->IsLocked() ? T(96) : T(97)}));
        if (On(4, 4))
            Put(Format(98, {layer->IsKeyline() ? T(99) : T(100)}));
        if (On(4, 5))
            if (auto* colour = ObjectCast<Color6>(layer->GetAttr(PropKey(Key::kLayerEditColor)))) {
                Put(ColourTemplate(colour, T(208)));
                NewLine();
            }
    }
}

// Describes one fill as finished RTF, with the first matching class deciding the wording. Styles
// compares these strings to find out whether a style differs from its parent, so whatever is left
// out here cannot count as a difference.
std::string Report::FillText(Object* fill) {
    if (!fill)
        return std::string();
    std::string out = "   +";
    if (auto* basic = ObjectCast<BasicFill>(fill)) {
        auto* colour = ObjectCast<Color6>(basic->GetColor());
        out += T(103) + (colour ? ColourTemplate(colour, T(104)) : std::string()) +
               Format(105, {basic->Overprints() ? T(132) : T(133)}) + " )" + std::string(kLineEnd);
        return out;
    }
    const auto colourText = [&](Object* c, int32_t pattern) {
        auto* colour = ObjectCast<Color6>(c);
        return colour ? ColourTemplate(colour, T(pattern)) : std::string();
    };
    const auto number = [](Fixed v) { return Decimals(FixedToDouble(v), 2); };
    const auto patternBytes = [](const uint8_t* bytes) {
        std::string text;
        for (int i = 0; bytes && i < 8; ++i) {
            char buffer[8];
            // Hexadecimal without leading zeros: the byte 15 prints as " f". A missing pattern
            // gives an empty text between the braces.
            std::snprintf(buffer, sizeof buffer, " %x", static_cast<unsigned>(bytes[i]));
            text += buffer;
        }
        return text;
    };
    const std::string end = " )" + std::string(kLineEnd);
    if (auto* radial = ObjectCast<RadialFill>(fill)) {
        MName* cx = PropName(Prop::kCenterX);
        MName* cy = PropName(Prop::kCenterY);
        out += T(106) + colourText(radial->GetColor(), 107) + colourText(radial->GetColor2(), 108) +
               Format(109, {number(radial->GetIntProp(cx, 0)), number(radial->GetIntProp(cy, 0))}) + end;
        return out;
    }
    if (auto* tapered = ObjectCast<TaperedFill>(fill)) {
        out += T(110) + colourText(tapered->GetColor(), 107) + colourText(tapered->GetColor2(), 108) +
               Format(111, {tapered->GetRampKind() == 1 ? T(112) : T(113), number(tapered->GetAngle())}) + end;
        return out;
    }
    if (auto* pattern = ObjectCast<PatternFill>(fill)) {
        out += T(114) + colourText(pattern->GetColor(), 104) + T(115) + patternBytes(pattern->GetPattern()) + " } )" +
               std::string(kLineEnd);
        return out;
    }
    if (auto* ps = ObjectCast<PSFill>(fill)) {
        // The code is the document's own text: escaped, its first 150
        // characters only.
        std::string code = ps->GetTextString();
        // Shortened before escaping, so the cut cannot fall inside an escape; the printed text may
        // therefore be longer than 150 characters.
        if (code.size() > 150)
            code.resize(150);
        out += T(116) + colourText(ps->GetColor(), 104) + Format(117, {RTFTextFromBytes(code)});
        return out;
    }
    if (auto* tile = ObjectCast<TileFill>(fill)) {
        const auto prop = [&](Prop p) { return number(tile->GetIntProp(PropName(p), 0)); };
        out += T(118) +
               Format(119, {prop(Prop::kScaleX), prop(Prop::kScaleY), prop(Prop::kOffsetX), prop(Prop::kOffsetY),
                            prop(Prop::kAngle)}) +
               end;
        return out;
    }
    if (auto* custom = ObjectCast<CustomProc>(fill)) {
        out += T(120) + RTFTextFromBytes(custom->GetNameText()) + end;
        return out;
    }
    // Any other fill: the line's mark alone.
    return out;
}

// A BasicLine is described in full, with caps, joins, dash and arrows, and a brush by name only;
// both return early. The other kinds write a head of their own and share the tail with colour and
// width. As with FillText, Styles compares the result as text.
std::string Report::StrokeText(Object* stroke) {
    if (!stroke)
        return std::string();
    std::string out;
    if (auto* line = ObjectCast<BasicLine>(stroke)) {
        LineParams params;
        line->GetLineParams(&params, true);
        const uint8_t cap = params.cap;
        const uint8_t join = params.join;
        const std::string capText = cap == 1 ? T(123) : cap == 2 ? T(124) : T(122);
        // Only the default join, neither 1 nor 2, has a miter limit to print after its name.
        const std::string joinText = join == 1   ? T(127)
                                     : join == 2 ? T(128)
                                                 : T(125) + Format(126, {Decimals(FixedToDouble(params.miterLimit), 2)});
        out += T(121) + Format(129, {(params.flags & 1) ? T(132) : T(133), capText, joinText});
        if (params.dash)
            out += Format(130, {RTFTextFromBytes(params.dash->GetClassName())});
        out += Format(131, {params.startArrow ? T(132) : T(133), params.endArrow ? T(132) : T(133)});
        auto* colour = ObjectCast<Color6>(params.color);
        out += (colour ? ColourTemplate(colour, T(104)) : std::string()) + T(137) + Distance(*units_, params.width) +
               " )" + std::string(kLineEnd);
        return out;
    }
    if (auto* brush = ObjectCast<BrushStroke>(stroke))
        return T(223) + RTFTextFromBytes(NameOf(brush->GetBrush())) + " )" + std::string(kLineEnd);
    // The other kinds: their own head, then the colour and the width.
    const std::string next = "," + std::string(kLineEnd) + "     ";
    if (auto* pattern = ObjectCast<PatternLine>(stroke)) {
        out += T(134) + T(115);
        const uint8_t* bytes = pattern->GetPattern();
        for (int i = 0; bytes && i < 8; ++i) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, " %x", static_cast<unsigned>(bytes[i]));
            out += buffer;
        }
        out += " }" + next;
    } else if (auto* ps = ObjectCast<PSLine>(stroke)) {
        // The code is the document's own text: escaped, its first 150
        // characters only.
        std::string code = ps->GetTextString();
        if (code.size() > 150)
            code.resize(150);
        out += T(135) + Format(117, {RTFTextFromBytes(code)});
    } else if (auto* custom = ObjectCast<CustomProc>(stroke)) {
        out += T(136) + RTFTextFromBytes(custom->GetNameText()) + next;
    } else {
        // A stroke of a kind the report does not know: named by its class.
        out += T(136) + RTFTextFromBytes(stroke->GetClassName()) + next;
    }
    // Stays at its initial values if the stroke is not a Procedure, and the colour and width below
    // are then taken from those.
    LineParams params;
    if (auto* procedure = ObjectCast<Procedure>(stroke))
        procedure->GetLineParams(&params, true);
    auto* colour = ObjectCast<Color6>(params.color);
    out += (colour ? ColourTemplate(colour, T(104)) : std::string()) + T(137) + Distance(*units_, params.width) + " )" +
           std::string(kLineEnd);
    return out;
}

// Lists what the style's tags set. Most lines appear only when their tag is present, since an
// absent tag means that the style leaves that property alone; the fill line at the end is the
// exception.
std::string Report::TextStyleLines(Object* tags) {
    if (!tags)
        return std::string();
    const auto has = [&](TagId id) { return HasTag(tags, id); };
    const auto fixed = [&](TagId id) { return GetTagFixed(tags, id); };
    const auto number = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%7.2f", v);
        std::string text = buffer;
        // snprintf follows the C locale, which may write a decimal comma. With the replacement
        // 12.5 reads "  12.50" everywhere, as wide as the other numbers.
        std::replace(text.begin(), text.end(), ',', '.');
        return text;
    };
    // The tags hold a factor, where 1 is the whole: 1.25 prints as " 125.00%".
    const auto percent = [&](TagId id) { return number(FixedToDouble(fixed(id)) * 100) + "%"; };
    const auto styleText = [](int32_t style) {
        return style == 1 ? T(146) : style == 2 ? T(147) : style == 3 ? T(148) : T(145);
    };
    std::string out;
    // A complete font object takes precedence. Only without one are the separate name (5940),
    // style (5955) and size (5945) tags used, and only those that are set, because a style may
    // change the size alone.
    if (Object* font = GetTagObject(tags, 5825)) {
        out += Format(149, {RTFTextFromBytes(TextOf(GetTagObject(font, 3601))), styleText(GetTagInt(font, 3611)),
                            Decimals(FixedToDouble(GetTagFixed(font, 3620)), 2)});
    } else if (has(5940) || has(5955) || has(5945)) {
        out += T(150);
        if (has(5940))
            out += RTFTextFromBytes(TextOf(GetTagObject(tags, 5940))) + " ";
        if (has(5955))
            out += styleText(GetTagInt(tags, 5955)) + " ";
        if (has(5945))
            out += number(FixedToDouble(fixed(5945))) + " ";
        out += std::string(kLineEnd);
    }
    if (has(5859)) {
        const int32_t align = GetTagInt(tags, 5859);
        out += T(151) + (has(5852) ? number(FixedToDouble(fixed(5852))) + "  " : std::string()) + " " +
               (align == 1 ? T(153) : align == 2 ? T(154) : T(152)) + std::string(kLineEnd);
    }
    if (has(5844))
        out += Format(155, {Decimals(FixedToDouble(fixed(5844)) * 100, 2)});
    if (IsDoubleByteMode() && has(6060))
        out += Format(156, {Decimals(FixedToDouble(fixed(6060)) * 100, 2)});
    // Zero prints nothing, the same as an absent tag; 1, 2 and 3 have their own texts, and larger
    // values share T(158).
    if (has(5603) && GetTagInt(tags, 5603) > 0) {
        const int32_t kind = GetTagInt(tags, 5603);
        out += Format(157, {kind == 1 ? T(159) : kind == 2 ? T(160) : kind == 3 ? T(161) : T(158)});
    }
    // Either tag brings in both lines, so the pair stays together. The two groups of three
    // percentages below work the same way.
    if (has(5772) || has(5764))
        out += T(162) + Format(163, {number(FixedToDouble(fixed(5772)))}) +
               Format(164, {number(FixedToDouble(fixed(5764)))});
    if (has(5692) || has(5716) || has(5668))
        out += T(165) + Format(166, {percent(5692)}) + Format(167, {percent(5716)}) + Format(168, {percent(5668)});
    if (has(5684) || has(5708) || has(5660))
        out += T(169) + Format(166, {percent(5684)}) + Format(167, {percent(5708)}) + Format(168, {percent(5660)});
    if (auto* fill = ObjectCast<BasicFill>(GetTagObject(tags, 5817))) {
        auto* colour = ObjectCast<Color6>(fill->GetColor());
        out += Format(175, {T(176) + (colour ? ColourTemplate(colour, T(104)) : std::string()) +
                                Format(12, {fill->Overprints() ? T(132) : T(133)})});
    } else {
        out += Format(175, {T(177)});
    }
    return out;
}

void Report::Styles() {
    NewLine();
    Put(T(170));
    MList* styles = block_ ? block_->GetStyles() : nullptr;
    const int32_t count = styles ? styles->Count() : 0;
    // Finds only values set on the list itself, not inherited ones. That is what lets the section
    // tell a style's own settings from its parent's.
    auto own = [](PropLst* list, Key key) -> Object* {
        Object* value = nullptr;
        return list && list->FindOwn(PropKey(key), &value) ? value : nullptr;
    };
    auto describe = [&](PropLst* style, bool text) {
        NewLine();
        Put(T(172));
        const std::string name = NameOf(style);
        Put(name.empty() ? T(7) : RTFTextFromBytes(name));
        NewLine();
        PropLst* parent = style->GetParent();
        std::string parentFill, parentStroke, parentScreen;
        // Only a parent that is itself a style is named and compared. With another parent the
        // texts stay empty, and every setting of the style's own is printed.
        if (parent && parent->IsKindOf(classid::kStylePropLst)) {
            const std::string parentName = NameOf(parent);
            Put(T(102) + (parentName.empty() ? T(7) : RTFTextFromBytes(parentName)));
            NewLine();
            parentFill = FillText(own(parent, Key::kFill));
            parentStroke = StrokeText(own(parent, Key::kStroke));
            Object* h = own(parent, Key::kHalftone);
            parentScreen = h ? T(139) + ScreenText(h, 144) + ")" + std::string(kLineEnd) : std::string();
        }
        // Text styles name their parent but are not compared with it: all their own tags are
        // listed.
        if (text) {
            Put(TextStyleLines(own(style, Key::kTextStyle)));
            return;
        }
        const std::string fill = FillText(own(style, Key::kFill));
        const std::string stroke = StrokeText(own(style, Key::kStroke));
        Object* h = own(style, Key::kHalftone);
        const std::string screen = h ? T(139) + ScreenText(h, 144) + ")" + std::string(kLineEnd) : std::string();
        // A setting is printed if the style has it and its text differs from the parent's. A fill
        // equal to the parent's is left out, while a stroke the parent does not set itself is
        // shown. Only the direct parent is consulted, not the ones above it.
        for (const auto& [mine, theirs] : {std::pair{fill, parentFill}, {stroke, parentStroke}, {screen, parentScreen}})
            if (!mine.empty() && mine != theirs)
                Put(mine);
    };
    if (On(5, 0)) {
        Put(T(171));
        // Having a text style of its own is what makes a list a text style. This loop takes those
        // without one and the later loop those with one, so no style appears in both.
        for (int32_t i = 0; i < count; ++i)
            if (auto* style = ObjectCast<PropLst>(styles->At(i)); style && !own(style, Key::kTextStyle))
                describe(style, false);
    }
    // Text styles follow the section's second switch: the options keep two
    // switches for styles ("ReportOpt50" and "ReportOpt51"), so a later
    // one could never be set.
    if (On(5, 1)) {
        Put(T(174));
        for (int32_t i = 0; i < count; ++i)
            if (auto* style = ObjectCast<PropLst>(styles->At(i)); style && own(style, Key::kTextStyle))
                describe(style, true);
    }
}

// The inks of a colour as four whole percentages (C, M, Y, K).
std::array<int32_t, 4> InkPercents(Color6* colour) {
    uint16_t cmyk[4] = {};
    SpotRecord spot;
    // A tint is excluded even when it counts as spot, because its strength is only in its
    // components; the process kinds below stand for a full ink.
    if (colour->IsSpot(&spot) && !colour->IsTint()) {
        const int16_t kind = spot.kind;
        if (kind == 0) {
            colour->GetCMYK(cmyk);
        } else if (kind >= 1 && kind <= 4) {
            // 1 black, 2 cyan, 3 magenta, 4 yellow.
            static constexpr int kInk[] = {3, 0, 1, 2};
            // Kinds count from 1 and the table turns them into places in C, M, Y, K order: kind 1
            // fills place 3, black, and kind 2 fills place 0, cyan. A kind outside 0 to 4 leaves
            // all four inks at 0.
            cmyk[kInk[kind - 1]] = 65535;
        }
    } else {
        colour->GetCMYK(cmyk);
    }
    std::array<int32_t, 4> out{};
    // Adding half of 65535 rounds to the nearest percent: 65535 gives 100 and 32768 gives 50.
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<int32_t>((static_cast<int64_t>(cmyk[i]) * 100 + 32767) / 65535);
    return out;
}

// Filled with spaces to three digits so that columns line up: 5 becomes "  5%" and 100 becomes
// "100%".
std::string Percent3(int32_t v) {
    std::string s = Int(v);
    if (s.size() < 3)
        s.insert(0, 3 - s.size(), ' ');
    return s + "%";
}

// Gives the text for one "^" field: 0 the four inks, 1 the name, 2 the kind, 3 the values derived
// from the inks, 4 and 5 details of a spot colour. An unknown letter gives an empty text, so a
// wrong template loses a field but does no harm.
std::string Report::ColourField(Color6* colour, char field) {
    SpotRecord spot;
    const bool isSpot = colour->IsSpot(&spot);
    switch (field) {
    case '0': {
        const auto inks = InkPercents(colour);
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += T(i) + Percent3(inks[static_cast<size_t>(i)]);
        return out;
    }
    case '3': {
        const auto inks = InkPercents(colour);
        const int32_t k = inks[3];
        std::string out;
        // Each value is what its ink and black leave of 100, held at 0: cyan 20 with black 10
        // gives 70, and cyan 30 with black 80 would be -10 and gives 0.
        for (int i = 0; i < 3; ++i)
            out += T(4 + i) + Percent3(std::max(0, 100 - inks[static_cast<size_t>(i)] - k));
        return out;
    }
    case '1': {
        const std::string name = colour->GetNameText();
        return name.empty() ? T(7) : RTFTextFromBytes(name);
    }
    case '2':
        // Asked before the spot test, so a tint of a spot colour is described by its base colour
        // and not as a spot.
        if (colour->IsTint()) {
            Color6* base = colour->GetBaseColor();
            return T(8) + (base ? RTFTextFromBytes(base->GetNameText()) : std::string()) + ")";
        }
        return isSpot ? T(10) : T(11);
    case '4':
    case '5': {
        if (!isSpot || colour->IsTint())
            return std::string();
        uint16_t word = 0;
        colour->AccessSpotWord(&word, true);
        if (field == '5')
            return (word & 0x1) ? T(14) : T(15);
        if (word & 0x4)
            return Format(12, {Format(13, {Int(word >> 16)})});
        return Format(12, {(word & 0x2) ? T(132) : T(133)});
    }
    default:
        return std::string();
    }
}

std::string Report::ColourTemplate(Color6* colour, std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '^' && i + 1 < pattern.size()) {
            // The character after "^" is consumed here, and the field's text is not scanned again,
            // so a colour named "^2" prints as it is. A "^" at the end of the pattern is copied.
            out += ColourField(colour, pattern[++i]);
            continue;
        }
        out += pattern[i];
    }
    return out;
}

// Filter bits: 0x01 tints, 0x20 non-tints (either set: only those);
// 0x04 spot only; 0x08 non-spot only; 0x02 normal inks, 0x10 other inks.
bool PassesFilter(Color6* colour, uint32_t filter) {
    const bool tint = colour->IsTint();
    // A filter of 0 lets everything through. In the tint pair and the ink pair, setting both bits
    // accepts both kinds, but 0x04 with 0x08 rejects every colour. Colours uses 0x20 | 0x04 |
    // 0x02: spot, no tint, normal ink.
    if ((filter & 0x21) && !(tint ? (filter & 0x01) : (filter & 0x20)))
        return false;
    SpotRecord spot;
    const bool isSpot = colour->IsSpot(&spot);
    if ((filter & 0x04) && !isSpot)
        return false;
    if ((filter & 0x08) && isSpot)
        return false;
    const bool normal = colour->IsNormalInk();
    if ((filter & 0x12) && !(normal ? (filter & 0x02) : (filter & 0x10)))
        return false;
    return true;
}

void Report::ColourList(MList* colours, std::string_view pattern, uint32_t filter, int16_t) {
    for (int32_t i = 0; colours && i < colours->Count(); ++i) {
        auto* colour = ObjectCast<Color6>(colours->At(i));
        if (!colour || !PassesFilter(colour, filter))
            continue;
        Put(ColourTemplate(colour, pattern));
        NewLine();
    }
}

std::string PrefText(std::string_view name) {
    return TextOf(GetPrefValue(name));
}

void Report::Colours() {
    NewLine();
    Put(T(44));
    if (On(1, 0)) {
        Put(T(45));
        MList* colours = block_ ? block_->GetColorList() : nullptr;
        for (int32_t i = 0; colours && i < colours->Count(); ++i) {
            auto* colour = ObjectCast<Color6>(colours->At(i));
            if (!colour || !PassesFilter(colour, 0x02))
                continue;
            // The bare "\r\n" in these patterns only breaks lines for someone who opens the file
            // as plain text, since RTF readers skip it. The break they show comes from NewLine.
            Put(ColourTemplate(colour, "\r\n^1   ^2"));
            NewLine();
            Put(ColourTemplate(colour, "   ^0\r\n   ^3"));
            NewLine();
        }
    }
    if (On(1, 1)) {
        Put(T(46));
        // A list of its own, because appending the black to the block's ink list would change the
        // document.
        OPtr<MList> inks(NewMList());
        if (MList* list = block_ ? block_->GetInkList() : nullptr)
            for (int32_t i = 0; i < list->Count(); ++i)
                inks->Append(list->At(i));
        if (block_ && block_->GetBlack())
            inks->Append(block_->GetBlack());
        ColourList(inks.get(), "^1\r\n   ^4\r\n   ^5", 0, 1);
        ColourList(block_ ? block_->GetColorList() : nullptr, "^1\r\n   ^4\r\n   ^5", 0x20 | 0x04 | 0x02, 1);
        const int32_t m = GetPrefInteger("ColorManage");
        Put(T(47));
        // Modes past 3 share the last text, so mode 4 prints T(51) but still gets the profile
        // lines below, which cover 2 to 4. A negative mode prints T(48).
        Put(T(48 + std::clamp(m, 0, 3)));
        if (m >= 2 && m <= 4) {
            // Mode 2 keeps its monitor and separation profiles under names that end in 1, the
            // other modes under names that end in 0.
            std::string monitor = PrefText(m == 2 ? "MonitorProfile1" : "MonitorProfile0");
            if (CompareNames(monitor, "Default", false) == 0)
                monitor = LoadListString(kMonitorDefaultList, 1);
            Put(T(52) + RTFTextFromBytes(monitor));
            NewLine();
            // The preference counts from 0 and list entries from 1, so 0 selects the first entry.
            Put(T(53) + LoadListString(kNoneList, GetPrefInteger("MonitorSimulates") + 1));
            NewLine();
            const std::string defaultComposite = LoadListString(kCompositeDefaultList, 1);
            if (m != 2) {
                std::string composite = PrefText("CompositeProfile");
                // The stored default may lack its closing bracket; both spellings are replaced by
                // the resource text, so the report shows one form.
                if (composite == "Default (CMYK" || composite == "Default (CMYK)")
                    composite = defaultComposite;
                // Only the file name is of interest: "profiles\press.icm" becomes "press.icm".
                const size_t slash = composite.find_last_of('\\');
                if (slash != std::string::npos)
                    composite = composite.substr(slash + 1);
                Put(T(54) + RTFTextFromBytes(composite));
                NewLine();
            }
            std::string separation = PrefText(m == 2 ? "SeparationProfile1" : "SeparationProfile0");
            // "Default (CMYK" has 13 characters. The stored name is taken as the default only if
            // the missing bracket makes it equal to the resource text.
            if (separation.size() == 13 && separation + ")" == defaultComposite)
                separation = defaultComposite;
            Put(T(55) + RTFTextFromBytes(separation));
            NewLine();
            if (m != 2)
                Put(GetPrefBool("CompSimuSep") ? T(56) : T(57));
        }
    }
}

void Report::Output() {
    // Without a current document manager or a header the section leaves out even its heading.
    if (!GetCurrentDocMan() || !header_)
        return;
    NewLine();
    Put(T(195));
    const auto flags = static_cast<uint32_t>(GetTagInt(header_, kOutputFlagsTag));
    auto bit = [&](int b) { return T(132 + static_cast<int32_t>((flags >> b) & 1)); };
    if (On(8, 0))
        Put(Format(196, {bit(7)}));
    if (On(8, 1))
        Put(Format(197, {bit(8)}));
    if (On(8, 2)) {
        // Three bits as one number: flags of 0x400 give 2 and so T(201). Zero and the values 4 to
        // 7 share T(199).
        const uint32_t kind = (flags >> 9) & 7;
        Put(Format(198, {kind == 1 ? T(200) : kind == 2 ? T(201) : kind == 3 ? T(202) : T(199)}));
    }
    if (On(8, 3))
        Put(Format(203, {bit(14)}));
    if (On(8, 4)) {
        const int32_t v = GetTagInt(header_, kOutputValueA);
        // Zero means that no value is set and prints T(143) in place of a number.
        Put(Format(204, {v ? Int(v) : T(143)}));
    }
    if (On(8, 5)) {
        const int32_t v = GetTagInt(header_, kOutputValueB);
        Put(Format(205, {v ? Int(v) : T(143)}));
    }
}

void EscapeByte(std::string& out, uint8_t b) {
    // These three characters steer RTF, and bytes above 127 are outside its plain range, so they
    // are written as a hexadecimal escape: "{" becomes \'7b and the byte 0xE9 becomes \'e9. Other
    // bytes pass unchanged, so line ends must be handled by the caller.
    if (b == '\\' || b == '{' || b == '}' || b > 127) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\'";
        out += kHex[b >> 4];
        out += kHex[b & 15];
        return;
    }
    out += static_cast<char>(b);
}

}  // namespace scitexrtf_detail

ReportOptions LoadReportOptions() {
    // The override replaces the whole table; preferences are then not read at all.
    if (scitexrtf_detail::OptionsOverride())
        return *scitexrtf_detail::OptionsOverride();
    ReportOptions options{};
    for (int s = 0; s < kReportSections; ++s)
        for (int k = 0; k < kReportSwitches; ++k) {
            // Section and switch are one digit each, so section 5, switch 1 is "ReportOpt51". The
            // scheme works only while both counts stay at 10 or below.
            std::string key = "ReportOpt";
            key += static_cast<char>('0' + s);
            key += static_cast<char>('0' + k);
            // An unset switch is on.
            MString* value = GetPrefValue(key);
            options[static_cast<size_t>(s)][static_cast<size_t>(k)] =
                static_cast<int16_t>(!value || value->GetText().empty() || GetPrefBool(key) ? 1 : 0);
        }
    return options;
}

// The options are copied, so the caller's table may go away. They hold for every later report
// until a null pointer clears them.
void SetReportOptionsForTesting(const ReportOptions* options) {
    if (options)
        scitexrtf_detail::OptionsOverride() = *options;
    else
        scitexrtf_detail::OptionsOverride().reset();
}

std::string RTFTextFromBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // The space ends the control word; without it a following letter would be read as part
            // of the word. Readers swallow it, so it does not show in the text.
            out += "\\line ";
            continue;
        }
        scitexrtf_detail::EscapeByte(out, static_cast<uint8_t>(c));
    }
    return out;
}

// Typographic characters become RTF words, which do not depend on the reader's character set. The
// rest goes out as single bytes: plain ASCII directly, anything higher through WCharToByte and
// then as an escape.
std::string RTFTextFromWide(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const char* word = nullptr;
        switch (c) {
        case 9: word = "\\tab "; break;
        case 8212: word = "\\emdash "; break;
        case 8211: word = "\\endash "; break;
        case 8226: word = "\\bullet "; break;
        case 8216: word = "\\lquote "; break;
        case 8217: word = "\\rquote "; break;
        case 8220: word = "\\ldblquote "; break;
        case 8221: word = "\\rdblquote "; break;
        case 160: word = "\\~"; break;
        case 31: word = "\\-"; break;
        // An empty word is not the same as no word: it drops the character, while a null pointer
        // would send it on to be escaped as a byte.
        case 173: word = ""; break;
        case 8232: word = "\\line "; break;
        case 13: word = "\\par "; break;
        default: break;
        }
        if (word) {
            out += word;
            continue;
        }
        scitexrtf_detail::EscapeByte(out, c < 128 ? static_cast<uint8_t>(c) : WCharToByte(c));
    }
    return out;
}

std::string ScitexReportBytes(Object* document, Object* page, MFile* file) {
    scitexrtf_detail::Report report(document, page, file);
    return report.Run();
}

void ScitexRTFWriter::Write(MName*, MStream* stream, Object* document, Object* page, MFile* file) {
    // Checked before anything is built, so a bad call raises without having written to the stream.
    if (!stream || (!ObjectCast<IWDocHeader>(document) && !ObjectCast<DocMan>(document)))
        Raise(err::kBadData);
    const std::string bytes = ScitexReportBytes(document, page, file);
    if (bytes.empty())
        return;
    auto count = static_cast<int32_t>(bytes.size());
    stream->Write(&count, bytes.data());
}

ScitexRTFWriter* NewScitexRTFWriter() {
    return NewObject<ScitexRTFWriter>();
}

}  // namespace iw
