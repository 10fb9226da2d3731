/*
 * Draws a list of separation plates as a child window and turns mouse clicks on it into changes of
 * a plate's spot record. InitOn puts the list window over a placeholder control and ties it to the
 * object through a window property; ListProc finds the object there and hands painting to DrawRow
 * and left clicks to Click. Click edits a local copy of the record, asking through a small modal
 * dialog where a value is needed, then writes the copy back and invalidates that row. There are no
 * rows until SetPlates has supplied a list.
 */
#include "Win/Panels/PrintOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace printoptions_detail {

constexpr const char* kListClass = "IwPlateList";
constexpr const char* kOwnerProp = "PrintOptions";
constexpr uint32_t kListItem = 120, kPrintColumnItem = 129, kOverprintColumnItem = 130, kAngleColumnItem = 131;

// Kept in the Runtime rather than in a PrintOptions, so one setting serves every list made under
// that runtime. A null pointer means the built-in dialog: Click falls back to AskAngle or
// AskOverprint.
struct AskerState : RuntimeState {
    PrintOptions::AngleAsker angle = nullptr;
    PrintOptions::OverprintAsker overprint = nullptr;
};

AskerState& Askers() {
    return Runtime::Get().State<AskerState>();
}

// Returns 0 when the module is absent or the image is empty. DrawRow and the destructor both test
// for 0, so a missing icon leaves its column blank instead of failing.
plat::IconId ScriptIcon(int32_t id) {
    const plat::Module* module = GetScriptModule();
    if (!module)
        return 0;
    const plat::Bitmap image = module->icon(plat::ResId(static_cast<uint32_t>(id)), 16);
    return image.empty() ? 0 : plat::createIcon(image);
}

// A number typed in a field, with either decimal point; false when the
// text holds none.
bool ParseNumber(std::string text, double* out) {
    // Both steps are needed before from_chars, which knows the point alone: the first undoes the
    // locale's separator, the second takes a comma typed under another locale. "22,5" is read as
    // 22.5.
    ToCDecimalPoint(text);
    std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.c_str();
    // from_chars does not skip leading blanks itself. The loop stops at the terminating null, so a
    // text of blanks only ends with nothing parsed and gives false.
    while (*begin == ' ')
        ++begin;
    const char* end = text.c_str() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, *out);
    // Text after the number is accepted, so "45 deg" gives 45. On failure from_chars leaves the
    // output as it was, which AskOverprint relies on for its default.
    return ec == std::errc() && ptr != begin;
}

struct AngleRequest {
    std::string name;
    double angle = 0;
};

// The dialog procedure is a lambda without captures, so the request reaches it as the dialog's
// parameter and is kept in a window property for later messages. The request lives on this stack
// frame, which is sound because the dialog is modal. The caller's angle changes on OK only.
bool AskAngle(plat::WindowId owner, const std::string& name, double* angle) {
    AngleRequest request{name, *angle};
    const intptr_t answer = RunResourceDialog(
        kPlateAngleDialog, owner, reinterpret_cast<intptr_t>(&request), [](plat::Event& e) -> intptr_t {
            auto* req = reinterpret_cast<AngleRequest*>(plat::prop(e.window, "PlateAngle"));
            if (e.kind == plat::Ev::InitDialog) {
                req = reinterpret_cast<AngleRequest*>(e.lparam);
                plat::setProp(e.window, "PlateAngle", e.lparam);
                plat::setDlgItemText(e.window, 100, req->name);
                std::string text = PlateAngleText(req->angle);
                ToLocaleDecimalPoint(text);
                plat::setDlgItemText(e.window, 101, text);
                // Selects the whole text, so that typing replaces the old angle.
                plat::sendDlgItem(e.window, 101, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
                CenterWindowOnFrame(e.window);
                return 1;
            }
            if (e.kind == plat::Ev::Command && req) {
                const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
                if (id == plat::IDOK) {
                    double typed = 0;
                    // Text without a number beeps and leaves the dialog open; the request keeps
                    // its old angle until a number is read.
                    if (!ParseNumber(plat::dlgItemText(e.window, 101), &typed)) {
                        plat::beep();
                        return 1;
                    }
                    // Stored as typed, even when negative or above 360; Click does the reduction.
                    req->angle = typed;
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                if (id == plat::IDCANCEL) {
                    EndModalDialog(e.window, plat::IDCANCEL);
                    return 1;
                }
            }
            if (e.kind == plat::Ev::Destroy)
                plat::removeProp(e.window, "PlateAngle");
            return 0;
        });
    if (answer != plat::IDOK)
        return false;
    *angle = request.angle;
    return true;
}

// Works on a copy of the flags word, handed over through a window property as in AskAngle, and
// writes it back on OK only. Bits other than the two overprint bits and the threshold byte pass
// through unchanged.
bool AskOverprint(plat::WindowId owner, uint16_t* flags) {
    uint16_t value = *flags;
    const intptr_t answer = RunResourceDialog(
        kPlateOverprintDialog, owner, reinterpret_cast<intptr_t>(&value), [](plat::Event& e) -> intptr_t {
            auto* v = reinterpret_cast<uint16_t*>(plat::prop(e.window, "PlateOverprint"));
            if (e.kind == plat::Ev::InitDialog) {
                v = reinterpret_cast<uint16_t*>(e.lparam);
                plat::setProp(e.window, "PlateOverprint", e.lparam);
                // The threshold bit is tested first, so a word with both overprint bits set shows
                // as 104. DrawRow tests in the same order, which keeps the dialog and the list in
                // agreement.
                const uint32_t choice = (*v & plateflag::kOverprintAbove) ? 104
                                        : (*v & plateflag::kOverprint)    ? 103
                                                                          : 102;
                for (uint32_t id : {102u, 103u, 104u})
                    CheckDlgItem(e.window, id, id == choice);
                SetDlgItemLong(e.window, 101, PlateThreshold(*v));
                CenterWindowOnFrame(e.window);
                return 1;
            }
            if (e.kind == plat::Ev::Command && v) {
                const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
                if (id == plat::IDOK) {
                    // Preset with the current threshold, so a field without a number keeps the old
                    // value instead of stopping OK.
                    double typed = PlateThreshold(*v);
                    ParseNumber(plat::dlgItemText(e.window, 101), &typed);
                    // Both bits are cleared before one is set, so the stored word never carries
                    // the two overprint choices together. With 102 checked neither is set.
                    uint16_t flags = static_cast<uint16_t>(*v & ~(plateflag::kOverprint | plateflag::kOverprintAbove));
                    if (IsDlgItemChecked(e.window, 104))
                        flags |= plateflag::kOverprintAbove;
                    else if (IsDlgItemChecked(e.window, 103))
                        flags |= plateflag::kOverprint;
                    *v = WithPlateThreshold(flags, static_cast<int32_t>(std::lround(typed)));
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                }
                if (id == plat::IDCANCEL) {
                    EndModalDialog(e.window, plat::IDCANCEL);
                    return 1;
                }
            }
            if (e.kind == plat::Ev::Destroy)
                plat::removeProp(e.window, "PlateOverprint");
            return 0;
        });
    if (answer != plat::IDOK)
        return false;
    *flags = value;
    return true;
}

// The owner is null between the window's creation and the setting of the property, and again once
// the destructor has removed it. Painting then gives an empty framed box, and clicks go to the
// default procedure.
intptr_t ListProc(plat::Event& e) {
    auto* owner = reinterpret_cast<PrintOptions*>(plat::prop(e.window, kOwnerProp));
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect painted;
        bool erase = false;
        if (auto dc = plat::DC::paint(e.window, painted, erase)) {
            dc->fillRect(plat::clientRect(e.window), plat::sysColorBrush(plat::COLOR_WINDOW));
            for (int32_t row = 0; owner && row < owner->RowCount(); ++row)
                owner->DrawRow(*dc, row);
            // Drawn after the rows, because DrawRow fills the full width of its row and would
            // cover the frame's sides.
            dc->frameRect(plat::clientRect(e.window), plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOWFRAME)));
        }
        return 0;
    }
    case plat::Ev::ButtonDown:
        if (owner && e.code == plat::VK_LBUTTON) {
            const plat::Point p = plat::pointOf(e.lparam);
            // Rows are 16 pixels high and start at the top without scrolling: y 35 falls in row 2.
            // Clicks below the last row are swallowed.
            const int32_t row = p.y / kPlateRowHeight;
            if (row >= 0 && row < owner->RowCount())
                owner->Click(row, 1, p.x);
            return 0;
        }
        break;
    default: break;
    }
    return plat::defaultProc(e);
}

// Registering again after the first time changes nothing.
void RegisterListClass() {
    plat::WindowClass cls;
    cls.name = kListClass;
    cls.proc = &ListProc;
    cls.cursor = plat::loadCursor(plat::IDC_ARROW);
    plat::registerClass(cls);
}

}  // namespace printoptions_detail

using namespace printoptions_detail;

double ReducePlateAngle(double degrees) {
    // Infinity and NaN can come from a typed text, since from_chars accepts both words; they count
    // as 0.
    if (!std::isfinite(degrees))
        return 0;
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360, which lies
    // outside the half-open range, so it becomes 0.
    return a >= 360.0 ? 0 : a;
}

std::string PlateAngleText(double degrees) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", degrees);
    std::string text = buffer;
    // snprintf writes the locale's decimal separator, so it is turned into a point before the
    // search below. Callers that show the text convert it back with ToLocaleDecimalPoint.
    ToCDecimalPoint(text);
    // Zeros are stripped only behind a point: "45.0000" becomes "45" and "22.5000" becomes "22.5",
    // while the zeros of a whole number stay.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

int32_t PlateThreshold(uint16_t flags) {
    // The high byte can hold up to 255, so a larger value is read as 100. The word 0x3205 gives
    // 0x32, that is 50.
    return std::min<int32_t>(flags >> 8, 100);
}

uint16_t WithPlateThreshold(uint16_t flags, int32_t threshold) {
    // Limiting first keeps the shifted value inside the high byte. Flags 0x0005 with threshold 50
    // give 0x3205; the old high byte is masked away.
    const int32_t t = std::clamp(threshold, 0, 100);
    return static_cast<uint16_t>((flags & 0xFF) | (t << 8));
}

void PrintOptions::SetAskersForTesting(AngleAsker angle, OverprintAsker overprint) {
    Askers().angle = angle;
    Askers().overprint = overprint;
}

PrintOptions::~PrintOptions() {
    // The list is a child of the dialog and may already have been destroyed with it, hence the
    // isWindow test. The property goes first, so that messages sent during destruction no longer
    // find this object.
    if (list_ && plat::isWindow(list_)) {
        plat::removeProp(list_, kOwnerProp);
        plat::destroy(list_);
    }
    for (plat::IconId icon : icons_)
        if (icon)
            plat::destroyIcon(icon);
}

PrintOptions* PrintOptions::Create(plat::WindowId dialog) {
    return NewObjectInitWith<PrintOptions>([&](PrintOptions& p) { p.InitOn(dialog); });
}

void PrintOptions::InitOn(plat::WindowId dialog) {
    if (!dialog || !plat::isWindow(dialog))
        throw ExceptionRec(0);
    dialog_ = dialog;
    const plat::WindowId place = plat::dlgItem(dialog, kListItem);
    if (!place)
        return;
    // The order fixes what the indices mean in DrawRow: 0 is on, 1 is off, 2 is the threshold
    // icon.
    const int32_t ids[4] = {kPlateIconOn, kPlateIconOff, kPlateIconThreshold, kPlateIconFourth};
    for (int i = 0; i < 4; ++i)
        icons_[i] = ScriptIcon(ids[i]);
    // Child rectangles in the dialog's client coordinates.
    const auto inDialog = [&](plat::WindowId w) {
        const plat::Rect r = plat::windowRect(w);
        const plat::Point a = plat::fromScreen(dialog, plat::Point{r.left, r.top});
        const plat::Point b = plat::fromScreen(dialog, plat::Point{r.right, r.bottom});
        return plat::Rect{a.x, a.y, b.x, b.y};
    };
    const plat::Rect area = inDialog(place);
    // A column starts where its heading label starts, measured from the placeholder's left edge: a
    // label at 12 over a list at 10 gives 2. A missing label takes the fallback.
    const auto column = [&](uint32_t id, int32_t fallback) {
        const plat::WindowId label = plat::dlgItem(dialog, id);
        return label ? inDialog(label).left - area.left : fallback;
    };
    printColumn_ = std::max(column(kPrintColumnItem, 2), 0);
    overprintColumn_ = std::max(column(kOverprintColumnItem, 26), 0);
    angleColumn_ = std::max(column(kAngleColumnItem, 50), 0);
    RegisterListClass();
    plat::CreateSpec spec;
    spec.cls = kListClass;
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_BORDER;
    spec.parent = dialog;
    spec.rect = area;
    // The placeholder stays in the dialog, merely hidden, so the list needs an id of its own.
    spec.id = kListItem + 1000;
    list_ = plat::create(spec);
    if (list_)
        plat::setProp(list_, kOwnerProp, reinterpret_cast<intptr_t>(this));
    plat::show(place, plat::SW_HIDE);
}

void PrintOptions::SetPlates(MList* plates, bool redraw) {
    plates_ = plates;
    if (redraw && list_)
        plat::invalidate(list_, static_cast<const plat::Rect*>(nullptr), true);
}

MList* PrintOptions::GetPlates() const {
    return plates_.get();
}

int32_t PrintOptions::RowCount() const {
    return plates_ ? plates_->Count() : 0;
}

// Null covers a missing list, a row out of range and an entry that is not a Color6, so callers
// need just one test.
Color6* PrintOptions::PlateAt(int32_t row) const {
    if (!plates_ || row < 0 || row >= plates_->Count())
        return nullptr;
    return ObjectCast<Color6>(plates_->At(row));
}

void PrintOptions::DrawRow(plat::DC& dc, int32_t row) {
    Color6* plate = PlateAt(row);
    if (!list_ || !plate)
        return;
    const plat::Rect client = plat::clientRect(list_);
    const plat::Rect r{client.left, row * kPlateRowHeight, client.right, (row + 1) * kPlateRowHeight};
    dc.fillRect(r, plat::sysColorBrush(plat::COLOR_WINDOW));
    SpotRecord record;
    // A colour without a spot record is drawn with flags 0: the off icon in both columns and no
    // angle, yet still with its swatch and name.
    const bool spot = plate->IsSpot(&record);
    const uint16_t flags = spot ? record.flags : 0;
    const auto icon = [&](int32_t x, plat::IconId id) {
        if (id)
            plat::drawIcon(dc, plat::Point{x, r.top}, id, plat::Size{16, 16});
    };
    icon(printColumn_, (flags & plateflag::kPrints) ? icons_[0] : icons_[1]);
    icon(overprintColumn_, (flags & plateflag::kOverprintAbove) ? icons_[2]
                           : (flags & plateflag::kOverprint)    ? icons_[0]
                                                                : icons_[1]);
    dc.setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
    // An unset angle leaves the column blank, which tells it apart from a real angle of 0.
    if (spot && record.angle != kScreenAngleUnset) {
        std::string text = PlateAngleText(FixedToDouble(record.angle));
        ToLocaleDecimalPoint(text);
        dc.textOut(plat::Point{angleColumn_, r.top + 1}, text);
    }
    uint16_t rgb[3] = {0, 0, 0};
    plate->GetDisplayRGB(rgb);
    // Starts one pixel past the 50-pixel angle column that Click tests, so a click on the swatch
    // or the name changes nothing.
    const plat::Rect swatch{angleColumn_ + 51, r.top + 1, angleColumn_ + 71, r.bottom - 1};
    // The colour comes as 16-bit channels; the shift keeps the high byte, so 0xFFFF becomes 255.
    dc.fillRect(swatch, plat::Brush::solid(plat::rgb(static_cast<uint8_t>(rgb[0] >> 8),
                                                     static_cast<uint8_t>(rgb[1] >> 8),
                                                     static_cast<uint8_t>(rgb[2] >> 8))));
    dc.frameRect(swatch, plat::Brush::solid(plat::rgb(0, 0, 0)));
    dc.textOut(plat::Point{angleColumn_ + 74, r.top + 1}, plate->GetNameText());
}

bool PrintOptions::Click(int32_t row, int32_t kind, int32_t x) {
    Color6* plate = PlateAt(row);
    SpotRecord record;
    if (kind != 1 || !plate || !plate->IsSpot(&record))
        return true;
    bool changed = false;
    // Hit zones are half-open and 10 pixels wide: with the column at 2, x from 2 to 11 counts.
    if (x >= printColumn_ && x < printColumn_ + 10) {
        record.flags ^= plateflag::kPrints;
        changed = true;
    } else if (x >= overprintColumn_ && x < overprintColumn_ + 10) {
        const OverprintAsker ask = Askers().overprint ? Askers().overprint : &AskOverprint;
        changed = ask(dialog_, &record.flags);
    } else if (x >= angleColumn_ && x < angleColumn_ + 50) {
        double angle = record.angle == kScreenAngleUnset ? 0 : FixedToDouble(record.angle);
        const AngleAsker ask = Askers().angle ? Askers().angle : &AskAngle;
        if (ask(dialog_, plate->GetNameText(), &angle)) {
            // Reduced before the conversion to fixed point, so that a large typed angle cannot
            // overflow the 16.16 range.
            record.angle = DoubleToFixed(ReducePlateAngle(angle));
            changed = true;
        }
    }
    if (changed) {
        // The record above is a copy filled by IsSpot, so nothing changes in the plate until this
        // call. It must precede the invalidation, or the row could be painted from the old values.
        plate->AccessScreen(&record, false);
        if (list_) {
            const plat::Rect client = plat::clientRect(list_);
            const plat::Rect r{client.left, row * kPlateRowHeight, client.right, (row + 1) * kPlateRowHeight};
            plat::invalidate(list_, &r, true);
        }
    }
    return true;
}

}  // namespace iw
