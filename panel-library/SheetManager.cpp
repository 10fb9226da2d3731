/*
 * Keeps an ordered list of sheets with a cursor on the current one, and builds tab pages on top of
 * it. The selections by pointer, id or index meet in _BaseSelect, which hides the old window and
 * shows the new one. KUISheet wraps that step for its nested sheets: it makes the target's window
 * first, and afterwards destroys the window left behind and takes the new size. List and sheet
 * point at each other through entries_ and listedIn_, and whichever ends first clears the other's
 * link. The tab drawing methods share tabImage_, so the image has to be drawn before the text.
 */
#include "panel-library/SheetManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "panel-library/TabbedPanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/resources.h"

namespace iw {

// ---- colours ----

plat::Color KUIDarkenedColor(plat::Color c) {
    // Works in HSL so that only the lightness changes. Pure red (255, 0, 0) has h 0, s 1 and l
    // 0.5; l becomes 0.425, which gives q 0.85 and p 0, so the result is (216, 0, 0).
    double r = plat::redOf(c) / 255.0, g = plat::greenOf(c) / 255.0, b = plat::blueOf(c) / 255.0;
    double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double l = (hi + lo) / 2, h = 0, s = 0;
    // A grey has equal channels: h and s stay 0, and the divisions by d are not reached.
    if (hi > lo) {
        double d = hi - lo;
        s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        // h counts sixths of the colour circle here. The 6 added when red leads and green is below
        // blue keeps it from going negative.
        if (hi == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h *= 60;
    }
    l *= 0.85;
    auto channel = [](double v) { return uint8_t(std::clamp(int32_t(v * 255.0), 0, 255)); };
    // For a grey the lightness is the channel value: 192 gives 163.2, stored as 163.
    if (s == 0)
        return plat::rgb(channel(l), channel(l), channel(l));
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    auto hue = [&](double t) {
        // The callers pass h + 120 and h - 120. fmod keeps the sign of its argument, so 360 is
        // added first: -120 becomes 240.
        t = std::fmod(t + 360.0, 360.0);
        if (t < 60)
            return p + (q - p) * t / 60;
        if (t < 180)
            return q;
        if (t < 240)
            return p + (q - p) * (240 - t) / 60;
        return p;
    };
    return plat::rgb(channel(hue(h + 120)), channel(hue(h)), channel(hue(h - 120)));
}

plat::Color KUIDarkenedFace() { return KUIDarkenedColor(plat::sysColor(plat::COLOR_BTNFACE)); }

// ---- the sheet manager ----

ASheetManager::~ASheetManager() { _FreeSheetList(); }

// Duplicates are not looked for: a sheet or id added twice gets two entries, and the searches find
// the first one.
int32_t ASheetManager::AddPanelSheet(KUISheet* sheet, long uid) {
    if (!sheet)
        return 0;
    entries_.push_back({sheet, uid});
    // The back link lets the sheet's destructor take its entry out of this list. It names the
    // manager the sheet was added to last.
    sheet->listedIn_ = this;
    plat::WindowId w = sheet->GetHandle();
    if (cursor_ < 0) {
        // The first sheet is current even without a window: the cursor must
        // name a sheet for the selection to start from.
        cursor_ = int32_t(entries_.size()) - 1;
        if (w) {
            plat::enable(w, true);
            plat::show(w, plat::SW_SHOWNA);
        }
    } else if (w) {
        plat::enable(w, false);
        plat::show(w, plat::SW_HIDE);
    }
    return 1;
}

int32_t ASheetManager::_RemoveAt(int32_t index) {
    if (index < 0 || index >= GetPanelSheetCount())
        return 0;
    // The link is cleared only if it still names this manager; a sheet since added to another one
    // keeps that link.
    if (KUISheet* s = entries_[size_t(index)].sheet; s && s->listedIn_ == this)
        s->listedIn_ = nullptr;
    entries_.erase(entries_.begin() + index);
    // With four entries and the cursor on 1, removing 2 leaves the cursor alone, while removing 0
    // moves it to 2, the new last entry. No window is shown or hidden here, so the caller has to
    // select a sheet to make the new current one visible.
    if (cursor_ >= index)
        cursor_ = GetPanelSheetCount() - 1;
    return 1;
}

int32_t ASheetManager::RemovePanelSheet(int32_t index) { return _RemoveAt(index); }
// An unknown id gives index -2, which the range check in _RemoveAt turns into the answer 0.
int32_t ASheetManager::RemovePanelSheet(long uid) { return _RemoveAt(GetSheetIndex(uid)); }
int32_t ASheetManager::RemovePanelSheet(KUISheet* sheet) { return _RemoveAt(GetSheetIndex(sheet)); }

// Only the argument that key names is read; the public overloads fill the others with values that
// match nothing.
KUISheet* ASheetManager::_BaseSelect(Key key, const KUISheet* sheet, long uid, int32_t index) {
    // Set before the early returns, so the flag tells about the last request even when the list is
    // empty or nothing had to change.
    lastNone_ = key == Key::Index && index == -1;
    KUISheet* current = GetCurrentSheet();
    if (!current)
        return nullptr;
    const Entry& at = entries_[size_t(cursor_)];
    bool same = key == Key::Sheet ? at.sheet == sheet : key == Key::Uid ? uid != -1 && at.uid == uid : index == cursor_;
    // A current sheet that was hidden by a "none" selection fails this test and goes on below,
    // where it is shown again.
    if (same && current->IsVisible() && current->IsEnabled())
        return current;
    // A failed search gives -2, not -1, so it matches neither branch below and the current sheet
    // stays as it is.
    int32_t found = key == Key::Sheet ? GetSheetIndex(sheet) : key == Key::Uid ? GetSheetIndex(uid) : index;
    plat::WindowId w = current->GetHandle();
    if (found >= 0 && found < GetPanelSheetCount()) {
        if (w) {
            plat::show(w, plat::SW_HIDE);
            plat::enable(w, false);
        }
        cursor_ = found;
        // The sheet pointer needs no test, since AddPanelSheet refuses null. A sheet without a
        // window still becomes current.
        if (plat::WindowId nw = entries_[size_t(found)].sheet->GetHandle()) {
            plat::enable(nw, true);
            plat::show(nw, plat::SW_SHOWNA);
        }
    } else if (found == -1 && key == Key::Index) {
        if (w) {
            plat::show(w, plat::SW_HIDE);
            plat::enable(w, false);
            plat::WindowId f = plat::focus();
            // Asked after the hiding, when a focus inside the sheet counts as not visible. It goes
            // to the parent so that keyboard input is not left with a hidden, disabled window.
            if (f && !plat::isVisible(f) && (f == w || plat::isChild(w, f)))
                plat::setFocus(plat::parent(w));
        }
    }
    return current;
}

KUISheet* ASheetManager::SelectSheet(int32_t index) { return _BaseSelect(Key::Index, nullptr, -1, index); }
KUISheet* ASheetManager::SelectSheet(long uid) { return _BaseSelect(Key::Uid, nullptr, uid, -2); }
KUISheet* ASheetManager::SelectSheet(KUISheet* sheet) { return _BaseSelect(Key::Sheet, sheet, -1, -2); }

long ASheetManager::GetCurrentSheetUID() const { return GetSheetUID(cursor_); }

long ASheetManager::SetCurrentSheetUID(long uid) { return SetSheetUID(cursor_, uid); }

// Answers the id replaced. An answer of -1 means either a bad index or an entry that had no id.
long ASheetManager::SetSheetUID(int32_t index, long uid) {
    if (index < 0 || index >= GetPanelSheetCount())
        return -1;
    long old = entries_[size_t(index)].uid;
    entries_[size_t(index)].uid = uid;
    return old;
}

long ASheetManager::GetSheetUID(int32_t index) const {
    return index >= 0 && index < GetPanelSheetCount() ? entries_[size_t(index)].uid : -1;
}

int32_t ASheetManager::GetSheetIndex(const KUISheet* sheet) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (sheet && entries_[i].sheet == sheet)
            return int32_t(i);
    // Not -1, because that index stands for the selection of "none".
    return -2;
}

int32_t ASheetManager::GetSheetIndex(long uid) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (uid != -1 && entries_[i].uid == uid)
            return int32_t(i);
    return -2;
}

// The -2 of a failed search falls outside GetSheet's range and comes back as null.
KUISheet* ASheetManager::FindSheet(long uid) const { return GetSheet(GetSheetIndex(uid)); }

KUISheet* ASheetManager::GetSheet(int32_t index) const {
    return index >= 0 && index < GetPanelSheetCount() ? entries_[size_t(index)].sheet : nullptr;
}

void ASheetManager::_FreeSheetList() {
    while (!entries_.empty()) {
        KUISheet* s = entries_.back().sheet;
        // The entry goes and the back link is cleared before the delete; otherwise the sheet's
        // destructor would call RemovePanelSheet on the list being emptied.
        entries_.pop_back();
        if (!s)
            continue;
        if (s->listedIn_ == this)
            s->listedIn_ = nullptr;
        // A sheet that still has a window is only unlinked, since the window's end deletes it.
        if (!s->GetHandle())
            delete s;
    }
    cursor_ = -1;
}

// ---- the sheet ----

namespace {
// A static inside the function is built at its first use, so it is ready for whichever sheet is
// constructed first.
std::set<const KUISheet*>& LiveSheets() {
    static std::set<const KUISheet*> live;
    return live;
}
}  // namespace

// The pointer is compared and not followed, so it may name an object already deleted.
bool KUISheetIsLive(const KUISheet* sheet) { return sheet && LiveSheets().count(sheet) > 0; }

KUISheet::KUISheet() { LiveSheets().insert(this); }

KUISheet::KUISheet(const plat::ResId& tmpl, void* data, plat::WindowId parent, plat::WndProc proc,
                   const plat::Module* module, bool hasOptions)
    : proc_(std::move(proc)), hasOptions_(hasOptions) {
    LiveSheets().insert(this);
    // Stored before Create, which keeps them only once its own checks pass. If no window is made
    // here, _DelayLoad can still use them later.
    tmpl_ = tmpl;
    data_ = data;
    module_ = module;
    Create(tmpl, data, parent, module);
}

KUISheet::~KUISheet() {
    LiveSheets().erase(this);
    // The list drops its entry while this object is still whole; the nested sheets are freed next,
    // so the base destructor finds an empty list.
    if (listedIn_)
        listedIn_->RemovePanelSheet(this);
    _FreeSheetList();
    if (tabButton_ && plat::isWindow(tabButton_)) {
        plat::show(tabButton_, plat::SW_HIDE);
        // The stored procedure is put back on the button first, so that the button's destruction
        // runs through it.
        if (tabProc_)
            plat::setProc(tabButton_, tabProc_);
        plat::removeProp(tabButton_, "KUITabObjectProp");
        plat::destroy(tabButton_);
    }
    tabButton_ = 0;
}

void KUISheet::_VerifyPanelTemplate(plat::DlgTemplate* tmpl) {
    if (!tmpl)
        return;
    // Read before the style is replaced below, which drops this bit. A template without it leaves
    // an earlier setting in place.
    if (tmpl->style & plat::WS_THICKFRAME)
        sheetSizeable_ = 1;
    tmpl->exStyle |= plat::WS_EX_CONTROLPARENT;
    // WS_VISIBLE is not among the bits, so the window starts hidden until a selection shows it.
    tmpl->style = (tmpl->style & plat::DS_SETFONT) | 0x44000404u;
    if (tmpl->cls.empty())
        tmpl->cls = kKUIPanelClass;
}

int32_t KUISheet::Create(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) {
    kui::Attach();
    if (!module)
        module = kui::TemplateModule();
    // One object has at most one window at a time: a second call while it exists answers 0 and
    // changes nothing.
    if (!module || GetHandle() || !parent || !plat::isWindow(parent))
        return 0;
    const plat::DlgTemplate* found = module->dialog(tmpl);
    if (!found)
        return 0;
    tmpl_ = tmpl;
    data_ = data;
    module_ = module;
    // A text set before the window was made wins over the template's title.
    if (tabText_.empty())
        tabText_ = found->title;
    // The module's template is const and serves later calls too, so the style changes go into a
    // copy.
    plat::DlgTemplate copy = *found;
    _VerifyPanelTemplate(&copy);
    destroyFlag_ = 0;  // a window made again after _DelayUnload
    // Hands this object to the window being made. The record lives on the stack and is valid only
    // until this function returns.
    KUICreationRecord record{data, this};
    kui::RecordInFlight keep(&record, true);
    plat::WindowId w = plat::createDialog(copy, parent, [](plat::Event&) -> intptr_t { return 0; },
                                          reinterpret_cast<intptr_t>(&record));
    // A window alone is not enough: it must also have been bound to this object.
    return w && GetHandle() == w ? 1 : 0;
}

intptr_t KUISheet::OnDestroy() {
    // Nested sheets are released while this sheet is still intact. The destructor's own call then
    // finds the list empty.
    _FreeSheetList();
    return AWindow::OnDestroy();
}

intptr_t KUISheet::_Dispatch(plat::Event& e) {
    // The procedure is read before the library's handling, which may end
    // the object (Destroy).
    plat::WndProc proc = proc_;
    intptr_t r = 0;
    switch (e.kind) {
    // The sheet procedure goes first here, as the library's handling may delete the object; no
    // member is touched after it.
    case plat::Ev::Destroy:
        if (proc)
            proc(e);
        return KUIPanel::_Dispatch(e);
    // Colour requests do not reach the sheet procedure.
    case plat::Ev::CtlColor:
        return KUIPanel::_Dispatch(e);
    case plat::Ev::Activate:
        r = 1;
        break;
    case plat::Ev::InitDialog:
        // Runs before the sheet procedure sees the event, so the placeholders have already been
        // replaced by nested sheets.
        r = OnInitDialog();
        break;
    default:
        r = KUIPanel::_Dispatch(e);
        break;
    }
    // The sheet procedure answers as a dialog procedure: 0 for what it
    // leaves alone, where the library's answer stands.
    if (proc)
        if (intptr_t own = proc(e))
            return own;
    return r;
}

intptr_t KUISheet::OnInitDialog() {
    _LoadPlaceholders(GetHandle(), data_);
    return 1;
}

void KUISheet::_LoadPlaceholders(plat::WindowId window, void* data) {
    // Each pass finds a remaining placeholder, reads its text and destroys it. Without the destroy
    // the same one would be found forever.
    while (plat::WindowId ph = plat::child(window, kKUIPlaceholderId)) {
        std::string text = plat::text(ph);
        plat::destroy(ph);
        plat::WndProc proc = KUIFindSheetProc(plat::ResId(text));
        // A placeholder with no text, or with text starting with 0, is removed and loads nothing.
        if (text.empty() || text[0] == '0')
            continue;
        char* end = nullptr;
        unsigned long n = std::strtoul(text.c_str(), &end, 10);
        // The whole text must be a number from 1 to 65535 to count as an id: "120" is id 120,
        // while "12a" and "70000" are taken as names.
        bool number = end && *end == 0 && n > 0 && n <= 0xFFFF;
        LoadKUISheet(number ? plat::ResId(uint32_t(n)) : plat::ResId(text), data, std::move(proc));
    }
}

KUISheet* KUISheet::LoadKUISheet(const plat::ResId& tmpl, void* data, plat::WndProc proc) {
    // A second search, by the number: the placeholder code has looked up the procedure only by its
    // text.
    if (!proc && !tmpl.isName())
        proc = KUIFindSheetProc(tmpl);
    // The sheet gets its data but no window; _DelayLoad makes that later from these fields. The
    // list owns the sheet, so the caller must not delete the returned pointer.
    auto* sheet = new KUISheet();
    sheet->proc_ = std::move(proc);
    sheet->data_ = data;
    sheet->tmpl_ = tmpl;
    sheet->module_ = module_;
    _AddKUISheet(sheet);
    return sheet;
}

void KUISheet::_AddKUISheet(KUISheet* sheet) {
    // Asked before the adding, because AddPanelSheet makes the first sheet current.
    bool none = GetCurrentSheet() == nullptr;
    AddPanelSheet(sheet, -1);
    if (none && GetCurrentSheet() == sheet) {
        // The first nested sheet gets its window when it is selected.
        _DelayLoad(sheet);
        if (plat::WindowId w = sheet->GetHandle()) {
            plat::enable(w, true);
            plat::show(w, plat::SW_SHOWNA);
        }
        FollowShownSheet();
        return;
    }
    CalcTabSheetSize();
}

void KUISheet::FollowShownSheet() {
    CalcTabSheetSize();
    if (KUITabPanel* p = GetKUITabPanel())
        p->CalcTabPanelSize();
}

void KUISheet::CalcTabSheetSize() {
    // A nested sheet lies below its parent's own controls (a template puts
    // it at its offset, such as a page under a type popup): the parent
    // takes the extent of its nested sheets, their offsets included, so
    // that every field of the largest one shows.
    int32_t w = 0, h = 0;
    const plat::Point origin = GetHandle() ? plat::toScreen(window_, {0, 0}) : plat::Point{0, 0};
    for (const Entry& e : entries_)
        if (plat::WindowId sw = e.sheet ? e.sheet->GetHandle() : 0) {
            const plat::Rect c = plat::clientRect(sw);
            const plat::Point at = plat::toScreen(sw, {0, 0});
            // A nested sheet at offset (0, 30) with a client area of 200 by 150 asks for 200 by
            // 180.
            w = std::max(w, at.x - origin.x + Width(c));
            h = std::max(h, at.y - origin.y + Height(c));
        }
    // With no nested window to measure, the sheet keeps its size.
    if (w <= 0 || h <= 0 || !GetHandle())
        return;
    plat::Rect r{0, 0, w, h};
    // The extent so far is client area; this adds the borders that the window's styles call for.
    plat::adjustRect(r, plat::style(window_), false, uint32_t(plat::windowLong(window_, plat::GWL_EXSTYLE)));
    plat::Size size{Width(r), Height(r)};
    Size(&size);
}

bool KUISheet::HasOptions(const bool* set) {
    if (set)
        hasOptions_ = *set;
    return hasOptions_;
}

intptr_t KUISheet::SendToSheetProc(uint32_t message, uintptr_t wparam) {
    if (!proc_)
        return 0;
    plat::Event e;
    e.window = GetHandle();
    e.kind = plat::Ev::User;
    e.code = message;
    e.wparam = wparam;
    // Calls a copy, so the procedure may replace proc_ or end the sheet while it runs. The event
    // goes straight to it and does not pass through _Dispatch.
    plat::WndProc proc = proc_;
    return proc(e);
}

DRAGPANELRESULT KUISheet::DragTab(plat::Point* at) {
    (void)at;
    SendToSheetProc(kKUIMsgDragTab, 0);
    return DRAGPANEL_CANCEL;
}

// Like the other setters built on std::exchange, answers the previous value so that a caller can
// restore it.
int32_t KUISheet::SetTabButtonID(int32_t id) { return std::exchange(tabId_, id); }

void KUISheet::GetTabButtonSize(plat::Size* size) const {
    if (size)
        *size = tabSize_;
}

plat::Size KUISheet::SetTabButtonSize(const plat::Size* size) {
    plat::Size old = tabSize_;
    if (size)
        tabSize_ = {size->cx, kKUITabHeight};
    return old;
}

int32_t KUISheet::SetTabButtonSide(int32_t side) { return std::exchange(tabSide_, side); }
// Only the field changes: the button keeps its present procedure until the destructor installs the
// stored one.
plat::WndProc KUISheet::SetTabButtonProc(plat::WndProc proc) { return std::exchange(tabProc_, std::move(proc)); }
// A button destroyed elsewhere reads as 0, so the callers fall back to what they do without a
// button.
plat::WindowId KUISheet::GetTabButtonHandle() const { return plat::isWindow(tabButton_) ? tabButton_ : 0; }
plat::WindowId KUISheet::SetTabButtonHandle(plat::WindowId button) { return std::exchange(tabButton_, button); }
plat::Bitmap KUISheet::SetTabButtonImage(plat::Bitmap image) { return std::exchange(tabImage_, std::move(image)); }
int32_t KUISheet::SetTabButtonType(int32_t type) { return std::exchange(tabType_, type); }
plat::Color KUISheet::SetTabImageTransparentColor(plat::Color c) { return std::exchange(transparent_, c); }
int32_t KUISheet::SetKUISheetSizeable(int32_t on) { return std::exchange(sheetSizeable_, on); }

int32_t KUISheet::InitTabButton() {
    plat::WindowId b = GetTabButtonHandle();
    if (!b)
        return tabType_;
    uint32_t st = plat::style(b);
    // The bit moves from the button's style into tabType_. A second call on the same button finds
    // it cleared and sets the type to 0.
    if (st & 0x80u) {
        tabType_ = 128;
        plat::setWindowLong(b, plat::GWL_STYLE, intptr_t(st & ~0x80u));
    } else {
        tabType_ = 0;
    }
    return tabType_;
}

std::string KUISheet::GetTabText() const {
    if (plat::WindowId b = GetTabButtonHandle())
        return plat::text(b);
    return tabText_;
}

void KUISheet::SetTabText(const std::string& text) {
    tabText_ = text;
    if (plat::WindowId b = GetTabButtonHandle()) {
        // The new text must be on the button before CalcTabSize, which measures the button and not
        // tabText_.
        plat::setText(b, text);
        CalcTabSize();
        if (KUITabPanel* p = GetKUITabPanel())
            p->_ResizeTabCtrls();
    }
}

void KUISheet::CalcTabSize() {
    // An image 16 wide and a text 40 wide give 16 + 2 + 40 + 4 = 62. Without a button the text
    // adds nothing. The font has to be the one DrawTabText uses, or the text will not fit the
    // width.
    int32_t w = !tabImage_.empty() ? tabImage_.width() + 2 : 0;
    if (plat::WindowId b = GetTabButtonHandle()) {
        if (auto dc = plat::DC::window(b)) {
            dc->setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
            w += dc->textExtent(plat::text(b)).cx;
        }
    }
    plat::Size s{w + 4, kKUITabHeight};
    SetTabButtonSize(&s);
}

void KUISheet::LoadTabImage() {
    // The text of this control names the bitmap. If the control or the bitmap is not found, the
    // earlier image stays.
    plat::WindowId named = GetHandle() ? plat::child(GetHandle(), kKUITabImageId) : 0;
    const plat::Module* m = module_ ? module_ : kui::TemplateModule();
    if (!named || !m)
        return;
    plat::Bitmap source = m->bitmap(plat::ResId(plat::text(named)));
    if (source.empty())
        return;
    KUITabPanel* p = GetKUITabPanel();
    bool current = !p || p->GetCurrentSheet() == this;
    // The background is part of the finished image and depends on whether the sheet is current, so
    // DrawTabImage loads it anew at each drawing. A sheet in no panel counts as current.
    plat::Color back = current ? plat::sysColor(plat::COLOR_BTNFACE) : KUIDarkenedFace();
    tabImage_ = CreateTransparentBitmap(&source, back, transparent_, 1);
}

int32_t KUISheet::DrawTab(const plat::DrawItemStruct* item, int32_t selected) {
    if (!item || !item->dc)
        return 1;
    // The image comes first because it refreshes tabImage_, whose width sets where the text
    // starts. The border comes last and lies over both.
    DrawTabImage(*item->dc, item->rect, selected);
    DrawTabText(*item->dc, item->rect, selected);
    DrawTabBorder(*item->dc, item->rect, selected, tabSide_);
    return 1;
}

int32_t KUISheet::DrawTabImage(plat::DC& dc, const plat::Rect& rect, int32_t selected) {
    (void)selected;
    LoadTabImage();
    if (tabImage_.empty())
        return 1;
    auto src = plat::DC::memory(&dc);
    src->select(tabImage_);
    // A large image is cut, not scaled: a tab 20 wide leaves 16 for it.
    int32_t w = std::min(tabImage_.width(), Width(rect) - 2 - 2);
    int32_t h = std::min(tabImage_.height(), Height(rect) - 1 - 2);
    if (w > 0 && h > 0)
        dc.bitBlt({rect.left + 2, rect.top + 2, rect.left + 2 + w, rect.top + 2 + h}, src.get(), {0, 0}, plat::SRCCOPY);
    return 1;
}

int32_t KUISheet::DrawTabText(plat::DC& dc, const plat::Rect& rect, int32_t selected) {
    std::string text = GetTabText();
    if (text.empty())
        return 1;
    dc.setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
    int32_t room = Width(rect) - 4;
    // Drops the end of the text until the rest fits; no ellipsis is added.
    if (dc.textExtent(text).cx >= room)
        while (!text.empty() && dc.textExtent(text).cx > room)
            text.pop_back();
    int32_t x = rect.left + 2 + (!tabImage_.empty() ? tabImage_.width() + 2 : 0);
    // The text of the selected tab sits two pixels higher than that of the others.
    int32_t top = rect.top + (selected ? 0 : 2);
    plat::Rect box{x, top, rect.right - 2, top + kKUITabHeight};
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::sysColor(plat::COLOR_BTNTEXT));
    plat::drawText(dc, text, box, plat::DT_SINGLELINE | plat::DT_VCENTER);
    return 1;
}

int32_t KUISheet::DrawTabBorder(plat::DC& dc, const plat::Rect& r, int32_t selected, int32_t side) {
    plat::Pen dark{plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_3DDKSHADOW)};
    plat::Pen light{plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNHIGHLIGHT)};
    plat::Pen shadow{plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNSHADOW)};
    plat::Pen face{plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNFACE)};
    // Right and bottom lie just outside the rectangle, so one is taken off to stay on its last
    // column and row.
    int32_t l = r.left, t = r.top, rt = r.right - 1, b = r.bottom - 1;
    auto line = [&](const plat::Pen& p, plat::Point a, plat::Point z) {
        dc.setPen(p);
        dc.moveTo(a);
        dc.lineTo(z);
    };
    if (selected) {
        // Raised and open at the bottom.
        line(dark, {l, b + 1}, {l, t});
        line(dark, {l, t}, {rt, t});
        line(dark, {rt, t}, {rt, b + 1});
        line(light, {l + 1, b + 1}, {l + 1, t + 1});
        line(light, {l + 1, t + 1}, {rt - 1, t + 1});
        line(shadow, {rt - 1, t + 1}, {rt - 1, b + 1});
    } else {
        int32_t bottom = side == 1 ? b + 1 : b;
        line(face, {l, bottom}, {l, t});
        line(dark, {l, t}, {rt, t});
        line(dark, {rt, t}, {rt, bottom});
        // The line along the bottom closes the tab; the selected one has none.
        line(dark, {l, b}, {rt + 1, b});
    }
    // The notch at the top of the left edge of every tab but the first
    // that is current or lies before the current one.
    if (l > 2 && (selected || side == 2 || side == 7))
        line(dark, {l, t}, {l, t + 4});
    return 1;
}

KUITabPanel* KUISheet::GetKUITabPanel() const {
    if (window_) {
        plat::WindowId w = GetHandle();
        if (!w)
            return nullptr;
        // The parent window counts before filedIn_. A nested sheet's parent is another sheet, so
        // the cast gives null and filedIn_ decides; callers must expect null.
        if (auto* p = dynamic_cast<KUITabPanel*>(FromWindow(plat::parent(w))))
            return p;
    }
    return filedIn_;
}

int32_t KUISheet::GetMinReSize(plat::Size& size) const {
    // The size is written in both cases; the answer is 0 for a sizeable sheet and 1 for a fixed
    // one.
    size = minReSize_;
    return sheetSizeable_ ? 0 : 1;
}

int32_t KUISheet::_DelayLoad(KUISheet* sheet) {
    try {
        // An existing window also gives 0, so callers ask GetHandle and not this answer. A sheet
        // without its own module uses that of its holder.
        if (sheet && !sheet->GetHandle() && GetHandle())
            return sheet->Create(sheet->tmpl_, sheet->data_, GetHandle(), sheet->module_ ? sheet->module_ : module_);
    } catch (...) {
        kui::DebugLine("EXCEPTION THROWN!\n");
    }
    return 0;
}

int32_t KUISheet::_DelayUnload(KUISheet* sheet) {
    try {
        if (!sheet)
            return 0;
        plat::WindowId w = sheet->GetHandle();
        if (!w)
            return 1;
        plat::show(w, plat::SW_HIDE);
        // The flag is set before the window goes, and Create clears it. The object must outlive
        // its window: it is used just below, and it stays in the list to be selected again.
        sheet->SetDestroyFlag();
        bool done = plat::destroy(w);
        sheet->SetHandle(0);
        return done ? 1 : 0;
    } catch (...) {
        kui::DebugLine("EXCEPTION THROWN!\n");
    }
    return 0;
}

KUISheet* KUISheet::SelectSheet(KUISheet* sheet) {
    KUISheet* before = GetCurrentSheet();
    try {
        // The window is made before the base selection, which can only show a window that exists.
        // A sheet not in the list gets none.
        if (sheet && GetSheetIndex(sheet) >= 0)
            _DelayLoad(sheet);
        before = ASheetManager::SelectSheet(sheet);
        // False when the same sheet was selected or the request failed, so the current sheet's
        // window is not destroyed.
        if (before && before != GetCurrentSheet()) {
            _DelayUnload(before);
            // Only the current nested sheet has a window: this sheet, and the
            // tabbed panel holding it, take the size of the one now shown, so
            // that a taller page is not cut off at the height of the first.
            FollowShownSheet();
        }
    } catch (...) {
        kui::DebugLine("EXCEPTION THROWN!\n");
    }
    return before;
}

KUISheet* KUISheet::SelectSheet(long uid) {
    // An unknown id answers null and leaves the selection and the "none" flag untouched.
    KUISheet* s = FindSheet(uid);
    return s ? SelectSheet(s) : nullptr;
}

KUISheet* KUISheet::SelectSheet(int32_t index) {
    // "None" only hides the current sheet; its window is kept, and selecting the sheet again shows
    // it without making a new one.
    if (index == -1)
        return ASheetManager::SelectSheet(index);
    KUISheet* s = GetSheet(index);
    return s ? SelectSheet(s) : nullptr;
}

}  // namespace iw
