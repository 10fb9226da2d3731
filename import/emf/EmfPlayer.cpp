#include "import/emf/EmfPlayer.h"

#include <cstring>

#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DBIF.h"
#include "Core/Object/MList.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/Data.h"
#include "import/emf/EmfState.h"

namespace iw {

namespace emf {

RGBRec16 ColorRefToRGB(uint32_t colorRef) {
    // No palette is kept: a palette index gives black.
    if (colorRef & 0x01000000u)
        return RGBRec16{};
    return RGBRec16{static_cast<uint16_t>((colorRef & 0xFF) * 257), static_cast<uint16_t>((colorRef >> 8 & 0xFF) * 257),
                    static_cast<uint16_t>((colorRef >> 16 & 0xFF) * 257)};
}

void PushColor(PlayerState& s, const RGBRec16& rgb, bool apply) {
    DBIF* dbif = s.dbif;
    if (rgb.r == 0 && rgb.g == 0 && rgb.b == 0) {
        dbif->PushBlack();
    } else if (rgb.r == 65535 && rgb.g == 65535 && rgb.b == 65535) {
        dbif->PushWhite();
    } else if (rgb.r == rgb.g && rgb.g == rgb.b) {
        dbif->NewTint(static_cast<uint16_t>(65535 - rgb.r));
        dbif->PushBlack();
        dbif->ApplyColor(0);
    } else {
        CMYKRec16 inks;
        RGBToCMYKRec(rgb, &inks);
        dbif->NewProcessColor(inks.c, inks.m, inks.y, inks.k);
    }
    if (apply)
        dbif->ApplyColor(0);
}

}  // namespace emf

namespace {

using namespace emf;

// The dash arrays of the pen styles, in points.
void PenDashes(uint32_t style, std::vector<Fixed>* out) {
    static const int kDash[] = {32, 8}, kDot[] = {4, 4}, kDashDot[] = {12, 8, 4, 8}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    auto take = [&](const int* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out->push_back(v[i] * kFixedOne);
    };
    switch (style) {
    case 1: take(kDash, 2); break;
    case 2: take(kDot, 2); break;
    case 3: take(kDashDot, 4); break;
    case 4: take(kDashDotDot, 6); break;
    default: break;
    }
}

// A pen: style, width and colour (the logical pen's fields).
void CreatePen(PlayerState& s, uint32_t style, int32_t widthX, uint32_t color) {
    if (style == 5) {
        s.stroke = nullptr;
        return;
    }
    std::vector<Fixed> dashes;
    PenDashes(style, &dashes);
    Fixed width;
    if (s.mapMode == kMapIsotropic || s.mapMode == kMapAnisotropic)
        width = MapCoords(s, widthX, widthX, true).x;
    else
        width = DoubleToFixed(static_cast<double>(widthX));
    if (width <= 0)
        width = kFixedOne;
    DBIF* dbif = s.dbif;
    dbif->NewBasicStroke(0, width, kMiterLimit, 0, 0);
    OPtr<Object> made(dbif->PeekFileable(0));
    if (!dashes.empty())
        dbif->SetStrokeDash(0, static_cast<int16_t>(dashes.size()), dashes.data());
    PushColor(s, ColorRefToRGB(color), true);
    s.stroke = OPtr<BasicLine>(static_cast<BasicLine*>(made.get()));
    dbif->Pop();
}

void CreateBrush(PlayerState& s, uint32_t style, uint32_t color) {
    if (style == 1) {
        s.fill = nullptr;
        return;
    }
    const uint32_t used = style == 0 || style == 2 ? color : 0;
    DBIF* dbif = s.dbif;
    dbif->NewBasicFill(0);
    OPtr<Object> made(dbif->PeekFileable(0));
    PushColor(s, ColorRefToRGB(used), true);
    s.fill = OPtr<BasicFill>(static_cast<BasicFill*>(made.get()));
    dbif->Pop();
}

// A stored or built creating record played as the selected object.
void PlayObjectRecord(PlayerState& s, const Record& r) {
    uint32_t style = 0, color = 0;
    int32_t width = 0;
    switch (r.type) {
    case 38:  // pen: style, width x, width y, colour at 12
        if (r.U32(12, &style) && r.I32(16, &width) && r.U32(24, &color))
            CreatePen(s, style, width, color);
        break;
    case 95:  // extended pen at 28: style, width, brush style, colour
        if (r.U32(28, &style) && r.I32(32, &width) && r.U32(40, &color))
            CreatePen(s, style & 0xF, width, color);
        break;
    case 39:  // brush at 12: style, colour, hatch
        if (r.U32(12, &style) && r.U32(16, &color))
            CreateBrush(s, style, color);
        break;
    case 82:  // font: the logical font at 12
        if (r.Has(12, 92))
            SelectFont(s, r.bytes + 12, true);
        break;
    default:
        break;
    }
}

// The stock objects the player knows: brushes, pens and fonts.
void SelectStockObject(PlayerState& s, uint32_t index) {
    if (index > 17)
        return;
    switch (index) {
    case 0: CreateBrush(s, 0, 0xFFFFFF); break;  // white brush
    case 1: CreateBrush(s, 0, 0xC0C0C0); break;  // light grey
    case 2: CreateBrush(s, 0, 0x808080); break;  // grey
    case 3: CreateBrush(s, 0, 0x404040); break;  // dark grey
    case 4: CreateBrush(s, 0, 0x000000); break;  // black
    case 5: CreateBrush(s, 1, 0); break;         // null brush
    case 6: CreatePen(s, 0, 0, 0xFFFFFF); break; // white pen
    case 7: CreatePen(s, 0, 0, 0x000000); break; // black pen
    case 8: CreatePen(s, 5, 0, 0); break;        // null pen
    default: {
        // The fonts (10 to 17): the default font, plain.
        if (index >= 10 && index != 15) {
            uint8_t logfont[92] = {};
            SelectFont(s, logfont, false);
        }
        break;
    }
    }
}

class Player {
public:
    Player(PlayerState& s, const Metafile& file) : s_(s), file_(file) {}

    // Plays every record in order; false when a comment ended playback.
    void Run() {
        for (const Record& r : file_.records) {
            s_.record = &r;
            const int32_t depth = s_.dbif->GetStack()->Count();
            bool goOn = true;
            try {
                goOn = Play(r);
            } catch (const ExceptionRec&) {
                // The record is skipped. What its handler had pushed goes
                // too, so the shapes after it still end into the picture.
                DropAbove(depth);
            }
            if (!goOn)
                break;
        }
        s_.record = nullptr;
    }

private:
    void DropAbove(int32_t depth) {
        while (s_.dbif->GetStack()->Count() > depth)
            s_.dbif->Pop();
    }

    bool Play(const Record& r) {
        switch (r.type) {
        case 1: Header(r); return true;
        case 14: EndOfFile(); return true;
        case 24: r.U32(8, &s_.textColor); return true;
        case 25: r.U32(8, &s_.backColor); return true;
        case 33: SaveState(); return true;
        case 34: RestoreState(); return true;
        case 37: SelectObject(r); return true;
        case 38: case 39: case 82: case 95: CreateObject(r); return true;
        case 40: DeleteObject(r); return true;
        case 70: return Comment(r);
        default: break;
        }
        if (!PlayMappingRecord(s_, r) && !PlayShapeRecord(s_, r))
            PlayTextOrBitmapRecord(s_, r);
        return true;
    }

    void Header(const Record&) {
        s_.saved.clear();
        s_.objects.assign(file_.handleCount, {});
        s_.unitFactor = kUnitFactor;
        s_.dbif->NewGroup(true);
        groupDepth_ = s_.dbif->GetStack()->Count();
        s_.pictureDepth = groupDepth_;
    }

    void EndOfFile() {
        if (groupDepth_ == 0)
            return;
        DropAbove(groupDepth_);
        groupDepth_ = 0;
        s_.pictureDepth = 0;
        s_.dbif->EndElem(true, false);
    }

public:
    // A picture whose end-of-file record never came is ended all the same.
    void Finish() {
        if (groupDepth_ != 0 && s_.dbif->GetStack()->Count() >= groupDepth_)
            EndOfFile();
    }

private:
    bool Comment(const Record& r) {
        uint32_t size = 0;
        if (!r.U32(8, &size) || !r.Has(12, size))
            return true;
        const char* data = reinterpret_cast<const char*>(r.bytes + 12);
        auto is = [&](const char* marker) { return strncmp(data, marker, size) == 0 && size >= strlen(marker); };
        if (!s_.embedding) {
            if (is("KVX1-Begin")) {
                s_.embedded = OPtr<DataList>(NewDataList(0));
                s_.embeddedOffset = 0;
                s_.embedding = static_cast<bool>(s_.embedded);
            }
            return true;
        }
        if (is("KVX1-End")) {
            s_.embedding = false;
            return false;
        }
        if (size > 0 && s_.embeddedOffset <= INT32_MAX - static_cast<int32_t>(size)) {
            s_.embedded->WriteBytes(s_.embeddedOffset, static_cast<int32_t>(size), data);
            s_.embeddedOffset += static_cast<int32_t>(size);
        }
        return true;
    }

    // The object index of a record at offset 8, when the table has it.
    bool ObjectIndex(const Record& r, uint32_t* index) {
        return r.U32(8, index) && *index < s_.objects.size();
    }

    void CreateObject(const Record& r) {
        uint32_t index = 0;
        // Indexes beyond the header's handle count have no entry: skipped.
        if (!ObjectIndex(r, &index))
            return;
        s_.objects[index].assign(r.bytes, r.bytes + r.size);
    }

    void DeleteObject(const Record& r) {
        uint32_t index = 0;
        if (ObjectIndex(r, &index))
            s_.objects[index].clear();
    }

    void SelectObject(const Record& r) {
        uint32_t index = 0;
        if (!r.U32(8, &index))
            return;
        if (index & 0x80000000u) {
            SelectStockObject(s_, index & 0x7FFFFFFFu);
            return;
        }
        if (index >= s_.objects.size() || s_.objects[index].size() < 8)
            return;
        // A copy: the handler may replace the entry it plays.
        const std::vector<uint8_t> stored = s_.objects[index];
        Record played;
        played.bytes = stored.data();
        played.size = static_cast<uint32_t>(stored.size());
        played.U32(0, &played.type);
        const Record* current = s_.record;
        s_.record = &played;
        PlayObjectRecord(s_, played);
        s_.record = current;
    }

    // Saved states nest at most this deep: each is a full copy of the
    // state, and a file of nothing but save records would otherwise make
    // hundreds of bytes of memory out of every eight of its own. Deeper
    // saves are ignored (their restores then find the deepest one kept).
    static constexpr size_t kMaxSavedStates = 4096;

    void SaveState() {
        if (s_.saved.size() < kMaxSavedStates)
            s_.saved.push_back(static_cast<const Graphics&>(s_));
    }

    void RestoreState() {
        if (s_.saved.empty())
            return;
        static_cast<Graphics&>(s_) = std::move(s_.saved.back());
        s_.saved.pop_back();
    }

    PlayerState& s_;
    const Metafile& file_;
    int32_t groupDepth_ = 0;
};

// The start values of the state.
void InitState(PlayerState& s, DBIF* dbif) {
    s.dbif = dbif;
    dbif->NewBasicStroke(0, kFixedOne, kMiterLimit, 0, 0);
    OPtr<Object> stroke(dbif->PeekFileable(0));
    PushColor(s, RGBRec16{}, true);
    s.stroke = OPtr<BasicLine>(static_cast<BasicLine*>(stroke.get()));
    dbif->Pop();
    FixedPoint page{};
    dbif->GetPageSize(&page, nullptr, nullptr);
    s.pageWidth = page.x;
    s.pageHeight = page.y;
    s.wex = s.vex = page.x >> 16;
    s.wey = s.vey = page.y >> 16;
    InitFont(s);
}

class BusyScope {
public:
    BusyScope() { PollAbortShowBusy(); }
    ~BusyScope() { StopBusyIndicator(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

int16_t EmfPlay(DBIF* dbif, Block*, const uint8_t* bytes, size_t length, OPtr<DataList>* embedded) {
    if (embedded)
        *embedded = nullptr;
    BusyScope busy;
    Metafile file;
    if (!dbif || !ParseMetafile(bytes, length, &file))
        return 1;
    PlayerState state;
    try {
        InitState(state, dbif);
        Player player(state, file);
        player.Run();
        if (!state.embedded || state.embedding)
            player.Finish();
    } catch (const ExceptionRec& e) {
        return static_cast<int16_t>(e.code() ? e.code() : 1);
    }
    // A begin comment without its end gives no document: the picture is
    // what the file holds.
    if (embedded && state.embedded && !state.embedding)
        *embedded = state.embedded;
    return 0;
}

}  // namespace iw
