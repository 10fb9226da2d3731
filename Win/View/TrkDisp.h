#pragma once
// The tracking display: while a tool tracks the mouse in a document view,
// what the drag means (position, size, offset, distance and angle, scale)
// is shown as one line of text in the status areas of the main toolbar.
// TrkDisp, the manager on the document window's board, receives the tools'
// reports and keeps the document's unit handler; TrkDispAide formats the
// values with the texts of string list 25101 and writes the position into
// status control 654 and every other line into status control 657.
//
// The aide also keeps the last texts it wrote, so that a window without
// the toolbar's status controls still has them to show and test.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Win/Framework/APAide.h"

namespace iw {

class BlackBoard;
class UnitHandler;

// The class ids of the tracking display and its aide.
inline constexpr int32_t kTrkDispClass = 431;
inline constexpr int32_t kTrkDispAideClass = 432;

// Texts of the tracking display (items of the list) and its controls.
inline constexpr int32_t kTrackDisplayList = 25101;
inline constexpr uint32_t kTrackPositionControl = 654;

// The value kinds a report's values are written as.
enum class TrackValue : int16_t { kX, kY, kDistance, kAngle, kScale, kNumber, kDecimal };

class TrkDispAide : public APAide {
    IW_OBJECT_CLASS(TrkDispAide, kTrkDispAideClass)
public:
    TrkDispAide() = default;
    ~TrkDispAide() override;
    VeltoAide* InitAide(int32_t classId) override;

    // Keeps the unit handler (retained; null is points) and refreshes.
    void SetUnits(UnitHandler* handler);
    UnitHandler* GetUnits() const { return units_; }
    // The hooks the manager calls on a new document, a new selection, and
    // one more display hook: nothing is shown for them.
    virtual void ChangeHook() {}
    virtual void SelectionHook(bool allLocked, bool someKeyline) { (void)allLocked, (void)someKeyline; }
    virtual void DisplayHook() {}

    // The displays. Texts go to the status line (control 657) except the
    // position, which goes to control 654.
    virtual void ShowPosition(Fixed x, Fixed y);
    virtual void ShowMove(Fixed dx, Fixed dy, Fixed length, Fixed angle);
    virtual void ShowSize(Fixed width, Fixed height);
    virtual void ShowPointAngle(Fixed x, Fixed y, Fixed angle);
    virtual void ShowPointAngles(Fixed x, Fixed y, Fixed angle1, Fixed angle2);
    virtual void ShowPointScale(Fixed x, Fixed y, Fixed scale, Fixed distance, int32_t number);
    virtual void ShowName(std::string_view name);
    virtual void ShowDistance(Fixed distance);
    virtual void ShowOtherDistance(Fixed distance);
    // A point with a pen width (item 11: x, y, width).
    virtual void ShowPointWidth(Fixed x, Fixed y, Fixed width);
    virtual void Clear();

    // One value as the display writes it (the locale's decimal separator).
    std::string FormatValue(TrackValue kind, Fixed value) const;
    // The last texts written: the position (control 654) and the line of
    // the status line (control 657).
    const std::string& GetPositionText() const { return position_; }
    const std::string& GetStatusText() const { return status_; }

private:
    void ShowLine(int32_t item, std::initializer_list<std::string_view> args);
    void WritePosition(const std::string& text);
    UnitHandler* units_ = nullptr;  // retained
    std::string position_;
    std::string status_;
};

class TrkDisp : public VeltoPanel {
    IW_OBJECT_CLASS(TrkDisp, kTrkDispClass)
public:
    TrkDisp() = default;
    ~TrkDisp() override;

    int32_t GetAideClassId() override { return kTrkDispAideClass; }
    Object* CreateAide() override;
    // Follows "ChangedFlags" (delivered at once), "ViewClosing" and
    // "DocClosing" of the window's board.
    void AttachWindow(VeltoManager* windowManager) override;
    void Notify(Object* key, Object* value) override;
    // "TrackUpdateInfo": the tracking tool refreshes the display.
    void OnSelector20(Object* key, Object* value) override;

    // The reports of the tools.
    void ShowPoint(Fixed x, Fixed y);
    void ShowDragVector(Fixed x, Fixed y, Fixed referenceX, Fixed referenceY);
    // A point with a width and a height: the position and the size.
    void ShowRect(Fixed x, Fixed y, Fixed width, Fixed height);
    void ShowPointAngle(Fixed x, Fixed y, Fixed angle);
    void ShowPointAngles(Fixed x, Fixed y, Fixed angle1, Fixed angle2);
    void ShowPointScale(Fixed x, Fixed y, Fixed scale, Fixed distance, int32_t number);
    void ShowName(std::string_view name);
    void ShowDistance(Fixed distance);
    void ShowOtherDistance(Fixed distance);
    // The pencil's point with its current width.
    void ShowPointWidth(Fixed x, Fixed y, Fixed width);
    void Clear();

    // The panel's tracking hooks, as the reports above.
    void ShowTrackPoint(Fixed x, Fixed y) override { ShowPoint(x, y); }
    void ShowTrackMove(FixedPoint from, FixedPoint to) override { ShowDragVector(to.x, to.y, from.x, from.y); }
    void ShowTrackTriple(Fixed x, Fixed y, Fixed angle) override { ShowPointAngle(x, y, angle); }
    void ShowTrackQuad(Fixed x, Fixed y, Fixed a1, Fixed a2) override { ShowPointAngles(x, y, a1, a2); }
    void ShowTrackPair(Fixed x, Fixed y, Fixed w, Fixed h) override { ShowRect(x, y, w, h); }
    void ClearTrack() override { Clear(); }

    UnitHandler* GetUnits() const { return units_; }
    TrkDispAide* GetTrackAide();

private:
    void Forget();
    UnitHandler* units_ = nullptr;  // retained
    bool announced_ = false;
};

// A tracking display on the board (class id 431); -108 when memory runs
// out; an error of the initialisation ends the object and passes on.
TrkDisp* NewTrkDisp(BlackBoard* board);

}  // namespace iw
