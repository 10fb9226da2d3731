// The RTF writer: font and colour tables from the document's text, then
// each text column paragraph by paragraph, each paragraph run by run.

#include "import/RTFWrt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Resources/AppResources.h"
#include "fonts/KVXFont.h"
#include "import/RTFTokenizer.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/TabTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "text/lines/Paragraph.h"

namespace iw {

// Builds the whole RTF document in one string and hands it to the stream in a single call.
// RtfWriter first gathers font families and colours, because the runs refer to both by their place
// in the two tables and those tables come before the text. Walk then finds the text columns, and
// each goes down through WriteTextBlock, WriteParagraph and WriteRun to WriteChars, all appending
// to the same string. The values last written are kept between runs so that a later run of a
// paragraph states just what changed. A writer serves for one document, since neither the string
// nor the lists are cleared.
IW_REGISTER_CLASS(RTFWrt);

namespace rtfwrt_detail {

// Longest piece of text put into one RunRecord; a longer stretch of equal format is cut, so 300
// characters become pieces of 128, 128 and 44.
constexpr int32_t kRunChars = 128;
// Bit of the header's view flags that limits the output to the selected elements.
constexpr uint32_t kSelectionOnly = 0x4000;

// Points to twentieths of a point, rounded to the nearest: 36 points give 720. The result is held
// to 16 bits, the range of an RTF parameter, which covers about 1638 points either way.
int32_t FixedToTwips(Fixed v) {
    return static_cast<int16_t>(static_cast<int32_t>(std::lround(FixedToDouble(v) * 20.0)));
}

std::string IntText(int64_t v) { return std::to_string(v); }

// A whole number of 16.16 as text (half-points and the like).
std::string WholeText(Fixed v) { return IntText(FixedRoundWhole(v) >> 16); }

// Length of the vector (x, y) after the matrix is applied to it. Called with a unit axis it gives
// the scale along that axis, whatever the rotation.
Fixed MtxAxisLength(const FixedMatrix& m, Fixed x, Fixed y) {
    const FixedPoint v = MtxTransformDelta(m, x, y);
    return FixedVectorLength(v.x, v.y);
}

// The colour inside a fill or line procedure; null for any other kind, which callers take as a cue
// to try the stroke or to fall back on colour 0.
Object* ColorOfProc(Object* proc) {
    if (auto* fill = ObjectCast<BasicFill>(proc))
        return fill->GetColor();
    if (auto* line = ObjectCast<BasicLine>(proc))
        return line->GetColor();
    return nullptr;
}

// Everything WriteRun needs for one piece of text in one format. Size, tracking and shift are in
// the text's own units; WriteRun applies the scale of the matrix to them. The object pointers are
// borrowed from the paragraph's format.
struct RunRecord {
    FixedMatrix matrix;
    std::u16string chars;
    KVXFont* font = nullptr;
    std::string family;
    int32_t style = 0;
    Fixed size = 0;
    Object* fill = nullptr;
    Object* stroke = nullptr;
    Object* effect = nullptr;
    Fixed tracking = 0;
    Fixed hscale = kFixedOne;
    Fixed shift = 0;
    Fixed leading = 0;
    int32_t alignment = 0;
};

// Collects the tables, walks the text and holds the output. The document, font and colour pointers
// are borrowed, so the document must stay unchanged while Run works.
class RtfWriter {
public:
    explicit RtfWriter(Object* document);
    std::string Run();

private:
    void Put(std::string_view text) { out_.append(text); }
    void Newline() { out_.append("\r\n"); }
    void ForEachText(const std::function<void(TextFormatter*)>& visit);
    void Walk(Element* e, int depth, const std::function<void(TextFormatter*)>& visit);
    void CollectColors();
    void AddColor(Object* color);
    int32_t ColorNumber(Object* color) const;
    int32_t FontNumber(const std::string& family) const;
    void WriteFontTable();
    void WriteColorTable();
    void WriteTextBlock(TextFormatter* block);
    void WriteParagraph(Paragraph* paragraph, const FixedMatrix& matrix, Fixed width);
    void WriteRun(const RunRecord& run, bool first);
    void WriteChars(std::u16string_view chars, bool doubleByte = false, int32_t charset = 0);

    IWDocHeader* header_ = nullptr;
    Block* block_ = nullptr;
    DocMan* docMan_ = nullptr;
    std::vector<KVXFont*> fonts_;
    std::vector<std::string> families_;
    std::vector<Object*> colors_;
    OPtr<List> fontList_;
    std::string out_;
    // The values last written.
    std::string lastSize_, lastScale_, lastLeading_;
    std::string lastFamily_;
    Object* lastColor_ = nullptr;
    // Blocks begun so far; from the second on, a paragraph break goes before the block.
    int32_t blocksWritten_ = 0;
};

// Accepts either a header or a DocMan. Given a header, the current DocMan is taken only if it
// belongs to that same header, because its selection would otherwise come from another document.
// Any other object leaves the block null, and Run then writes the tables with no text.
RtfWriter::RtfWriter(Object* document) {
    if ((header_ = ObjectCast<IWDocHeader>(document)) == nullptr)
        if ((docMan_ = ObjectCast<DocMan>(document)) != nullptr)
            header_ = docMan_->GetHeader();
    if (header_)
        block_ = ObjectCast<Block>(header_->GetBlock());
    if (!docMan_)
        if (DocMan* current = GetCurrentDocMan(); current && current->GetHeader() == header_)
            docMan_ = current;
}

// Visits the element itself before its children, so text comes out in tree order. The depth limit
// ends the recursion on a tree that is nested too deep.
void RtfWriter::Walk(Element* e, int depth, const std::function<void(TextFormatter*)>& visit) {
    if (!e || depth > 32001)
        return;
    if (auto* text = ObjectCast<TextFormatter>(e))
        visit(text);
    for (int16_t i = 0; i < e->GetCount(); ++i)
        Walk(e->GetElem(i), depth + 1, visit);
}

// The text columns that start a text and show characters, layer by layer
// in the order of the layer list, each element's tree depth first.
void RtfWriter::ForEachText(const std::function<void(TextFormatter*)>& visit) {
    MList* layers = block_ ? block_->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            for (int16_t k = 0; k < layer->GetCount(); ++k)
                Walk(layer->GetElem(k), 0, [&](TextFormatter* text) {
                    // WriteTextBlock writes the complete text of a column, so a text that flows
                    // through several columns must be visited through its first one alone;
                    // otherwise it would appear once for each column.
                    if (text->IsKindOf(classid::kTextColumn) && GetTagInt(text, tag::kFirstChar) == 0 &&
                        GetTagInt(text, tag::kEndChar) != 0)
                        visit(text);
                });
}

// Appends a colour unless an equal one is listed. Separate objects can hold the same colour, hence
// the comparison by value after the one by pointer. The order of arrival fixes the number, so
// nothing may be reordered later.
void RtfWriter::AddColor(Object* color) {
    if (!color)
        return;
    for (Object* known : colors_)
        if (known == color || CompareObjects(known, color) == 0)
            return;
    colors_.push_back(color);
}

// Place in the colour table, counted from 1 because entry 0 is the fixed black: the first
// collected colour is 1. No colour, or one that was not collected, gives 0.
int32_t RtfWriter::ColorNumber(Object* color) const {
    if (!color)
        return 0;
    for (size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i] == color || CompareObjects(colors_[i], color) == 0)
            return static_cast<int32_t>(i) + 1;
    return 0;
}

void RtfWriter::CollectColors() {
    ForEachText([&](TextFormatter* text) {
        TString* string = text->GetText();
        for (int32_t p = 0; string && p < string->Count(); ++p) {
            Paragraph* paragraph = string->ParagraphAt(p);
            if (!paragraph)
                continue;
            for (const Paragraph::Run& run : paragraph->Runs()) {
                VDict* tags = run.tags.get();
                // Fill first, then stroke: WriteRun chooses in the same order, and the two must
                // agree or a run would ask for a colour that is not in the table.
                Object* color = ColorOfProc(GetTagObject(tags, tag::kTextFill));
                if (!color)
                    color = ColorOfProc(GetTagObject(tags, tag::kTextStroke));
                AddColor(color);
            }
        }
    });
}

// In the double-byte editions every font is numbered with the edition's
// character set, as their readers expect.
int32_t EditionFontNumber() {
    int32_t charset = 0;
    // A negative result means ordinary numbering, and both the font table and FontNumber test for
    // it.
    if (!IsDoubleByteMode() || !GetEditionCharset(0, &charset))
        return -1;
    return charset;
}

// The table number of a family, its index plus 3, matching what WriteFontTable gives out; -1 if
// the family was not collected.
int32_t RtfWriter::FontNumber(const std::string& family) const {
    if (const int32_t edition = EditionFontNumber(); edition >= 0)
        return edition;
    for (size_t i = 0; i < families_.size(); ++i)
        if (families_[i] == family)
            return static_cast<int32_t>(i) + 3;
    return -1;
}

void RtfWriter::WriteFontTable() {
    Put("{\\fonttbl");
    const int32_t edition = EditionFontNumber();
    const auto entry = [&](int32_t number, const std::string& family) {
        Put("{\\f" + IntText(edition >= 0 ? edition : number) + "\\fnil ");
        // The name goes through WriteChars so that a brace or backslash in it is escaped and
        // cannot end the entry early.
        WriteChars(BytesToWChars(WCharsToBytes(std::u16string(family.begin(), family.end()))));
        Put(";}");
    };
    std::vector<std::u16string> names;
    // A lone family is listed twice, as 2 and as 3. In ordinary numbering the runs use 3, since
    // FontNumber counts from there.
    if (families_.size() == 1)
        entry(2, families_[0]);
    for (size_t i = 0; i < families_.size(); ++i)
        entry(static_cast<int32_t>(i) + 3, families_[i]);
    Put("}");
    Newline();
}

void RtfWriter::WriteColorTable() {
    Put("{\\colortbl");
    const auto entry = [&](double r, double g, double b) {
        char text[96];
        std::snprintf(text, sizeof text, "\\red%.0f\\green%.0f\\blue%.0f;", r, g, b);
        Put(text);
    };
    // Black takes entry 0, which pushes the collected colours up to 1 and beyond, as ColorNumber
    // expects.
    entry(0, 0, 0);
    for (Object* color : colors_) {
        uint16_t rgb[3] = {0, 0, 0};
        // A colour of another class keeps the zeros and is written as black. It still needs its
        // entry, or the numbers of all later colours would shift.
        if (auto* c = ObjectCast<Color6>(color))
            c->GetRGB(rgb);
        // Scales 16-bit components to 8 bits: 65535 becomes 255, and 32768 becomes 127.502,
        // printed as 128.
        entry(rgb[0] / 65535.0 * 255, rgb[1] / 65535.0 * 255, rgb[2] / 65535.0 * 255);
    }
    Put("}");
    Newline();
}

// The order matters: families and colours must be complete before the text is written, because the
// runs look their numbers up in these lists.
std::string RtfWriter::Run() {
    Put("{\\rtf1");
    Put(GetStandardFontName(26));
    if (block_) {
        fontList_ = OPtr<List>(block_->CollectFonts(true));
        for (int32_t i = 0; fontList_ && i < fontList_->Count(); ++i)
            if (auto* font = ObjectCast<KVXFont>(fontList_->At(i))) {
                const std::string family = font->GetFamilyText();
                // Fonts that differ in style or size share one entry per family; the runs state
                // bold, italic and size themselves.
                if (std::find(families_.begin(), families_.end(), family) == families_.end()) {
                    families_.push_back(family);
                    fonts_.push_back(font);
                }
            }
    }
    WriteFontTable();
    CollectColors();
    WriteColorTable();
    Put("\\deftab720");
    const uint32_t options = header_ ? static_cast<uint32_t>(GetTagInt(header_, tag::kHeaderViewFlags)) : 0;
    // Without a selection the whole document is written even when the flag is set. A selection
    // list that exists but is empty gives a document with no text.
    if ((options & kSelectionOnly) && docMan_ && docMan_->GetSelection()) {
        List* selection = docMan_->GetSelection();
        for (int32_t i = 0; i < selection->Count(); ++i)
            Walk(ObjectCast<Element>(selection->At(i)), 0, [&](TextFormatter* text) {
                if (text->IsKindOf(classid::kTextColumn))
                    WriteTextBlock(text);
            });
    } else {
        ForEachText([&](TextFormatter* text) { WriteTextBlock(text); });
    }
    Put("}");
    return out_;
}

void RtfWriter::WriteTextBlock(TextFormatter* block) {
    // Text blocks are paragraphs apart, as the paragraphs within a block.
    if (blocksWritten_++ > 0) {
        Put("\\par ");
        Newline();
    }
    // A block with no transform counts as unscaled.
    FixedMatrix matrix = kIdentityMatrix;
    if (Xform* transform = block->GetBlockTransform())
        matrix = transform->GetMatrix();
    TString* text = block->GetText();
    if (!text)
        return;
    // In the right-to-left edition the brackets of right-to-left runs are
    // mirrored for the file and back afterwards, also when writing fails.
    struct RtlExport {
        TString* text = nullptr;
        // Leaves the text pointer null in other editions, which tells the destructor that there is
        // nothing to undo.
        explicit RtlExport(TString* t) {
            if (!IsRightToLeftEdition())
                return;
            text = t;
            // The flag is set before mirroring and cleared after mirroring back, so both passes
            // run under the same setting and the second one undoes the first.
            SetExportingRtfRtl(true);
            text->MirrorRtlBrackets();
        }
        ~RtlExport() {
            if (!text)
                return;
            text->MirrorRtlBrackets();
            SetExportingRtfRtl(false);
        }
        RtlExport(const RtlExport&) = delete;
        RtlExport& operator=(const RtlExport&) = delete;
    } rtl(text);
    Fixed width = 0;
    // Text on a path has no row width. It gets 432 points, as does a width of zero, and the
    // correction of the right indent in WriteParagraph then comes to nothing.
    if (!block->IsKindOf(classid::kTFOnPath))
        width = GetTagFixed(block, tag::kRowWidth);
    if (width == 0)
        width = 432 * kFixedOne;
    for (int32_t p = 0; p < text->Count(); ++p) {
        Paragraph* paragraph = text->ParagraphAt(p);
        if (!paragraph)
            continue;
        // The break stands between paragraphs, not after each, so the block does not end with an
        // empty one.
        if (p > 0) {
            Put("\\par ");
            Newline();
        }
        // Clears the indents, tabs, alignment and line spacing of the paragraph before; tab stops
        // would otherwise add up. WriteParagraph must therefore state all of its own.
        Put("\\pard ");
        WriteParagraph(paragraph, matrix, width);
    }
}

// Writes the paragraph's indents, spacing and tabs, then cuts its characters into runs of one
// format. Paragraph words come first and are not enclosed in a group, so they hold for the whole
// paragraph.
void RtfWriter::WriteParagraph(Paragraph* paragraph, const FixedMatrix& matrix, Fixed width) {
    ParaFormat format;
    GetParaFormat(paragraph->GetParaTags(), &format);
    const auto twips = [&](const char* word, Fixed value) { Put(std::string(word) + IntText(FixedToTwips(value)) + " "); };
    twips("\\li", format.FixedOf(tag::kLeftIndent));
    // RTF measures the right indent from the margin, and its default page leaves a line of 432
    // points. The difference to the real width is added so that lines break at the column's edge:
    // an indent of 10 in a column 300 wide gives 142 points, or 2840 twips. A column wider than
    // 432 can give a negative indent.
    twips("\\ri", format.FixedOf(tag::kRightIndent) + 432 * kFixedOne - width);
    twips("\\fi", format.FixedOf(tag::kFirstIndent));
    twips("\\sb", format.FixedOf(tag::kSpaceBefore));
    twips("\\sa", format.FixedOf(tag::kSpaceAfter));
    if (auto* tabs = ObjectCast<TabTable>(format.Obj(tag::kTabTable))) {
        std::u16string leaders;
        if (auto* marks = ObjectCast<UString>(format.Obj(tag::kTabMarks)))
            leaders = std::u16string(marks->GetWText());
        const std::vector<TabTable::Stop> stops = tabs->Stops();
        // The kind and leader words must come before the position, which completes the stop: a
        // right tab with dots at 144 points is \tqr\tldot \tx2880. A left tab, kind 0, is RTF's
        // default and needs no word; a stop of an unknown kind is left out.
        for (size_t i = 0; i < stops.size() && i < 2048; ++i) {
            const int16_t kind = stops[i].kind;
            if (kind == 1)
                Put("\\tqr");
            else if (kind == 2)
                Put("\\tqc");
            else if (kind == 3)
                Put("\\tqdec");
            else if (kind != 0)
                continue;
            // Leaders are matched to stops by index, so a stop beyond the end of the leader text
            // has none.
            const char16_t leader = i < leaders.size() ? leaders[i] : 0;
            if (leader == u'.')
                Put("\\tldot ");
            else if (leader == u'-')
                Put("\\tlhyph ");
            else if (leader == u'_')
                Put("\\tlul ");
            else if (leader == u'=')
                Put("\\tleq ");
            Put("\\tx" + IntText(FixedToTwips(stops[i].position)) + " ");
        }
    }
    std::u16string chars = paragraph->Chars();
    // The closing return is dropped because the break is written as \par by WriteTextBlock.
    while (!chars.empty() && chars.back() == u'\r')
        chars.pop_back();
    const auto length = static_cast<int32_t>(chars.size());
    // RTF has one number for the font size, so with unequal scales the smaller one counts: 2
    // across and 3 down give 2.
    const Fixed g = std::min(MtxAxisLength(matrix, kFixedOne, 0), MtxAxisLength(matrix, 0, kFixedOne));
    // An empty paragraph still needs a size, since that sets the height of its line. The size is
    // in half-points, so the default of 12 points unscaled gives \fs24. The values last written
    // stay as they were, which does no harm because the next paragraph's first run writes its own
    // in full.
    if (length == 0) {
        CharFormat at;
        paragraph->GetCharFormatAt(0, nullptr, &at);
        Fixed size = 12 * kFixedOne;
        if (auto* font = ObjectCast<KVXFont>(at.Obj(tag::kFont)))
            size = font->GetSize();
        Put("\\fs" + WholeText(FixedMul(size * 2, g)) + " ");
        return;
    }
    bool first = true;
    for (int32_t offset = 0; offset < length;) {
        CharFormat cf;
        int32_t toChange = paragraph->GetCharFormatAt(offset, nullptr, &cf);
        // At least 1, so that the loop moves on even if no length is reported, and no more than
        // what is left after the trailing returns were dropped.
        toChange = std::clamp(toChange, 1, length - offset);
        const int32_t take = std::min(toChange, kRunChars);
        RunRecord run;
        run.matrix = matrix;
        run.chars = chars.substr(static_cast<size_t>(offset), static_cast<size_t>(take));
        run.font = ObjectCast<KVXFont>(cf.Obj(tag::kFont));
        if (run.font) {
            run.family = run.font->GetFamilyText();
            run.style = run.font->GetStyle();
            run.size = run.font->GetSize();
        }
        run.fill = cf.Obj(tag::kTextFill);
        run.stroke = cf.Obj(tag::kTextStroke);
        run.effect = cf.Obj(tag::kTextEffect);
        // Range kerning is a fraction of the font size: 0.05 at 12 points adds 0.6 points after
        // each character.
        double tracking = FixedToDouble(run.size) * FixedToDouble(cf.FixedOf(tag::kRangeKern));
        const Fixed letter = format.FixedOf(tag::kLetterSpaceOpt);
        // Letter spacing is a factor with 1 as normal, and the excess is measured in widths of a
        // space: 1.2 with a space of 3 points adds 0.6. Zero counts as not set, as it does for the
        // text scale below.
        if (letter != 0 && letter != kFixedOne && run.font)
            tracking += (FixedToDouble(letter) - 1.0) * FixedToDouble(run.font->MeasureText(1, " "));
        const Fixed scale = format.FixedOf(tag::kTextScale);
        if (scale != 0 && scale != kFixedOne)
            tracking *= FixedToDouble(scale);
        run.tracking = DoubleToFixed(tracking);
        run.hscale = cf.FixedOf(tag::kHorizontalScale);
        run.shift = cf.FixedOf(tag::kBaselineShift);
        const int32_t mode = cf.Int(tag::kLeadingMode);
        const Fixed amount = cf.FixedOf(tag::kLeading);
        // Mode 0 adds the amount to the size, mode 1 takes it as it is, mode 2 multiplies. At 12
        // points, amounts of 2, 14 and 1.2 give 14, 14 and 14.4. Other modes give 0.
        run.leading = mode == 0 ? run.size + amount : mode == 1 ? amount : mode == 2 ? FixedMul(run.size, amount) : 0;
        run.alignment = format.Int(tag::kAlignment);
        WriteRun(run, first);
        first = false;
        offset += take;
    }
}

// Size, scale, font, colour and leading are written outside any group and last until changed;
// effects, style, shift and tracking go inside braces and end with the run. The lasting words must
// come before the brace opens, or the closing brace would undo them while the last values still
// claimed they were in force.
void RtfWriter::WriteRun(const RunRecord& run, bool first) {
    const Fixed g = std::min(MtxAxisLength(run.matrix, kFixedOne, 0), MtxAxisLength(run.matrix, 0, kFixedOne));
    // Font size in half-points after scaling: 12 points at a scale of 1.5 give 36.
    const std::string size = WholeText(FixedMul(run.size * 2, g));
    const std::string scale = IntText(std::lround(FixedToDouble(run.hscale) * 100.0));
    const int32_t fontNumber = FontNumber(run.family);
    const std::string font = fontNumber >= 0 ? IntText(fontNumber) : std::string();
    Object* color = ColorOfProc(run.fill);
    if (!color)
        color = ColorOfProc(run.stroke);
    // A negative \sl means exactly this spacing, a positive one means at least this much; 14
    // points give -280. Zero leaves the spacing to the reader.
    const std::string leading = IntText(-FixedToTwips(run.leading));
    // The first run states everything, as \pard has just reset the line spacing and alignment, and
    // so relies on nothing from the paragraph before.
    if (first) {
        Put("\\fs" + size + " ");
        Put("\\charscalex" + scale + " ");
        Put("\\f" + font + " ");
        Put("\\cf" + IntText(ColorNumber(color)) + " ");
        static constexpr const char* kAlign[4] = {"\\ql ", "\\qr ", "\\qc ", "\\qj "};
        // A value outside the table writes no word and leaves the left alignment that \pard set.
        if (run.alignment >= 0 && run.alignment < 4)
            Put(kAlign[run.alignment]);
        Put("\\sl" + leading + " ");
        lastSize_ = size, lastScale_ = scale, lastFamily_ = run.family, lastColor_ = color, lastLeading_ = leading;
    } else {
        if (size != lastSize_)
            Put("\\fs" + size + " "), lastSize_ = size;
        if (scale != lastScale_)
            Put("\\charscalex" + scale + " "), lastScale_ = scale;
        if (run.family != lastFamily_)
            Put("\\f" + font + " "), lastFamily_ = run.family;
        // Equal colours may be different objects, so a change of pointer alone does not write the
        // word again. The null tests keep a null out of the comparison.
        if (color != lastColor_ && (!color || !lastColor_ || CompareObjects(color, lastColor_) != 0))
            Put("\\cf" + IntText(ColorNumber(color)) + " "), lastColor_ = color;
        if (leading != lastLeading_)
            Put("\\sl" + leading + " "), lastLeading_ = leading;
    }
    bool opened = false;
    // Opens the group at the first word, so a plain run gets no braces; a bold italic one becomes
    // {\b \i text}.
    const auto word = [&](const std::string& text) {
        if (!opened)
            Put("{");
        opened = true;
        Put(text);
    };
    if (run.effect) {
        Object* name = GetTagObject(ObjectCast<VDict>(run.effect), tag::kEffectKind);
        // The name kept in the effect's dictionary decides; without one, the class name does.
        const std::string kind = name && name->IsKindOf(classid::kMString)
                                     ? std::string(static_cast<MString*>(name)->GetText())
                                     : std::string(run.effect->GetClassName());
        if (kind == "ShadowEffect") {
            word("\\shad ");
        } else if (kind == "StrikethroughEffect") {
            word("\\strike ");
        } else if (kind == "UnderlineEffect") {
            Fixed dashes[8] = {};
            int16_t n = 0;
            // The dash pattern of an underline is stored under this tag. Without a pattern the
            // count stays 0, no comparison matches, and a plain underline results.
            if (auto* pattern = ObjectCast<LinePat>(GetTagObject(ObjectCast<VDict>(run.effect), tag::kEffectColor2)))
                n = pattern->GetDashes(8, dashes);
            const auto is = [&](std::initializer_list<int> values) {
                if (n != static_cast<int16_t>(values.size()))
                    return false;
                int16_t i = 0;
                for (int v : values)
                    if (dashes[i++] != v * kFixedOne)
                        return false;
                return true;
            };
            if (is({1, 1}))
                word("\\uld ");
            else if (is({8, 4}))
                word("\\uldash ");
            else if (is({12, 2, 2, 2}))
                word("\\uldashd ");
            else if (is({12, 2, 2, 2, 2, 2}))
                word("\\uldashdd ");
            else
                word("\\ul ");
        }
    }
    // A stroke without a fill is outlined text; its colour was taken from the stroke above.
    if (run.stroke && !run.fill)
        word("\\outl ");
    if (run.style & 1)
        word("\\b ");
    if (run.style & 2)
        word("\\i ");
    if (run.shift != 0) {
        const std::string amount = WholeText(FixedMul(std::abs(run.shift) * 2, g));
        word((run.shift < 0 ? "\\dn" : "\\up") + amount + " ");
    }
    const double t = FixedToDouble(FixedMul(run.tracking, g));
    if (t != 0) {
        // Whole quarter-points; the ems the tracking is kept in leave a
        // few units off a whole number.
        const auto quarter = static_cast<int32_t>(t > 0 ? std::floor(t * 4 + 1e-3) : std::ceil(t * 4 - 1e-3));
        // Held between -7 and 56 quarter-points, that is from 1.75 points tighter to 14 points
        // wider.
        const int32_t value = t > 0 ? std::min(quarter, 56) : std::max(quarter, -7);
        word("\\expnd" + IntText(value) + " ");
    }
    // Double-byte fonts write their characters as lead and trail bytes in
    // the double-byte editions.
    int32_t charset = 0;
    const bool doubleByte = IsDoubleByteMode() && run.font && run.font->IsDbcs(&charset);
    WriteChars(run.chars, doubleByte, charset);
    if (opened)
        Put("}");
}

// Reduces each character to one or two bytes and writes them in 7-bit form. Characters with a
// control word of their own are settled first, so the later steps do not see them.
void RtfWriter::WriteChars(std::u16string_view chars, bool doubleByte, int32_t charset) {
    for (char16_t c : chars) {
        if (const char* special = rtf::SpecialCharText(c)) {
            Put(special);
            continue;
        }
        uint8_t b;
        uint8_t bytes[2] = {};
        if (doubleByte) {
            // A true result means a lead and a trail byte. The lead is written as hexadecimal at
            // once, and the trail goes on to the tests below, because it can have the value of a
            // backslash or brace and must then be escaped. Otherwise the single byte is in the
            // first place.
            if (WCharToMultiByte(c, bytes, static_cast<int>(charset))) {
                char text[8];
                std::snprintf(text, sizeof text, "\\'%02x", bytes[0]);
                Put(text);
                b = bytes[1];
            } else {
                b = bytes[0];
            }
        } else if (c <= 0xFF)
            b = (c >= 0x80 && c <= 0x9F) ? 0x95 : static_cast<uint8_t>(c);
        else
            b = WCharToByte(c);
        // These three have meaning in RTF, so they are written by code: an opening brace becomes
        // \'7b.
        if (b == '\\' || b == '{' || b == '}') {
            char text[8];
            std::snprintf(text, sizeof text, "\\'%x", b);
            Put(text);
        } else if (b >= 128) {
            char text[8];
            std::snprintf(text, sizeof text, "\\'%02x", b);
            Put(text);
        } else {
            out_.push_back(static_cast<char>(b));
        }
    }
}

}  // namespace rtfwrt_detail

using namespace rtfwrt_detail;

// Accepts a list made up entirely of text elements; one null or other element, or an empty list,
// refuses the whole.
bool RTFWrt::CanWrite(Object* elements) {
    auto* list = ObjectCast<MList>(elements);
    if (!list || list->Count() == 0)
        return false;
    for (int32_t i = 0; i < list->Count(); ++i) {
        Object* e = list->At(i);
        if (!e || !e->IsKindOf(classid::kTextFormatter))
            return false;
    }
    return true;
}

// A fresh writer for each call, so that no text, table or last value carries over.
std::string RtfDocumentBytes(Object* document) { return RtfWriter(document).Run(); }

void RTFWrt::Write(MName*, MStream* stream, Object* document, Object*, MFile*) {
    if (!stream)
        Raise(kErrCannotWriteFile);
    // The document is complete in memory before the stream is touched, so an error while building
    // it leaves the stream without a partial text.
    const std::string bytes = RtfDocumentBytes(document);
    int32_t count = static_cast<int32_t>(bytes.size());
    stream->Write(&count, bytes.data());
}

}  // namespace iw
