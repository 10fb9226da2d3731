/*
 * Runs the pattern fill page and an 8 by 8 pattern editor that fill and stroke hosts share through
 * PatternEditorHost. One static Editor holds the working grid, a fill copy and a stroke copy, the
 * stock patterns and the state of the current drag. StartPatternEditor hooks the sheet's controls
 * and loads the stock; after that, edits reach the grid and the host's copy before
 * ApplyEditedPattern is called, and the fill page builds its PatternFill from the copy. The grid
 * marks ink with clear bits and PatternBytes with set bits, so rows must be converted by BytesOf
 * or LoadBytes when they pass between the two.
 */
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
#include "Win/Panels/PageAides.h"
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
    // Stock index of the first of the six visible swatches, kept apart for fill and stroke.
    int32_t firstFill = 0, firstStroke = 0;
    // The distance from one grid line to the next, so a cell's size includes its one-pixel line.
    int32_t cellWidth = 8, cellHeight = 8;
    // The cell painted last during a drag; -1 between drags.
    int32_t lastRow = -1, lastColumn = -1;
    int32_t mode = 0;  // 0 none, 1 paints ink, 2 paints white
};
Editor& E() {
    static Editor editor;
    return editor;
}

// Column 0 is the leftmost cell and bit 0x80. A row of 0x7F has ink in column 0 and white in the
// other seven.
bool IsInk(int32_t row, int32_t column) { return !(E().grid[row] & (0x80 >> column)); }
void SetInk(int32_t row, int32_t column, bool ink) {
    if (ink)
        E().grid[row] = uint16_t(E().grid[row] & ~(0x80 >> column));
    else
        E().grid[row] = uint16_t(E().grid[row] | (0x80 >> column));
}

// Turns grid rows into pattern bytes with set bits for ink. The cast drops the upper half of the
// row, so 0x007F becomes 0x80.
PatternBytes BytesOf(const uint16_t rows[8]) {
    PatternBytes out{};
    for (int i = 0; i < 8; ++i)
        out[size_t(i)] = uint8_t(~rows[i]);
    return out;
}

// The reverse of BytesOf. The inner cast cuts off the high bits that ~ sets in the promoted int,
// so 0x80 is stored as 0x007F and not as 0xFF7F.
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

// Draws straight to the window, outside a paint event. A null window is accepted, so callers can
// pass the result of dlgItem unchecked.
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

// Reads the stock list: the first byte gives the number of patterns, and the patterns start at
// offset 2 with eight bytes each. Missing data or fewer than two bytes gives an empty list.
std::vector<PatternBytes> ParseStockPatterns(const uint8_t* data, size_t size) {
    std::vector<PatternBytes> out;
    if (!data || size < 2)
        return out;
    const size_t listed = data[0];
    const size_t present = (size - 2) / 8;
    // The listed number is held to what the data can contain, so the copy stays inside it. If the
    // first byte says 10 but there are 42 bytes, (42 - 2) / 8 leaves at most 5 patterns.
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

// Starts from a reset fill and lets the aide write the colour and pattern over it; without an aide
// the reset fill is the result.
OPtr<Object> PatFlEd::BuildAttribute() {
    OPtr<PatternFill> fill(NewPatternFill());
    fill->Reset();
    if (auto* aide = ObjectCast<PatFlEdAide>(GetAide()))
        aide->WritePatternFill(fill.get());
    return OPtr<Object>(fill.get());
}

Object* PatFlEd::CreateAide() { return MakePageAide<PatFlEdAide>(this, classid::kPatFlEdAide); }

// ---- The editor's state of an aide

PatternEditorState::~PatternEditorState() {
    ReleaseObj(std::exchange(color_, nullptr));
    ReleaseObj(std::exchange(shown_, nullptr));
}

// The new object is retained before the old one is released. In the other order, setting the
// object already held could destroy it in between. SetShown keeps to the same order.
void PatternEditorState::SetColor(Object* color) {
    RetainObj(color);
    ReleaseObj(std::exchange(color_, color));
}

void PatternEditorState::SetShown(Object* attribute) {
    RetainObj(attribute);
    ReleaseObj(std::exchange(shown_, attribute));
}

// ---- The editor

namespace pattern_page_detail {

// Uses the host's aide without a check, so a host must have one before any editor function is
// called for it.
plat::WindowId SheetOf(PatternEditorHost* host) { return host->EditorAide()->Window(); }

uint16_t* CopyOf(const PatternEditorHost* host) {
    return host->IsStrokeEditor() ? E().strokeCopy : E().fillCopy;
}

// Returns a reference, so that the same function serves for reading and for setting the first
// visible index.
int32_t& FirstOf(const PatternEditorHost* host) { return host->IsStrokeEditor() ? E().firstStroke : E().firstFill; }

void SaveCopyOf(const PatternEditorHost* host) { std::copy(std::begin(E().grid), std::end(E().grid), CopyOf(host)); }

// Besides drawing, this stores the grid in the host's copy, and it does so even when there is no
// window.
void DrawPreview(PatternEditorHost* host) {
    if (plat::WindowId w = SheetOf(host))
        FillWithPattern(plat::dlgItem(w, pattern_editor::kPreview), BytesOf(E().grid));
    SaveCopyOf(host);
}

// The update makes the grid paint at once, so PaintGrid, and through it the preview and the host's
// copy, are done before the caller goes on.
void RepaintGrid(plat::WindowId w) {
    plat::invalidate(plat::dlgItem(w, pattern_editor::kGrid), static_cast<const plat::Rect*>(nullptr), false);
    plat::update(plat::dlgItem(w, pattern_editor::kGrid));
}

// Leaves the grid line at the cell's left and top free. With cells 8 wide, column 2 fills x 17 to
// 23 and the line stays at 16.
void FillCell(plat::DC& dc, int32_t row, int32_t column, plat::Color color) {
    dc.fillRect({column * E().cellWidth + 1, row * E().cellHeight + 1, (column + 1) * E().cellWidth,
                 (row + 1) * E().cellHeight},
                plat::Brush::solid(color));
}

void PaintGrid(PatternEditorHost* host, plat::WindowId grid) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(grid, area, erase);
    if (!dc)
        return;
    const Editor& e = E();
    const plat::Rect c = plat::clientRect(grid);
    dc->fillRect(c, plat::Brush::solid(plat::rgb(255, 255, 255)));
    const plat::Brush line = plat::Brush::solid(plat::rgb(100, 100, 100));
    for (int i = 0; i <= 8; ++i) {
        dc->fillRect({0, i * e.cellHeight, c.right, i * e.cellHeight + 1}, line);
        dc->fillRect({i * e.cellWidth, 0, i * e.cellWidth + 1, c.bottom}, line);
    }
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col)
            if (IsInk(r, col))
                FillCell(*dc, r, col, plat::rgb(0, 0, 0));
    // Ends the paint of the grid before the preview is drawn through a DC of its own. DrawPreview
    // also saves the grid, so a repaint writes to the host's copy.
    dc.reset();
    DrawPreview(host);
}

// The host's aide still lives and the event comes from an item of its
// sheet.
bool Reaches(PatternEditorHost* host, InspectorAide* aide, plat::WindowId item) {
    // The window procedures keep plain pointers, so the validity test must come first: the later
    // tests call through the aide.
    return IsValidObject(aide) && aide->Window() && aide->Window() == plat::parent(item) && host;
}

}  // namespace pattern_page_detail

void RefreshPatternWell(PatternEditorHost* host) {
    if (plat::WindowId w = ppd::SheetOf(host); w && host->GetPatternColor())
        plat::sendDlgItem(w, pattern_editor::kWell, plat::Ev::User, kMsgSetColorSilently, 0,
                          reinterpret_cast<intptr_t>(host->GetPatternColor()));
}

// A null colour or attribute leaves the stored one in place. The attribute is stored before the
// load, because LoadPatternIntoEditor with -1 fetches it back from the host. Without a window the
// values are just stored, and StartPatternEditor loads them later.
void SetShownPattern(PatternEditorHost* host, Object* color, Object* attribute) {
    if (color)
        host->SetPatternColor(color);
    if (attribute)
        host->SetShownPatternAttribute(attribute);
    if (ppd::SheetOf(host)) {
        RefreshPatternWell(host);
        if (attribute)
            LoadPatternIntoEditor(host, -1);
    }
}

void LoadPatternIntoEditor(PatternEditorHost* host, int32_t index) {
    ppd::Editor& e = ppd::E();
    // An index outside the stock, such as -1, means the host's shown attribute. If that is missing
    // or is no PatternProc, the bytes stay zero and the grid becomes all white.
    if (index < 0 || index >= int32_t(e.stock.size())) {
        uint8_t bytes[8] = {};
        Object* shown = host->GetShownPatternAttribute();
        if (auto* proc = shown ? dynamic_cast<PatternProc*>(shown) : nullptr)
            proc->AccessPattern(true, bytes);
        ppd::LoadBytes(bytes);
    } else {
        ppd::LoadBytes(e.stock[size_t(index)].data());
    }
    ppd::SaveCopyOf(host);
    if (plat::WindowId w = ppd::SheetOf(host))
        ppd::RepaintGrid(w);
}

void DrawStockSwatches(PatternEditorHost* host, int32_t first) {
    ppd::Editor& e = ppd::E();
    ppd::FirstOf(host) = first;
    plat::WindowId w = ppd::SheetOf(host);
    if (!w)
        return;
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t i = first + k;
        // Swatches past the end of the stock are drawn from zero bytes and come out white: with 4
        // patterns and first 0, the last two are blank.
        const PatternBytes bytes = i >= 0 && i < int32_t(e.stock.size()) ? e.stock[size_t(i)] : PatternBytes{};
        ppd::FillWithPattern(plat::dlgItem(w, pattern_editor::kFirstSwatch + uint32_t(k)), bytes);
    }
}

int32_t FirstVisibleStock(const PatternEditorHost* host) { return ppd::FirstOf(host); }

// Finds the cell under a point: with cells of 8 by 8, the point (20, 9) is column 2, row 1. The
// result tells whether the cell lies in the grid, as a captured mouse can report points outside
// it.
bool PatternCellAt(plat::Point at, int32_t* row, int32_t* column) {
    // Negative coordinates are refused before dividing, since -3 / 8 is 0 in C++ and would count
    // as the first cell.
    const ppd::Editor& e = ppd::E();
    if (at.x < 0 || at.y < 0 || e.cellWidth <= 0 || e.cellHeight <= 0)
        return false;
    *column = at.x / e.cellWidth;
    *row = at.y / e.cellHeight;
    return *column >= 0 && *column < 8 && *row >= 0 && *row < 8;
}

// Handles the grid's paint and mouse events. An answer of -1 means not handled, and the installed
// procedure then passes the event to the control's previous one.
intptr_t PatternGridEvent(PatternEditorHost* host, plat::Event& ev) {
    ppd::Editor& e = ppd::E();
    switch (ev.kind) {
    case plat::Ev::Paint:
        ppd::PaintGrid(host, ev.window);
        return 0;
    // PaintGrid fills the whole client area itself, so erasing beforehand would just cause
    // flicker.
    case plat::Ev::EraseBkgnd:
        return 1;
    case plat::Ev::ButtonDown:
    case plat::Ev::MouseMove: {
        // Moves count while the grid holds the capture, which a press of the left button inside a
        // cell takes.
        if (ev.kind == plat::Ev::MouseMove && plat::capture() != ev.window)
            return 0;
        if (ev.kind == plat::Ev::ButtonDown && ev.code != plat::VK_LBUTTON)
            return 0;
        int32_t row = 0, column = 0;
        if (!PatternCellAt(plat::pointOf(ev.lparam), &row, &column))
            return 0;
        plat::setCapture(ev.window);
        // The mouse sends many moves within one cell; it is painted once on entry.
        if (row == e.lastRow && column == e.lastColumn)
            return 0;
        e.lastRow = row;
        e.lastColumn = column;
        // The first cell of a drag sets the mode for the rest of it: starting on ink paints white,
        // starting on white paints ink. Crossing cells of the other kind does not switch it.
        if (e.mode == 0)
            e.mode = ppd::IsInk(row, column) ? 2 : 1;
        ppd::SetInk(row, column, e.mode == 1);
        // Only the changed cell is drawn during the drag.
        if (std::unique_ptr<plat::DC> dc = plat::DC::window(ev.window))
            ppd::FillCell(*dc, row, column, e.mode == 1 ? plat::rgb(0, 0, 0) : plat::rgb(255, 255, 255));
        return 0;
    }
    case plat::Ev::ButtonUp:
        if (plat::capture() == ev.window)
            plat::releaseCapture();
        // A release that follows no painted cell applies nothing.
        if (e.lastRow < 0 && e.mode == 0)
            return 0;
        e.lastRow = e.lastColumn = -1;
        e.mode = 0;
        // DrawPreview saves the grid to the host's copy and so must run before the apply, which
        // takes the pattern from that copy.
        ppd::DrawPreview(host);
        host->ApplyEditedPattern();
        return 0;
    default:
        return -1;
    }
}

void StartPatternEditor(PatternEditorHost* host) {
    InspectorAide* aide = host->EditorAide();
    plat::WindowId w = aide->Window();
    if (!w)
        return;
    ppd::Editor& e = ppd::E();
    ppd::FirstOf(host) = 0;
    // The grid's cells: its client size cut to multiples of 8, plus 2.
    if (plat::WindowId grid = plat::dlgItem(w, pattern_editor::kGrid)) {
        const plat::Rect c = plat::clientRect(grid);
        // A client width of 70 gives 70 / 8 * 8 + 2 = 66: eight cells of 8, with room for the
        // closing line.
        const int32_t width = c.width() / 8 * 8 + 2, height = c.height() / 8 * 8 + 2;
        const plat::Rect at = plat::windowRect(grid);
        const plat::Point origin = plat::fromScreen(w, {at.left, at.top});
        plat::setPos(grid, plat::kZTop, {origin.x, origin.y, origin.x + width, origin.y + height},
                     plat::SWP_NOZORDER | plat::SWP_NOMOVE);
        const plat::Rect resized = plat::clientRect(grid);
        // The added 4 makes up for a few pixels the control's border may take: a client width of
        // 62 to 66 still gives cells of 8. The lower bound of 1 keeps the divisions in
        // PatternCellAt valid.
        e.cellWidth = std::max(1, (resized.width() + 4) / 8);
        e.cellHeight = std::max(1, (resized.height() + 4) / 8);
        plat::WndProc old = plat::proc(grid);
        // Wraps the control's own procedure. An ExceptionRec is stopped here so that it does not
        // leave the window procedure, and events that are not handled go on to the old one.
        plat::setProc(grid, [host, aide, old](plat::Event& ev) -> intptr_t {
            try {
                if (ppd::Reaches(host, aide, ev.window)) {
                    const intptr_t r = PatternGridEvent(host, ev);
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
    using pattern_editor::kFirstSwatch, pattern_editor::kPreview;
    // The loop runs over the ids from the preview to the sixth swatch and skips those between the
    // preview and the first swatch.
    for (uint32_t id = kPreview; id <= kFirstSwatch + 5; ++id) {
        if (id > kPreview && id < kFirstSwatch)
            continue;
        plat::WindowId item = plat::dlgItem(w, id);
        if (!item)
            continue;
        plat::WndProc old = plat::proc(item);
        plat::setProc(item, [host, aide, old, id](plat::Event& ev) -> intptr_t {
            if (ev.kind == plat::Ev::ButtonDown && ppd::Reaches(host, aide, ev.window)) {
                try {
                    // A click on a swatch loads its pattern first; a click on the preview applies
                    // the pattern as it stands.
                    if (id != kPreview)
                        LoadPatternIntoEditor(host, FirstVisibleStock(host) + int32_t(id - kFirstSwatch));
                    host->ApplyEditedPattern();
                } catch (const ExceptionRec&) {
                }
                return 0;
            }
            if (ev.kind == plat::Ev::Paint && ppd::Reaches(host, aide, ev.window)) {
                // The control paints first, since its own drawing would otherwise cover the
                // pattern. A paint of any one swatch redraws all six.
                const intptr_t r = old ? old(ev) : plat::defaultProc(ev);
                if (id == kPreview)
                    ppd::FillWithPattern(ev.window, ppd::BytesOf(ppd::E().grid));
                else
                    DrawStockSwatches(host, FirstVisibleStock(host));
                return r;
            }
            return old ? old(ev) : plat::defaultProc(ev);
        });
    }
    // The stock library; the working grid starts as its first pattern.
    if (const plat::Module* module = GetLanguageModule())
        if (const std::string* data = module->raw(plat::ResId("DATA"), plat::ResId(1000u)))
            e.stock = ParseStockPatterns(reinterpret_cast<const uint8_t*>(data->data()), data->size());
    if (!e.stock.empty())
        ppd::LoadBytes(e.stock[0].data());
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = 0;
    // The last position still fills all six swatches: 38 patterns give a maximum of 32, and six or
    // fewer give 0, so there is nothing to scroll.
    info.max = std::max(0, int32_t(e.stock.size()) - 6);
    info.pos = 0;
    plat::setScroll(plat::dlgItem(w, pattern_editor::kBar), plat::SB_CTL, info);
    // A pattern set before the sheet existed replaces the first stock pattern loaded above.
    if (host->GetShownPatternAttribute())
        LoadPatternIntoEditor(host, -1);
    RefreshPatternWell(host);
}

// Moves the visible part of the stock. It answers 0 for events that are not from its scroll bar
// and 1 once it has dealt with one.
intptr_t PatternEditorScroll(PatternEditorHost* host, plat::Event& ev) {
    plat::WindowId w = ppd::SheetOf(host);
    if (!w || ev.kind != plat::Ev::HScroll || plat::WindowId(ev.lparam) != plat::dlgItem(w, pattern_editor::kBar))
        return 0;
    plat::WindowId bar = plat::dlgItem(w, pattern_editor::kBar);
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
    default: DrawStockSwatches(host, FirstVisibleStock(host)); return 1;
    }
    // Page steps and thumb positions can leave the range: from 30 with a maximum of 32, a page to
    // the right gives 36 and is pulled back to 32.
    pos = std::clamp(pos, info.min, info.max);
    info.mask = plat::SIF_POS;
    info.pos = pos;
    plat::setScroll(bar, plat::SB_CTL, info);
    DrawStockSwatches(host, pos);
    return 1;
}

intptr_t PatternEditorCommand(PatternEditorHost* host, uint32_t id, uint32_t note) {
    plat::WindowId w = ppd::SheetOf(host);
    if (!w)
        return 0;
    ppd::Editor& e = ppd::E();
    switch (id) {
    case pattern_editor::kWell: {
        if (note != kNotifyColorChanged)
            return 1;
        auto* color =
            reinterpret_cast<Object*>(plat::sendDlgItem(w, pattern_editor::kWell, plat::Ev::User, kMsgGetColor, 0, 0));
        if (!color || !IsValidObject(color))
            return 1;
        // The colour must be with the host before the apply, because the fill is written with the
        // host's colour.
        host->SetPatternColor(color);
        RefreshPatternWell(host);
        host->ApplyEditedPattern();
        return 1;
    }
    case pattern_editor::kClear:
    case pattern_editor::kInvert: {
        // Works on the host's own copy, then puts the result in the shared grid, so copy and grid
        // agree before the repaint. Clear sets all bits, which is white; invert turns a row of
        // 0x7F into 0x80.
        uint16_t* copy = ppd::CopyOf(host);
        for (int i = 0; i < 8; ++i)
            copy[i] = id == pattern_editor::kClear ? uint16_t(255) : uint16_t((copy[i] ^ 255) & 255);
        std::copy(copy, copy + 8, e.grid);
        ppd::RepaintGrid(w);
        host->ApplyEditedPattern();
        return 1;
    }
    default:
        return 0;
    }
}

// ---- PatFlEdAide

VeltoAide* PatFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    // The sheet's template depends on whether the page sits in a style host window.
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

// Writes the editor's colour and pattern into the fill. With no colour of its own, the editor
// takes the page's CurrentColor.
void PatFlEdAide::WritePatternFill(PatternFill* fill) {
    bool fetched = false;
    Object* color = GetPatternColor();
    if (!color) {
        color = PageValue(GetPage(), "CurrentColor");
        fetched = true;
    }
    fill->SetObjectProp(MNameIntern("color"), 0, color);
    PatternBytes bytes = FillPatternBytes();
    fill->AccessPattern(false, bytes.data());
    // A colour just fetched, or a first fill, is kept as the shown state. This loads the pattern
    // back from the fill, which is why the bytes are written to it first.
    if (fetched || !GetShownPatternAttribute())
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
    // A fill that is no PatternFill hands over its colour alone; the null attribute leaves the
    // pattern in the editor unchanged.
    SetShownPattern(color, fill && fill->IsKindOf(classid::kPatternFill) ? fill : nullptr);
}

void PatFlEdAide::OnColorChanged(Object* color) {
    (void)color;
    RefreshPatternWell(this);
}

void PatFlEdAide::ApplyEditedPattern() {
    if (auto* page = ObjectCast<FillEd>(GetPage())) {
        // Holds the page for the length of the call, so that it outlives its own Apply.
        OPtr<FillEd> hold(page);
        page->Apply();
    }
}

intptr_t PatFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    return PatternEditorCommand(this, id, note);
}

}  // namespace iw
