// CToolBar's layout files (Save, Load, Reset), customising and the toolbar
// font. The bytes are ToolBarLayout.h's.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarLayout.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/window.h"

namespace iw {

namespace {

// Only the top-left corner is converted; the size is carried over unchanged. With the parent's
// origin at screen (100, 50), a window at (110, 57)-(134, 81) comes out as (10, 7)-(34, 31).
plat::Rect RectIn(plat::WindowId parent, plat::WindowId w) {
    const plat::Rect r = plat::windowRect(w);
    const plat::Point a = plat::fromScreen(parent, {r.left, r.top});
    return {a.x, a.y, a.x + r.width(), a.y + r.height()};
}

// Out-of-range values stop at the limit instead of wrapping: 40000 becomes 32767, where a bare
// cast would turn it into -25536.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// Pixels to dialog units with the dialog base units the dialogs are made
// with (4 horizontal units are kDialogBaseX pixels, 8 vertical ones
// kDialogBaseY), by integer division as the edges are converted.
int32_t ToDluX(int32_t px) { return px * 4 / plat::kDialogBaseX; }
int32_t ToDluY(int32_t px) { return px * 8 / plat::kDialogBaseY; }

bool IsClass(plat::WindowId w, const char* name) { return strcasecmp(plat::className(w).c_str(), name) == 0; }

// The bytes go to a temporary file beside the target, which then replaces
// it, so that a failed write never leaves a cut-short layout behind.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes what is still buffered, so the test below also catches errors, such as a
        // full disk, that write() did not see yet.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

plat::Font*& ToolbarFontHolder() {
    // Kept for the life of the process: the font may be drawn with until
    // the last toolbar goes, after static destruction has begun.
    static plat::Font* font = nullptr;
    return font;
}

}  // namespace

const plat::Font* CToolBar::s_hFont = nullptr;

// An empty font only clears s_hFont; the held object stays for the next call. A later font is
// assigned into that same object, so its address never changes once made.
void CToolBar::SetToolbarFont(const plat::Font& font) {
    plat::Font*& held = ToolbarFontHolder();
    if (font.empty()) {
        s_hFont = nullptr;
        return;
    }
    if (!held)
        held = new plat::Font(font);
    else
        *held = font;
    s_hFont = held;
}

// Control bars are enabled whatever the argument is. For toolbars, 1 starts customising and any
// other value ends it, giving back the enabled state noted at the start.
void CToolBar::EnableCustomize(int32_t on) {
    for (CControlBar* bar : CControlBar::List())
        if (bar->GetHandle())
            plat::enable(bar->GetHandle(), true);
    const std::vector<CToolBar*> bars = Registry();
    for (CToolBar* bar : bars) {
        const plat::WindowId w = bar->GetHandle();
        if (!w)
            continue;
        bar->customizing_ = on;
        if (on == 1) {
            // Must be read before the window is enabled in the next line, or the state given back
            // later would be enabled every time.
            bar->enabledBeforeCustomizing_ = plat::isEnabled(w) ? 1 : 0;
            plat::enable(w, true);
            if (bar->tooltip_ && plat::isWindow(bar->tooltip_)) {
                plat::enable(bar->tooltip_, true);
                plat::send(bar->tooltip_, plat::Ev::Control, plat::TTM_ACTIVATE, 1, 0);
            }
        } else {
            plat::enable(w, bar->enabledBeforeCustomizing_ != 0);
        }
    }
}

// The first source that applies wins: a non-empty argument, a non-empty window text, then the text
// of a kTBTitle control among the listed children or below the window. With none of these the name
// is empty.
std::string CToolBar::LayoutName(const char* name) const {
    if (name && *name)
        return name;
    const plat::WindowId self = GetHandle();
    if (!self)
        return {};
    std::string text = plat::text(self);
    if (!text.empty())
        return text;
    for (plat::WindowId c : children_)
        if (uint16_t(plat::windowLong(c, plat::GWL_ID)) == kTBTitle)
            return plat::text(c);
    if (const plat::WindowId c = plat::child(self, kTBTitle))
        return plat::text(c);
    return {};
}

// Appends one item for the given control itself. Save calls it in children_ order, so the file
// keeps the order of the toolbar.
void CToolBar::_WriteChildren(plat::WindowId control, std::vector<uint8_t>& file) const {
    ToolBarLayoutItem item;
    item.style = plat::style(control);
    if (IsClass(control, "edit"))
        item.style |= kLayoutEditBorder;
    item.exStyle = uint32_t(plat::windowLong(control, plat::GWL_EXSTYLE));
    plat::Rect r = RectIn(GetHandle(), control);
    if (IsClass(control, "Combobox")) {
        // A combo box is as high as its field; the height it is made with
        // holds its list too, so the item stores the field and the list.
        plat::Rect dropped{};
        plat::send(control, plat::Ev::Control, plat::CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<intptr_t>(&dropped));
        // The taller of the two heights wins, so a rectangle left at zero keeps the field's
        // height. For a field 24 high with a dropped height of 180, bottom becomes top + 180.
        if (dropped.height() > r.height())
            r.bottom = r.top + dropped.height();
    }
    // Edges are converted first and sizes taken from the results, so controls that touch in pixels
    // still touch in units. If the base were 8 pixels, edges 3 and 10 give 1 and 5, a width of 4;
    // converting the width 7 alone would give 3.
    const int32_t left = ToDluX(r.left), right = ToDluX(r.right);
    const int32_t top = ToDluY(r.top), bottom = ToDluY(r.bottom);
    item.x = Clamp16(left);
    item.y = Clamp16(top);
    item.cx = Clamp16(right - left);
    item.cy = Clamp16(bottom - top);
    item.id = uint16_t(plat::windowLong(control, plat::GWL_ID));
    item.cls = plat::className(control);
    item.text = plat::text(control);
    AppendLayoutItem(file, item);
}

void CToolBar::Save(const std::string& folder, const char* name) const {
    const plat::WindowId self = GetHandle();
    if (!self || !plat::isWindow(self))
        return;
    const std::string path = ToolBarLayoutPath(folder, LayoutName(name));
    if (path.empty())
        return;
    ToolBarLayoutHeader header;
    if (container_ && plat::isWindow(container_))
        header.floating = plat::windowRect(container_);
    // docked_ alone is not enough: the place is stored only if the toolbar's window really is a
    // child of the bar's window.
    if (docked_ && bar_ && bar_->GetHandle() && plat::parent(self) == bar_->GetHandle()) {
        header.side = bar_->GetSnapSide();
        header.docked = RectIn(bar_->GetHandle(), self);
    }
    if (!controlFont_.empty()) {
        header.hasFont = true;
        header.font = controlFont_.logFont();
    } else if (hasTemplateFont_) {
        header.hasFont = true;
        header.font = templateFont_;
    }
    ToolBarLayoutTemplate t;
    t.exStyle = uint32_t(plat::windowLong(self, plat::GWL_EXSTYLE));
    t.x = Clamp16(header.floating.left);
    t.y = Clamp16(header.floating.top);
    t.cx = Clamp16(header.floating.width());
    t.cy = Clamp16(header.floating.height());
    t.title = container_ ? plat::text(container_) : std::string();
    // The number of items is passed on in 16 bits, so the same capped count must drive both the
    // template record and the loop below.
    const size_t count = std::min<size_t>(children_.size(), 0xFFFF);
    std::vector<uint8_t> bytes;
    bytes.reserve(kLayoutHeaderSize + 64 + count * 64);
    AppendLayoutHeader(bytes, header);
    AppendLayoutTemplate(bytes, t, uint16_t(count));
    for (size_t i = 0; i < count; ++i)
        _WriteChildren(children_[i], bytes);
    WriteWhole(path, bytes);
}

// out is reset at the start, so a failed call leaves it empty rather than with an earlier layout.
// The path limit includes a terminating null, hence the + 1.
bool CToolBar::_OpenFile(const std::string& path, LayoutFile* out) {
    if (!out)
        return false;
    *out = LayoutFile{};
    if (path.empty() || path.size() + 1 > kMaxLayoutPathBytes)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxLayoutFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->bytes.resize(size_t(size));
    in.read(reinterpret_cast<char*>(out->bytes.data()), std::streamsize(size));
    if (size_t(in.gcount()) != size_t(size) ||
        !ReadToolBarLayout(out->bytes.data(), out->bytes.size(), &out->layout)) {
        _CloseFile(*out);
        return false;
    }
    return true;
}

void CToolBar::_CloseFile(LayoutFile& file) {
    file.bytes.clear();
    file.bytes.shrink_to_fit();
    file.layout = ToolBarLayout{};
}

// Without a usable face name the font stays empty; LabelCellWidth then measures with the button's
// own font, and InsertWindow sends the controls no font.
void CToolBar::_CreateControlFont(const plat::LogFont* font) {
    controlFont_ = plat::Font();
    if (font && !font->faceName.empty())
        controlFont_ = plat::createFont(*font);
}

plat::WindowId CToolBar::Load(const std::string& path, const plat::Module* module, plat::WindowId parent) {
    // The controls' icons come from the library's loader by control id, not
    // from the module.
    (void)module;
    LayoutFile file;
    if (!_OpenFile(path, &file))
        return 0;
    const ToolBarLayout& layout = file.layout;
    CToolBar* bar = _NewToolBar(parent, layout.tmpl.title, true);
    if (!bar) {
        _CloseFile(file);
        return 0;
    }
    // The font has to exist before _Fill, because InsertWindow measures labels with it and hands
    // it to the controls.
    bar->_CreateControlFont(layout.hasHeader && layout.header.hasFont ? &layout.header.font : nullptr);
    bar->_Fill(&layout.tmpl, true, true);
    bar->Update();
    if (layout.hasHeader) {
        const ToolBarLayoutHeader& h = layout.header;
        // _Fill has just put the container at the dialog's place; a stored floating rectangle with
        // a real size overrides that, and an empty one is ignored.
        if (bar->container_ && h.floating.width() > 0 && h.floating.height() > 0)
            plat::setPos(bar->container_, 0, h.floating, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        bar->Update();
        // The range is tested on the raw number before it is cast to SNAP_SIDE; any other value
        // leaves the toolbar floating.
        if (h.side >= CControlBar::SNAP_LEFT && h.side <= CControlBar::SNAP_BOTTOM)
            if (CControlBar* side = CControlBar::GetControlBar(CControlBar::SNAP_SIDE(h.side)); side && side->GetHandle()) {
                bar->docked_ = 1;
                side->InsertToolBar(*bar, &h.docked, 0);
            }
    }
    const plat::WindowId w = bar->GetHandle();
    _CloseFile(file);
    return w;
}

// Refills the existing toolbar in place. The file is read before the controls are removed, so a
// missing or unreadable file leaves the toolbar as it is.
void CToolBar::Reset(const std::string& folder, const char* name) {
    const plat::WindowId self = GetHandle();
    if (!self)
        return;
    LayoutFile file;
    if (!_OpenFile(ToolBarLayoutPath(folder, LayoutName(name)), &file))
        return;
    _RemoveAllChildWindows();
    _Fill(&file.layout.tmpl, false, true);
    if (file.layout.hasHeader && container_) {
        const plat::Rect& f = file.layout.header.floating;
        if (f.width() > 0 && f.height() > 0)
            plat::setPos(container_, 0, {0, 0, f.width(), f.height()},
                         plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
    if (docked_ && bar_) {
        // The docked place follows the new extent along the bar.
        plat::Rect extent;
        GetRect(extent, status_);
        plat::Rect d = dockedRect_;
        // Only the side along the bar changes: a horizontal place from 100 to 300 with an extent
        // of 150 becomes 100 to 250.
        if (status_ == DOCKED_HORIZONTAL)
            d.right = d.left + extent.width();
        else
            d.bottom = d.top + extent.height();
        dockedRect_ = d;
        plat::setPos(self, 0, d, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        Reflow(d.width(), d.height());
        bar_->Reflow(*this);
        bar_->Update();
    } else {
        const plat::Rect c = plat::clientRect(self);
        Reflow(c.width(), c.height());
        Update();
    }
    _CloseFile(file);
}

}  // namespace iw
