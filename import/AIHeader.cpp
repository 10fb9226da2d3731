// The Illustrator header: the comments before the artwork, the page and the
// origin offset they give, and the setup section's colours, gradients and
// patterns.

#include "import/AIHeader.h"

#include <cstdlib>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "import/AIBody.h"
#include "import/AIColor.h"
#include "import/AIState.h"
#include "import/AITokenizer.h"

namespace iw::ai {

namespace {

// Header comments may come in any order, so their values are gathered here and SetUpPage turns
// them into a page once the header ends. The flags in the first two lines record that a comment
// has been read and also block a repeat: the first TileBox counts, and a second one is passed over
// like an unknown comment. PageOrigin is the exception that also writes the offset into the import
// state at once.
struct HeaderValues {
    bool creator = false, templateBox = false, tileBox = false, paperRect = false, margin = false;
    bool pageOrigin = false, artSize = false, artFlags = false;
    Fixed templ[4] = {}, tile[4] = {}, paper[4] = {}, marginValues[4] = {};
    Fixed origin[2] = {}, art[2] = {};
    bool artFlag = false;
};

// Leaves n numbers on the operand stack for the caller to pop. A token of another kind, or the end
// of the data, raises, so a caller that gets past this call can pop n values without checking the
// count.
void ReadNumbers(AIImportState& s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (NextToken(s) != kTokNumber)
            Raise(kErrNotIllustrator);
        PushNumber(s);
    }
}

// The last number written is on top of the stack, so the array is filled from its end. After "1 2
// 3 4" the first pop goes to out[3] and out[0] gets 1, which restores the file's order.
void PopValues(AIImportState& s, Fixed* out, int32_t n) {
    for (int32_t i = n - 1; i >= 0; --i)
        out[i] = Pop(s);
}

// Keeps the import state's page size and the document's in step. SetUpPage computes the centring
// offset from the state's copy, so changing the document alone would shift the artwork.
void SetPageSizeFromSize(AIImportState& s, Fixed width, Fixed height) {
    s.pageWidth = width;
    s.pageHeight = height;
    s.dbif->SetPageSizeKind(FixedPoint{width, height}, PaperCodeFor(width, height));
}

// Chooses the page size first and the offset second, because centring needs the final size. The
// size comes from ArtSize, else the paper rectangle, else a tile box with positive sides, else the
// document's current page.
void SetUpPage(AIImportState& s, const HeaderValues& h) {
    // Without a template box both corners are the point 306, 396, the middle of a 612 by 792 page.
    // Artwork drawn for that page then gets an offset of zero.
    Fixed templ[4] = {306 * kFixedOne, 396 * kFixedOne, 306 * kFixedOne, 396 * kFixedOne};
    if (h.templateBox)
        for (int32_t i = 0; i < 4; ++i)
            templ[i] = h.templ[i];
    // The sum is made in 64 bits, since two large Fixed coordinates can overflow 32 bits before
    // the halving.
    const Fixed cx = ClampFixed((static_cast<int64_t>(templ[0]) + templ[2]) / 2);
    const Fixed cy = ClampFixed((static_cast<int64_t>(templ[1]) + templ[3]) / 2);
    Fixed mh = 30 * kFixedOne, mv = 31 * kFixedOne;
    // The fourth margin value serves as the horizontal margin and the third as the vertical one.
    // Their signs are dropped, so -30 and 30 mean the same. Without the comment the margins are 30
    // and 31 points.
    if (h.margin) {
        mh = ClampCoord(std::abs(static_cast<int64_t>(h.marginValues[3])));
        mv = ClampCoord(std::abs(static_cast<int64_t>(h.marginValues[2])));
    }
    const Fixed tw = h.tileBox ? ClampFixed(static_cast<int64_t>(h.tile[2]) - h.tile[0]) : 0;
    const Fixed th = h.tileBox ? ClampFixed(static_cast<int64_t>(h.tile[3]) - h.tile[1]) : 0;
    const auto plus = [](Fixed a, Fixed margin) { return ClampFixed(static_cast<int64_t>(a) + 2 * static_cast<int64_t>(margin)); };
    // An empty or reversed tile box counts as none, for the page size as well as for the offset.
    const bool tile = h.tileBox && tw > 0 && th > 0;
    FixedPoint current{};
    int16_t kind = 0;
    bool landscape = false;
    // Starts from the document's own page, so the centring below has a size to work with when no
    // branch sets one.
    s.dbif->GetPageSize(&current, &kind, &landscape);
    s.pageWidth = current.x;
    s.pageHeight = current.y;
    if (h.artSize) {
        // With the flag from ArtFlags set, the document keeps its current page size and the art
        // size is ignored. The offset still follows the ArtSize rule further down.
        if (!h.artFlag)
            SetPageSizeFromSize(s, h.art[0], h.art[1]);
    } else if (h.paperRect) {
        // The paper rectangle is stored as left, top, right, bottom, so the height is the second
        // value minus the fourth. For "-30 761 582 -31" this gives 612 by 792.
        SetPageSizeFromSize(s, ClampFixed(static_cast<int64_t>(h.paper[2]) - h.paper[0]),
                            ClampFixed(static_cast<int64_t>(h.paper[1]) - h.paper[3]));
    } else if (tile) {
        if (h.margin) {
            // With margins given, the page is the tile plus the margin on both sides: a 552 by 730
            // tile with margins of 30 and 31 makes 612 by 792.
            SetPageSizeFromSize(s, plus(tw, mh), plus(th, mv));
        } else if (tw >= 612 * kFixedOne || th >= 792 * kFixedOne) {
            if (tw >= 792 * kFixedOne || th >= 612 * kFixedOne) {
                SetPageSizeFromSize(s, plus(tw, mh), plus(th, mv));
            } else {
                // The margins are recomputed so that the tile sits in the middle of the sheet.
                // They must be set here because the offset below uses them: a 730 by 552 tile gets
                // 31 and 30.
                mh = (792 * kFixedOne - tw) / 2;
                mv = (612 * kFixedOne - th) / 2;
                SetPageSizeFromSize(s, 792 * kFixedOne, 612 * kFixedOne);
            }
        } else {
            mh = (612 * kFixedOne - tw) / 2;
            mv = (792 * kFixedOne - th) / 2;
            SetPageSizeFromSize(s, 612 * kFixedOne, 792 * kFixedOne);
        }
    }
    // ArtSize centres the template box on the page even when a PageOrigin was read, and so
    // replaces the offset which that comment stored.
    if (h.artSize) {
        s.dx = ClampCoord(static_cast<int64_t>(s.pageWidth >> 1) - cx);
        s.dy = ClampCoord(static_cast<int64_t>(s.pageHeight >> 1) - cy);
    } else if (!h.pageOrigin) {
        if (tile) {
            // Moves the tile's lower left corner to the margins. A tile starting at 30, 31 with
            // the default margins needs no shift, while one starting at 0, 0 moves by 30 and 31.
            s.dx = ClampCoord(static_cast<int64_t>(mh) - h.tile[0]);
            s.dy = ClampCoord(static_cast<int64_t>(mv) - h.tile[1]);
        } else {
            s.dx = ClampCoord(static_cast<int64_t>(s.pageWidth >> 1) - cx);
            s.dy = ClampCoord(static_cast<int64_t>(s.pageHeight >> 1) - cy);
        }
    }
    s.dbif->SetRulerOrigin(s.dx, s.dy);
}

// Reads one colour as its components followed by its name in a string. Kinds 0 and 1 have four
// components, kinds 2 and 3 have three. The colour is added to the document under its name and
// filed in the state under its components.
void ReadColorDefinition(AIImportState& s, int32_t kind) {
    const int32_t n = kind < 2 ? 4 : 3;
    ReadNumbers(s, n);
    if (NextToken(s) != kTokString)
        Raise(kErrNotIllustrator);
    uint16_t comps[4] = {};
    for (int32_t i = n - 1; i >= 0; --i)
        comps[i] = PopShort(s);
    std::string name = s.text;
    s.text.clear();
    // Leading spaces are removed before the name is tested and stored, so a padded name still
    // matches the prefix test below.
    size_t lead = 0;
    while (lead < name.size() && name[lead] == ' ')
        ++lead;
    name.erase(0, lead);
    DBIF& d = *s.dbif;
    // The length test runs first so that the prefix and the ending cannot share characters:
    // "PANTONE CV" has both but is too short. It also keeps the subtraction in the comparison from
    // going below zero.
    const bool pantoneCV = n == 4 && name.size() > 12 && name.rfind("PANTONE ", 0) == 0 &&
                           name.compare(name.size() - 3, 3, " CV") == 0;
    if (pantoneCV)
        d.NewCMYKColor(0, comps[0], comps[1], comps[2], comps[3], kind == 1);
    else if (kind == 0)
        d.NewCMYKColor(0, comps[0], comps[1], comps[2], comps[3], false);
    else if (kind == 1)
        d.NewProcessColor(comps[0], comps[1], comps[2], comps[3]);
    else if (kind == 2)
        d.NewSpotColorRGB(0, comps[0], comps[1], comps[2], 45 * kFixedOne);
    else
        d.NewRGBColor(comps[0], comps[1], comps[2]);
    Object* color = d.PeekFileable(0);
    d.Push(color);
    d.AddNamedColor(name.c_str());
    // The key holds the components and not the name, so two colours with equal components share
    // one entry and the later definition takes it over.
    s.colors[ColorKey(comps, n)].Set(color);
    d.Pop(1);
}

// Reads a gradient in two stages: the name, type and stop count up to Bd, then the stops up to BD.
// The record is stored after the number of stops has been checked, so a malformed gradient raises
// without leaving an entry.
void ReadGradientDefinition(AIImportState& s) {
    if (NextToken(s) != kTokString)
        Raise(kErrNotIllustrator);
    // The name is copied now because strings further on, such as colour names in the stops,
    // overwrite the shared text.
    std::string name = s.text;
    s.text.clear();
    ClearStack(s);
    // "(name) type count Bd": the two numbers follow the name on its line
    // in files that write them there; others give them on the next line.
    int32_t t = NextToken(s);
    while (t == kTokNumber || t == kTokString) {
        if (t == kTokNumber)
            PushNumber(s);
        t = NextToken(s);
    }
    s.text.clear();
    if (t != kTokName || s.token != "Bd")
        Raise(kErrNotIllustrator);
    // The count was written last and so comes off the stack first. Both values are checked below
    // before they are narrowed to 16 bits. A count of zero is accepted and gives a gradient
    // without stops.
    const int32_t count = PopInt(s);
    const int32_t type = PopInt(s);
    if (count > kMaxGradientStops || count < 0 || type > 1 || type < 0)
        Raise(kErrNotIllustrator);
    GradientRecord record;
    record.type = static_cast<int16_t>(type);
    record.count = static_cast<int16_t>(count);
    ClearStack(s);
    for (;;) {
        t = NextToken(s);
        if (t == kTokEnd)
            Raise(kErrNotIllustrator);
        // An opening bracket or hex data drops the numbers gathered so far, so operands of ramp
        // data cannot be taken for those of a stop.
        if (t == kTokOpenArray || t == kTokHex) {
            ClearStack(s);
        } else if (t == kTokCloseArray) {
            // The closing bracket of the stop list.
        } else if (t == kTokComment) {
            SkipLine(s);
        } else if (t == kTokNumber) {
            // Numbers past the operand limit are dropped without an error, which lets long number
            // lists go by without overfilling the stack.
            if (s.operandCount < kBodyOperands)
                PushNumber(s);
        } else if (t == kTokString) {
            // The string replaces the name text.
        } else if (t == kTokName) {
            if (s.token == "%_") {
                SkipLine(s);
            } else if (s.token == "BD") {
                break;
            } else if (s.token == "Br") {
                ClearStack(s);
            } else if (s.token == "Bs" || s.token == "BS") {
                // Checked before the stop is added, so the list cannot outgrow the declared count.
                // The test after the loop catches a list that is too short.
                if (static_cast<int32_t>(record.stops.size()) >= count)
                    Raise(kErrNotIllustrator);
                GradientStop stop;
                // The top three operands are shared by the styles: ramp position on top, then
                // midpoint, then style. They must come off first, since the style decides how the
                // rest is read.
                const int32_t ramp = PopInt(s);
                const int32_t mid = PopInt(s);
                const int32_t style = PopInt(s);
                // The position is a percentage, so 50 becomes 32768, half of kFixedOne. The
                // midpoint is scaled by 50 instead, so an even midpoint of 50 becomes exactly
                // kFixedOne, the value the test for a simple gradient looks for.
                stop.ramp = static_cast<Fixed>(static_cast<int64_t>(ramp) * 65536 / 100);
                stop.midpoint = static_cast<Fixed>(static_cast<int64_t>(mid) * 65536 / 50);
                const auto popInks = [&] {
                    for (int32_t i = 3; i >= 0; --i)
                        stop.ink[i] = PopShort(s);
                };
                // The tint counts the ink taken away: 0 leaves the inks unchanged, and a tint of
                // 0.25 turns 40000 into 30000.
                const auto tintInks = [&](Fixed tint) {
                    for (uint16_t& ink : stop.ink)
                        ink = static_cast<uint16_t>(FixedMul(ink, kFixedOne - tint) & 0xFFFF);
                };
                if (style == 0) {
                    const uint16_t g = PopShort(s);
                    stop.ink[0] = stop.ink[1] = stop.ink[2] = 0;
                    // Grey runs the other way from ink, so a grey of 65535 gives no black and a
                    // grey of 0 gives full black.
                    stop.ink[3] = static_cast<uint16_t>(65535 - g);
                } else if (style == 1) {
                    popInks();
                } else if (style == 2) {
                    // Three further values lie above the four inks and are dropped to reach them.
                    Discard(s, 3);
                    popInks();
                } else if (style == 3) {
                    const Fixed tint = Pop(s);
                    popInks();
                    tintInks(tint);
                } else if (style == 4) {
                    // The tint lies between one unused value above and three below, so the order
                    // of these calls matters: dropping a wrong number would read an ink as the
                    // tint.
                    Discard(s, 1);
                    const Fixed tint = Pop(s);
                    Discard(s, 3);
                    popInks();
                    tintInks(tint);
                } else {
                    Raise(kErrNotIllustrator);
                }
                record.stops.push_back(stop);
                ClearStack(s);
            } else {
                s.text.clear();
            }
        } else {
            Raise(kErrNotIllustrator);
        }
    }
    if (static_cast<int32_t>(record.stops.size()) != count)
        Raise(kErrNotIllustrator);
    // The file lists the stops from the start of the ramp; positions, not
    // the order, decide the bands.
    record.simple = count == 2 && type == 0 && record.stops[0].midpoint == kFixedOne &&
                    record.stops[1].midpoint == kFixedOne &&
                    (record.stops[0].ramp == 0 || record.stops[0].ramp == kFixedOne) &&
                    (record.stops[1].ramp == 0 || record.stops[1].ramp == kFixedOne);
    ClearStack(s);
    s.gradients[name] = std::move(record);
}

// Builds a style whose fill is a tile holding the pattern's artwork, and files that fill under the
// pattern's name. The layers between the brackets are read one character at a time, while the
// artwork inside them is run by the ordinary body interpreter.
void ReadPatternDefinition(AIImportState& s) {
    if (NextToken(s) != kTokString)
        Raise(kErrNotIllustrator);
    const std::string name = s.text;
    s.text.clear();
    ClearStack(s);
    ReadNumbers(s, 4);
    // The second corner is on top of the stack. The corners may be written in either order, so the
    // tile is rebuilt from the smaller and larger coordinates.
    const FixedPoint hi = PopPoint(s);
    const FixedPoint lo = PopPoint(s);
    const FixedRect tile{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
    DBIF& d = *s.dbif;
    const int16_t base = d.GetDepth();
    // The object stack is built from the outside in: style, tiled fill, plain group, tile
    // rectangle, artwork group. The calls after the loop close these from the inside out, so an
    // extra or missing object would make them act on the wrong one.
    d.NewStyle(name.c_str(), nullptr);
    d.Push(nullptr);
    d.ApplyStroke();
    d.NewTiledFill(kFixedOne, kFixedOne, 0, 0, 0);
    d.NewGroupPlain();
    d.NewRectangle(tile, 0, 0);
    d.Push(nullptr);
    d.ApplyStroke();
    d.NewGroup(false);
    const int32_t savedDepth = s.depth;
    // open is set once the bracket has been read. part means a layer has been read and waits for
    // its @ or &, so two layers cannot follow each other without one.
    bool open = false, part = false, lastOpen = false;
    for (;;) {
        const int32_t c = NextChar(s);
        const int32_t k = s.charClass;
        if (k == kClassEnd)
            Raise(kErrNotIllustrator);
        if (c == '%') {
            s.lineStart = false;
            SkipLine(s);
            continue;
        }
        if (k == kClassLineEnd || k == 12) {
            s.lineStart = k == kClassLineEnd;
            continue;
        }
        if (c == '[') {
            if (open)
                Raise(kErrNotIllustrator);
            open = lastOpen = true;
            continue;
        }
        if (c == '(') {
            if (!open || part)
                Raise(kErrNotIllustrator);
            s.lineStart = false;
            NextToken(s);
            // The body interpreter adds the layer's elements to the artwork group on the stack. A
            // nonzero result is raised as the error, which ends the whole pattern.
            const int32_t code = RunAIBody(s);
            if (code != 0)
                Raise(code);
            part = true;
            lastOpen = false;
            continue;
        }
        if (c == '@' || c == '&') {
            if (!open || !part)
                Raise(kErrNotIllustrator);
            part = false;
            continue;
        }
        if (c == ']') {
            if (open) {
                s.lineStart = false;
                if (NextToken(s) != kTokName || s.token != "E")
                    Raise(kErrNotIllustrator);
                break;
            }
            if (!lastOpen)
                Raise(kErrNotIllustrator);
            continue;
        }
        if (open && !part && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) {
            lastOpen = false;
            if (c == 'u') {
                BeginGroup(s);
            } else if (c == 'U') {
                EndGroup(s);
            } else if (c == '_') {
                // An underscore stands for a layer without artwork of its own: the whole tile is
                // painted with the current colours. Both paint flags are set first so that fill
                // and stroke are applied, and the layer then needs its @ or & like one in
                // parentheses.
                d.NewRectangle(tile, 0, 0);
                s.paintFill = s.paintStroke = true;
                ApplyCurrentFill(s);
                ApplyCurrentStroke(s);
                EndElement(s);
                part = true;
            } else {
                Raise(kErrNotIllustrator);
            }
            continue;
        }
        Raise(kErrNotIllustrator);
    }
    // Groups the layers left open are closed here, back to the level before the pattern. Otherwise
    // the calls below would meet an inner group instead of the artwork group.
    while (s.depth > savedDepth)
        EndGroup(s);
    SkipTo(s, "EndPattern");
    d.MakeClipGroup();
    d.EndElem(true, false);  // into the plain group
    d.SetTileContents();
    Object* fill = d.PeekFileable(0);
    // The fill is filed while it is still on top of the stack, because ApplyFill then hands it to
    // the style.
    s.patterns[name].Set(fill);
    d.ApplyFill();
    // Returns the object stack to its depth on entry, so a pattern leaves nothing behind for the
    // artwork that follows.
    if (d.GetDepth() > base)
        d.Pop(static_cast<int16_t>(d.GetDepth() - base));
}

// Reads up to EndSetup and reports 1, or 0 if the data ends first. Lines that are neither comments
// nor an encoding array are skipped whole, so the PostScript of the setup is not run.
void ReadSetup(AIImportState& s, int32_t* result) {
    for (;;) {
        const int32_t t = NextToken(s);
        if (t == kTokEnd) {
            *result = 0;
            return;
        }
        if (t == kTokOpenArray) {
            DefineEncoding(s);
            continue;
        }
        if (t != kTokComment) {
            SkipLine(s);
            continue;
        }
        const std::string key = s.token;
        if (KeywordIs(key, "EndSetup")) {
            SkipLine(s);
            *result = 1;
            return;
        }
        if (KeywordIs(key, "BeginBinary"))
            Raise(kErrNotIllustrator);
        if (KeywordIs(key, "BeginPattern")) {
            SkipLine(s);
            ReadPatternDefinition(s);
        } else if (KeywordIs(key, "BeginGradient")) {
            SkipLine(s);
            ReadGradientDefinition(s);
        } else if (KeywordIs(key, "BeginEncoding")) {
            SkipLine(s);
            if (NextToken(s) == kTokOpenArray)
                DefineEncoding(s);
            // Runs whether or not an array was found, so the loop resumes after the section in
            // both cases.
            SkipTo(s, "EndEncoding");
        } else if (KeywordIs(key, "Begin_NonPrinting") || KeywordIs(key, "End_NonPrinting--") ||
                   KeywordIs(key, "BeginPatternLayer") || KeywordIs(key, "EndPatternLayer") ||
                   KeywordIs(key, "EndRaster") || KeywordIs(key, "BeginData") || KeywordIs(key, "EndData")) {
        } else if (KeywordIs(key, "BeginRaster")) {
            // Clears what an earlier raster left, so its file name and transparency cannot pass to
            // the next one.
            s.rasterName.clear();
            s.rasterTransparent = false;
        } else if (!SkipSection(s, key)) {
            SkipLine(s);
        }
    }
}

}  // namespace

std::string ColorKey(const uint16_t* components, int32_t n) {
    std::string key;
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t v = components[i];
        if (v == 0) {
            key.push_back('z');
            continue;
        }
        for (int32_t d = 0; d < 4; ++d)
            key.push_back(static_cast<char>('0' + ((v >> (4 * d)) & 15)));
    }
    return key;
}

// The sides are sorted before the comparison, so 792 by 612 finds the same code as 612 by 792. The
// match is exact to the last Fixed bit; other sizes give 0.
int16_t PaperCodeFor(Fixed width, Fixed height) {
    const Fixed lo = std::min(width, height), hi = std::max(width, height);
    struct Paper {
        Fixed lo, hi;
        int16_t code;
    };
    static constexpr Paper kPapers[] = {
        {612 * 65536, 792 * 65536, 2},   {612 * 65536, 1008 * 65536, 6}, {792 * 65536, 1224 * 65536, 10},
        {39011981, 55174087, 4},         {32695755, 46442834, 5},        {55174087, 78023962, 7},
        {27494158, 39011981, 8},         {46442834, 65577282, 9},
    };
    for (const Paper& p : kPapers)
        if (p.lo == lo && p.hi == hi)
            return p.code;
    return 0;
}

// The first word decides the family, and an empty line or an unknown word gives 2. After "Adobe"
// the first character of the later words is tested and the last match wins, so "Adobe
// Illustrator(TM) 3.2" gives 3 and a version of 5.5 gives 4.
int16_t CreatorKindFor(const std::string& line) {
    size_t at = 0;
    const auto nextWord = [&](std::string* word) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ':'))
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        *word = line.substr(start, at - start);
        return !word->empty();
    };
    std::string word;
    if (!nextWord(&word))
        return 2;
    if (word.rfind("Orvik", 0) == 0 || word.rfind("Tamsor", 0) == 0)
        return 5;
    if (word != "Adobe")
        return 2;
    int16_t kind = 2;
    while (nextWord(&word)) {
        switch (word[0]) {
        case '7': kind = 7; break;
        case '5': kind = 4; break;
        case '3': kind = 3; break;
        case '8': kind = 2; break;
        case '1': kind = 1; break;
        default: break;
        }
    }
    return kind;
}

int32_t ReadAIHeader(AIImportState& s) {
    std::string first;
    if (!ReadLine(s, &first, 255) || first.rfind("%!PS-Adobe", 0) != 0)
        Raise(kErrNotIllustrator);
    HeaderValues h;
    int32_t continuation = -1;  // the colour kind that "+" lines repeat
    for (;;) {
        const int32_t t = NextToken(s);
        if (t == kTokEnd) {
            SetUpPage(s, h);
            return 0;
        }
        if (t != kTokComment) {
            // A line starting with such a name does not count as the start of the body. Another
            // token that is not a comment ends the header.
            if (s.token.rfind("Adobe", 0) == 0 && t == kTokName) {
                SkipLine(s);
                continue;
            }
            SetUpPage(s, h);
            return 2;
        }
        const std::string key = s.token;
        if (KeywordIs(key, "BeginBinary"))
            Raise(kErrNotIllustrator);
        if (key == "BeginFont" || key == "BeginKVXEmbeddedDoc")
            Raise(kErrNotIllustrator);
        if (KeywordIs(key, "Creator") && !h.creator) {
            h.creator = true;
            std::string rest;
            ReadLine(s, &rest, 255);
            s.creatorKind = CreatorKindFor(rest);
            continuation = -1;
        } else if (KeywordIs(key, "TemplateBox") && !h.templateBox) {
            ReadNumbers(s, 4);
            PopValues(s, h.templ, 4);
            h.templateBox = true;
        } else if (KeywordIs(key, "TileBox") && !h.tileBox) {
            ReadNumbers(s, 4);
            PopValues(s, h.tile, 4);
            h.tileBox = true;
        } else if (KeywordIs(key, "AI3_PaperRect") && !h.paperRect) {
            ReadNumbers(s, 4);
            PopValues(s, h.paper, 4);
            h.paperRect = true;
        } else if (KeywordIs(key, "AI3_Margin") && !h.margin) {
            ReadNumbers(s, 4);
            PopValues(s, h.marginValues, 4);
            h.margin = true;
        } else if (KeywordIs(key, "PageOrigin") && !h.pageOrigin) {
            ReadNumbers(s, 2);
            PopValues(s, h.origin, 2);
            h.pageOrigin = true;
            // The offset is the origin negated, so an origin of 18 moves the artwork by -18.
            // SetUpPage keeps it unless ArtSize was given.
            s.dx = ClampCoord(-static_cast<int64_t>(h.origin[0]));
            s.dy = ClampCoord(-static_cast<int64_t>(h.origin[1]));
        } else if (KeywordIs(key, "ArtSize") && !h.artSize) {
            ReadNumbers(s, 2);
            PopValues(s, h.art, 2);
            h.artSize = true;
        } else if (KeywordIs(key, "ArtFlags") && !h.artFlags) {
            ReadNumbers(s, 1);
            h.artFlag = PopBool(s);
            h.artFlags = true;
            SkipLine(s);
        } else if (key == "+") {
            // A "+" line continues the last colour list with the same kind. After an unknown
            // comment has reset the kind, it is skipped.
            if (continuation >= 0)
                ReadColorDefinition(s, continuation);
            else
                SkipLine(s);
        } else if (KeywordIs(key, "RulerUnits")) {
            ReadNumbers(s, 1);
            const int32_t v = PopInt(s);
            s.dbif->SetUnits(static_cast<int16_t>(v == 0 ? 2 : v == 1 ? 4 : 0));
        } else if (KeywordIs(key, "CMYKCustomColor")) {
            continuation = 0;
            ReadColorDefinition(s, 0);
        } else if (KeywordIs(key, "CMYKProcessColor")) {
            continuation = 1;
            ReadColorDefinition(s, 1);
        } else if (KeywordIs(key, "RGBCustomColor")) {
            continuation = 2;
            ReadColorDefinition(s, 2);
        } else if (KeywordIs(key, "RGBProcessColor")) {
            continuation = 3;
            ReadColorDefinition(s, 3);
        } else if (key == "Cropmarks") {
            ReadNumbers(s, 4);
            Fixed r[4];
            PopValues(s, r, 4);
            s.crop = FixedRect{ClampCoord(r[0]), ClampCoord(r[1]), ClampCoord(r[2]), ClampCoord(r[3])};
            s.hasCrop = true;
        } else if (key == "BeginSetup") {
            SkipLine(s);
            // Page and offset are settled before the setup section is read, since its reader takes
            // no page comments.
            SetUpPage(s, h);
            int32_t result = 1;
            ReadSetup(s, &result);
            return result;
        } else if (!SkipSection(s, key)) {
            continuation = -1;
            SkipLine(s);
        }
        // Drops operands a comment left over, so they cannot be popped as values of the next one.
        ClearStack(s);
    }
}

}  // namespace iw::ai
