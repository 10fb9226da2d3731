#include "Win/Panels/PatternFillPage.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Core/Db/PatternProcs.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(PatFlEd);
IW_REGISTER_CLASS(PatFlEdAide);

namespace pattern_page_detail {

// The editor's state, shared by every sheet of either variant.
struct Editor {
    uint16_t grid[8] = {};        // inverted rows: a clear bit is ink
    uint16_t fillCopy[8] = {};    // all zero at start: an all-ink pattern
    uint16_t strokeCopy[8] = {};
    std::vector<PatternBytes> stock;
    int32_t firstFill = 0, firstStroke = 0;
    int32_t cellWidth = 8, cellHeight = 8;
    int32_t lastRow = -1, lastColumn = -1;
    int32_t mode = 0;  // 0 none, 1 paints ink, 2 paints white
};
Editor& E() {
    static Editor editor;
    return editor;
}

bool IsInk(int32_t row, int32_t column) { return !(E().grid[row] & (0x80 >> column)); }
void SetInk(int32_t row, int32_t column, bool ink) {
    if (ink)
        E().grid[row] = uint16_t(E().grid[row] & ~(0x80 >> column));
    else
        E().grid[row] = uint16_t(E().grid[row] | (0x80 >> column));
}

PatternBytes BytesOf(const uint16_t rows[8]) {
    PatternBytes out{};
    for (int i = 0; i < 8; ++i)
        out[size_t(i)] = uint8_t(~rows[i]);
    return out;
}

void SaveCopy() { std::copy(std::begin(E().grid), std::end(E().grid), E().fillCopy); }

void LoadBytes(const uint8_t bytes[8]) {
    for (int i = 0; i < 8; ++i)
        E().grid[i] = uint16_t(uint8_t(~bytes[i]));
}

plat::Brush BrushOf(const PatternBytes& bytes) {
    // pattern8x8 takes rows with set bits drawn in the background colour:
    // ink is black.
    uint8_t rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = uint8_t(~bytes[size_t(i)]);
    return plat::Brush::pattern8x8(rows);
}

void FillWithPattern(plat::WindowId w, const PatternBytes& bytes) {
    if (!w)
        return;
    std::unique_ptr<plat::DC> dc = plat::DC::window(w);
    if (!dc)
        return;
    const plat::Rect c = plat::clientRect(w);
    dc->setTextColor(plat::rgb(0, 0, 0));
    dc->setBkColor(plat::rgb(255, 255, 255));
    dc->fillRect(c, BrushOf(bytes));
}

}  // namespace pattern_page_detail

namespace ppd = pattern_page_detail;

std::vector<PatternBytes> ParseStockPatterns(const uint8_t* data, size_t size) {
    std::vector<PatternBytes> out;
    if (!data || size < 2)
        return out;
    const size_t listed = data[0];
    const size_t present = (size - 2) / 8;
    const size_t count = std::min({listed, present, size_t(kMaxStockPatterns)});
    for (size_t i = 0; i < count; ++i) {
        PatternBytes p{};
        std::copy_n(data + 2 + 8 * i, 8, p.begin());
        out.push_back(p);
    }
    return out;
}

const std::vector<PatternBytes>& StockPatterns() { return ppd::E().stock; }
PatternBytes FillPatternBytes() { return ppd::BytesOf(ppd::E().fillCopy); }
PatternBytes StrokePatternBytes() { return ppd::BytesOf(ppd::E().strokeCopy); }

// ---- PatFlEd

void PatFlEd::SetAttribute(Object* fill) {
    if (!fill)
        return;
    if (auto* aide = ObjectCast<PatFlEdAide>(GetAide()))
        aide->ShowPatternFill(fill);
}

OPtr<Object> PatFlEd::BuildAttribute() {
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Reset();
    if (auto* aide = ObjectCast<PatFlEdAide>(GetAide()))
        aide->WritePatternFill(fill.get());
    return OPtr<Object>(fill.get());
}

Object* PatFlEd::CreateAide() {
    auto* aide = new PatFlEdAide();
    try {
        aide->SetManager(this);
        aide->InitAide(classid::kPatFlEdAide);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// ---- PatFlEdAide

PatFlEdAide::~PatFlEdAide() {
    ReleaseObj(std::exchange(color_, nullptr));
    ReleaseObj(std::exchange(shown_, nullptr));
}

VeltoAide* PatFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

int32_t PatFlEdAide::FirstVisibleStock() const { return ppd::E().firstFill; }

void PatFlEdAide::WritePatternFill(PatternFill* fill) {
    bool fetched = false;
    Object* color = color_;
    if (!color) {
        color = PageValue(GetPage(), "CurrentColor");
        fetched = true;
    }
    fill->SetObjectProp(MNameIntern("color"), 0, color);
    PatternBytes bytes = FillPatternBytes();
    fill->AccessPattern(false, bytes.data());
    if (fetched || !shown_)
        SetShownPattern(color, fill);
}

void PatFlEdAide::ShowPatternFill(Object* fill) {
    plat::WindowId w = Window();
    if (!w)
        return;
    plat::update(w);
    auto* proc = fill && fill->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(fill) : nullptr;
    Object* color = proc ? proc->GetObjectProp(MNameIntern("color"), 0) : nullptr;
    if (!color)
        color = PageValue(GetPage(), "CurrentColor");
    SetShownPattern(color, fill && fill->IsKindOf(classid::kPatternFill) ? fill : nullptr);
}

void PatFlEdAide::SetShownPattern(Object* color, Object* attribute) {
    if (color) {
        RetainObj(color);
        ReleaseObj(std::exchange(color_, color));
    }
    if (attribute) {
        RetainObj(attribute);
        ReleaseObj(std::exchange(shown_, attribute));
    }
    if (Window()) {
        RefreshWell();
        if (attribute)
            LoadPatternIntoEditor(-1);
    }
}

void PatFlEdAide::RefreshWell() {
    if (plat::WindowId w = Window(); w && color_)
        plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color_));
}

void PatFlEdAide::OnColorChanged(Object* color) {
    (void)color;
    RefreshWell();
}

void PatFlEdAide::LoadPatternIntoEditor(int32_t index) {
    ppd::Editor& e = ppd::E();
    if (index < 0 || index >= int32_t(e.stock.size())) {
        uint8_t bytes[8] = {};
        if (auto* proc = shown_ ? dynamic_cast<PatternProc*>(shown_) : nullptr)
            proc->AccessPattern(true, bytes);
        ppd::LoadBytes(bytes);
    } else {
        ppd::LoadBytes(e.stock[size_t(index)].data());
    }
    ppd::SaveCopy();
    if (plat::WindowId w = Window()) {
        plat::invalidate(plat::dlgItem(w, kGrid), static_cast<const plat::Rect*>(nullptr), false);
        plat::update(plat::dlgItem(w, kGrid));
    }
}

void PatFlEdAide::DrawStockSwatches(int32_t first) {
    ppd::Editor& e = ppd::E();
    e.firstFill = first;
    plat::WindowId w = Window();
    if (!w)
        return;
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t i = first + k;
        const PatternBytes bytes = i >= 0 && i < int32_t(e.stock.size()) ? e.stock[size_t(i)] : PatternBytes{};
        ppd::FillWithPattern(plat::dlgItem(w, kFirstSwatch + uint32_t(k)), bytes);
    }
}

void PatFlEdAide::DrawPreview() {
    if (plat::WindowId w = Window())
        ppd::FillWithPattern(plat::dlgItem(w, kPreview), ppd::BytesOf(ppd::E().grid));
    ppd::SaveCopy();
}

bool PatFlEdAide::CellAt(plat::Point at, int32_t* row, int32_t* column) const {
    const ppd::Editor& e = ppd::E();
    if (at.x < 0 || at.y < 0 || e.cellWidth <= 0 || e.cellHeight <= 0)
        return false;
    *column = at.x / e.cellWidth;
    *row = at.y / e.cellHeight;
    return *column >= 0 && *column < 8 && *row >= 0 && *row < 8;
}

void PatFlEdAide::PaintGrid(plat::WindowId grid) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(grid, area, erase);
    if (!dc)
        return;
    const ppd::Editor& e = ppd::E();
    const plat::Rect c = plat::clientRect(grid);
    dc->fillRect(c, plat::Brush::solid(plat::rgb(255, 255, 255)));
    const plat::Brush line = plat::Brush::solid(plat::rgb(100, 100, 100));
    for (int i = 0; i <= 8; ++i) {
        dc->fillRect({0, i * e.cellHeight, c.right, i * e.cellHeight + 1}, line);
        dc->fillRect({i * e.cellWidth, 0, i * e.cellWidth + 1, c.bottom}, line);
    }
    const plat::Brush ink = plat::Brush::solid(plat::rgb(0, 0, 0));
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col)
            if (ppd::IsInk(r, col))
                dc->fillRect({col * e.cellWidth + 1, r * e.cellHeight + 1, (col + 1) * e.cellWidth,
                              (r + 1) * e.cellHeight},
                             ink);
    dc.reset();
    DrawPreview();
}

void PatFlEdAide::ApplyPage() {
    if (auto* page = ObjectCast<FillEd>(GetPage())) {
        OPtr<FillEd> hold(page);
        page->Apply();
    }
}

intptr_t PatFlEdAide::GridEvent(plat::Event& ev) {
    ppd::Editor& e = ppd::E();
    switch (ev.kind) {
    case plat::Ev::Paint:
        PaintGrid(ev.window);
        return 0;
    case plat::Ev::EraseBkgnd:
        return 1;
    case plat::Ev::ButtonDown:
    case plat::Ev::MouseMove: {
        if (ev.kind == plat::Ev::MouseMove && plat::capture() != ev.window)
            return 0;
        if (ev.kind == plat::Ev::ButtonDown && ev.code != plat::VK_LBUTTON)
            return 0;
        int32_t row = 0, column = 0;
        if (!CellAt(plat::pointOf(ev.lparam), &row, &column))
            return 0;
        plat::setCapture(ev.window);
        if (row == e.lastRow && column == e.lastColumn)
            return 0;
        e.lastRow = row;
        e.lastColumn = column;
        if (e.mode == 0)
            e.mode = ppd::IsInk(row, column) ? 2 : 1;
        ppd::SetInk(row, column, e.mode == 1);
        if (std::unique_ptr<plat::DC> dc = plat::DC::window(ev.window))
            dc->fillRect({column * e.cellWidth + 1, row * e.cellHeight + 1, (column + 1) * e.cellWidth,
                          (row + 1) * e.cellHeight},
                         plat::Brush::solid(e.mode == 1 ? plat::rgb(0, 0, 0) : plat::rgb(255, 255, 255)));
        return 0;
    }
    case plat::Ev::ButtonUp:
        if (plat::capture() == ev.window)
            plat::releaseCapture();
        if (e.lastRow < 0 && e.mode == 0)
            return 0;
        e.lastRow = e.lastColumn = -1;
        e.mode = 0;
        DrawPreview();
        ApplyPage();
        return 0;
    default:
        return -1;
    }
}

void PatFlEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    ppd::Editor& e = ppd::E();
    e.firstFill = 0;
    // The grid's cells: its client size cut to multiples of 8, plus 2.
    if (plat::WindowId grid = plat::dlgItem(w, kGrid)) {
        const plat::Rect c = plat::clientRect(grid);
        const int32_t width = c.width() / 8 * 8 + 2, height = c.height() / 8 * 8 + 2;
        const plat::Rect at = plat::windowRect(grid);
        const plat::Point origin = plat::fromScreen(w, {at.left, at.top});
        plat::setPos(grid, plat::kZTop, {origin.x, origin.y, origin.x + width, origin.y + height},
                     plat::SWP_NOZORDER | plat::SWP_NOMOVE);
        const plat::Rect resized = plat::clientRect(grid);
        e.cellWidth = std::max(1, (resized.width() + 4) / 8);
        e.cellHeight = std::max(1, (resized.height() + 4) / 8);
        PatFlEdAide* self = this;
        plat::WndProc old = plat::proc(grid);
        plat::setProc(grid, [self, old](plat::Event& ev) -> intptr_t {
            try {
                if (IsValidObject(self) && self->Window() == plat::parent(ev.window)) {
                    const intptr_t r = self->GridEvent(ev);
                    if (r != -1)
                        return r;
                }
            } catch (const ExceptionRec&) {
                return 0;
            }
            return old ? old(ev) : plat::defaultProc(ev);
        });
    }
    // Clicks on the preview and the swatches.
    PatFlEdAide* self = this;
    for (uint32_t id = kPreview; id <= kFirstSwatch + 5; ++id) {
        if (id > kPreview && id < kFirstSwatch)
            continue;
        plat::WindowId item = plat::dlgItem(w, id);
        if (!item)
            continue;
        plat::WndProc old = plat::proc(item);
        plat::setProc(item, [self, old, id](plat::Event& ev) -> intptr_t {
            if (ev.kind == plat::Ev::ButtonDown && IsValidObject(self) && self->Window() == plat::parent(ev.window)) {
                try {
                    if (id != kPreview)
                        self->LoadPatternIntoEditor(self->FirstVisibleStock() + int32_t(id - kFirstSwatch));
                    self->ApplyPage();
                } catch (const ExceptionRec&) {
                }
                return 0;
            }
            if (ev.kind == plat::Ev::Paint && IsValidObject(self) && self->Window() == plat::parent(ev.window)) {
                const intptr_t r = old ? old(ev) : plat::defaultProc(ev);
                if (id == kPreview)
                    ppd::FillWithPattern(ev.window, ppd::BytesOf(ppd::E().grid));
                else
                    self->DrawStockSwatches(self->FirstVisibleStock());
                return r;
            }
            return old ? old(ev) : plat::defaultProc(ev);
        });
    }
    // The stock library.
    if (const plat::Module* module = GetLanguageModule())
        if (const std::string* data = module->raw(plat::ResId("DATA"), plat::ResId(1000u)))
            e.stock = ParseStockPatterns(reinterpret_cast<const uint8_t*>(data->data()), data->size());
    if (!e.stock.empty())
        ppd::LoadBytes(e.stock[0].data());
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = 0;
    info.max = std::max(0, int32_t(e.stock.size()) - 6);
    info.pos = 0;
    plat::setScroll(plat::dlgItem(w, kBar), plat::SB_CTL, info);
    if (shown_)
        LoadPatternIntoEditor(-1);
    RefreshWell();
}

intptr_t PatFlEdAide::OnSheetOther(plat::Event& ev) {
    plat::WindowId w = Window();
    if (!w)
        return 0;
    if (ev.kind == plat::Ev::HScroll && plat::WindowId(ev.lparam) == plat::dlgItem(w, kBar)) {
        plat::WindowId bar = plat::dlgItem(w, kBar);
        plat::ScrollInfo info;
        info.mask = plat::SIF_ALL;
        plat::scrollInfo(bar, plat::SB_CTL, info);
        int32_t pos = info.pos;
        switch (ev.code) {
        case plat::SB_LINELEFT: if (pos > info.min) --pos; break;
        case plat::SB_LINERIGHT: if (pos < info.max) ++pos; break;
        case plat::SB_PAGELEFT: pos -= 6; break;
        case plat::SB_PAGERIGHT: pos += 6; break;
        case plat::SB_THUMBPOSITION:
        case plat::SB_THUMBTRACK: pos = int32_t(plat::hiWord(ev.wparam)); break;
        case plat::SB_ENDSCROLL: return 1;
        default: DrawStockSwatches(ppd::E().firstFill); return 1;
        }
        pos = std::clamp(pos, info.min, info.max);
        info.mask = plat::SIF_POS;
        info.pos = pos;
        plat::setScroll(bar, plat::SB_CTL, info);
        DrawStockSwatches(pos);
        return 1;
    }
    return 0;
}

intptr_t PatFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    if (!w)
        return 0;
    ppd::Editor& e = ppd::E();
    switch (id) {
    case kWell: {
        if (note != kNotifyColorChanged)
            return 1;
        auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgGetColor, 0, 0));
        if (!color || !IsValidObject(color))
            return 1;
        RetainObj(color);
        ReleaseObj(std::exchange(color_, color));
        RefreshWell();
        ApplyPage();
        return 1;
    }
    case kClear:
    case kInvert:
        for (uint16_t& row : e.fillCopy)
            row = id == kClear ? uint16_t(255) : uint16_t((row ^ 255) & 255);
        std::copy(std::begin(e.fillCopy), std::end(e.fillCopy), e.grid);
        plat::invalidate(plat::dlgItem(w, kGrid), static_cast<const plat::Rect*>(nullptr), false);
        plat::update(plat::dlgItem(w, kGrid));
        ApplyPage();
        return 1;
    default:
        return 0;
    }
}

}  // namespace iw
