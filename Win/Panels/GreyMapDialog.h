#pragma once
// The image grey-map dialog (template 20532): a bar graph with one bar per
// grey level of a placed one-bit or grey image, lightness and contrast
// steppers, four preset curves, mode buttons, Apply and Reset. The image
// inspector's Edit Image button runs it for the selected image. Apply and
// OK set the element's "LightControl" through one undoable command each;
// Cancel after an Apply puts the opening map back as a further command.
//
// The graph (control 109) and the four stepper buttons (110 to 113) are
// windows of their own classes, registered on the first run; the stepper
// buttons repeat their step every 50 ms while pressed.

#include <cstdint>
#include <memory>

#include "platform/base.h"

namespace plat {
struct Event;
}

namespace iw {

class DocMan;
class Element;
class GreyMapEdit;

inline constexpr int32_t kGreyMapDialog = 20532;
inline constexpr const char* kGreyMapGraphClass = "IWGreyMapGraph";
inline constexpr const char* kGreyMapStepClass = "IWGreyMapStep";

namespace greymap_ids {
inline constexpr uint32_t kGraph = 109, kLighter = 110, kDarker = 111, kMoreContrast = 112, kLessContrast = 113;
inline constexpr uint32_t kLightnessSpin = 128, kContrastSpin = 131;
inline constexpr uint32_t kPosterise = 107, kSolarise = 108, kNormal = 123, kNegative = 125;
inline constexpr uint32_t kApply = 132, kReset = 133;
inline constexpr uint32_t kRepeatTimer = 1, kRepeatMs = 50;
}  // namespace greymap_ids

// Whether the image's inspector offers the dialog: a placed image of one
// channel (one bit, or grey of 8 bits and more).
bool CanEditGreyMap(Element* image);

// Runs the dialog over parent for one image of the document. Answers the
// dialog's result (1 OK, 2 Cancel), 0 when the image has no grey map to
// edit or the template is missing (nothing changed).
intptr_t RunImageGreyMapDialog(DocMan* document, Element* image, plat::WindowId parent);

// Binds the dialog procedure and the graph to a record, a document and an
// image while it lives (the modal run makes one; a test that creates the
// dialog from the template makes its own).
class GreyMapDialogScope {
public:
    GreyMapDialogScope(GreyMapEdit* edit, DocMan* document, Element* image);
    ~GreyMapDialogScope();
    GreyMapDialogScope(const GreyMapDialogScope&) = delete;
    GreyMapDialogScope& operator=(const GreyMapDialogScope&) = delete;

    struct Run;

private:
    std::unique_ptr<Run> run_;
    Run* previous_;
};

// For tests that drive the dialog: the record of the dialog that runs, the
// dialog procedure, and the classes' registration.
GreyMapEdit* CurrentGreyMapEdit();
intptr_t GreyMapDialogProc(plat::Event& e);
void RegisterGreyMapClasses();

}  // namespace iw
