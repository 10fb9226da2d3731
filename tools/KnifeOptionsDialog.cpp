// The knife's options dialog (template 20266, position "KnifeDlg"): the
// cut's width as a measured pair of 0 to 72 points, tight fit, closed cut
// paths and a freehand or straight cut; OK writes the "Knife..."
// preferences the knife reads at each press.
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/KnifeTool.h"

namespace iw {

namespace knifeoptions_detail {

// Opening and OptionDialogRest share this key, so both calls must keep passing the same string.
constexpr std::string_view kPosition = "KnifeDlg";
// Bounds the width wherever it is read, edited or scrolled. The scroll bar set up in InitDialog
// repeats the 72 as a plain number, so the two must change together.
constexpr Fixed kMaxWidth = 72 * kFixedOne;

// InitDialog fills the controls from the preferences and only OK stores them, so leaving by any
// other way keeps the old values. Commands not handled here go on to OptionDialogRest.
intptr_t KnifeDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kPosition);
            CheckDlgItem(e.window, kKnifeFitItem, ReadPrefYes("KnifeFit", true));
            // The fallbacks in this block equal those of ReadKnifeOptions, so dialog and tool
            // agree when nothing is stored.
            plat::checkRadioButton(e.window, kKnifeFreehandItem, kKnifeStraightItem,
                                   ReadPrefYes("KnifeIsIW", true) ? kKnifeFreehandItem : kKnifeStraightItem);
            CheckDlgItem(e.window, kKnifeClosedItem, ReadPrefYes("KnifeIsClosed", false));
            SetScrollBar(e.window, kKnifeWidthItem + 1, 0, 72, 0);
            ShowMeasuredPair(e.window, kKnifeWidthItem, ReadPrefFixed("KnifeWidth", 0), 2);
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                WritePrefYes("KnifeFit", IsDlgItemChecked(e.window, kKnifeFitItem));
                // Reading the freehand button alone is enough, since the two radio buttons exclude
                // each other.
                WritePrefYes("KnifeIsIW", IsDlgItemChecked(e.window, kKnifeFreehandItem));
                WritePrefYes("KnifeIsClosed", IsDlgItemChecked(e.window, kKnifeClosedItem));
                WritePrefFixed("KnifeWidth", ReadMeasuredField(e.window, kKnifeWidthItem, 0, kMaxWidth));
                CommitOptionDialog(e.window);
                return 1;
            }
            if (e.code == kKnifeWidthItem) {
                MeasuredFieldChanged(e.window, kKnifeWidthItem, 0, kMaxWidth);
                return 1;
            }
            return OptionDialogRest(e, kPosition);
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            // The scroll bar is the item right after the field, 102 for field 101; scrolling from
            // another control returns 0.
            if (IsScrollOf(e, kKnifeWidthItem + 1)) {
                ScrollMeasuredPair(e.window, kKnifeWidthItem + 1, e.code, int16_t(plat::hiWord(e.wparam)), 0,
                                   kMaxWidth);
                return 1;
            }
            return 0;
        default:
            return OptionDialogRest(e, kPosition);
    }
}

}  // namespace knifeoptions_detail

intptr_t RunKnifeOptions() {
    return RunOptionDialog(kKnifeOptionsDialog, 0, knifeoptions_detail::KnifeDlg);
}

}  // namespace iw
