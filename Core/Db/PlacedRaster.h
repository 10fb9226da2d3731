#pragma once
// Drawing one placed raster image into the current drawing port through the
// placed-image drawing engine (Core/Render/ImageDraw.h): the geometry from
// the port's matrix, the element's placement and the image's resolution;
// the element's grey map and screen written into the full-resolution
// image's file; the colour profile of "ImageSources"; the engine's options
// for screen or print drawing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Core/ImageLib/RasterFile.h"
#include "Core/Math/FixedMatrix.h"

namespace plat::icc {
struct ProfileData;
}  // namespace plat::icc

namespace iw {

class MStream;
class Object;

// The farthest a drawn image's device corner may lie from the origin.
inline constexpr double kPlacedRasterMaxDevice = 30000;

// The drawing mode of print drawing (a printer that is not driven as
// PostScript).
inline constexpr int16_t kPlacedRasterPrintMode = 5;

// The settings of the print job whose page print drawing draws on a
// printer without PostScript: whether it separates, the plate of this pass
// ("Process Cyan" ... "Process Black" or a spot colour's name; empty for a
// composite pass), the job's resolution in dots per inch (0: the port's)
// and whether colour images keep their colour (false for a job printed in
// grey). The print side reads them from its job (the reader installed at
// start-up); print drawing of a page runs inside a PlacedRasterPrintJob
// naming the job.
struct PlacedRasterPrintSettings {
    bool separating = false;
    std::string plate;
    int32_t resolution = 0;
    bool keepColour = true;
};
using PlacedRasterPrintSettingsReader = bool (*)(Object* job, PlacedRasterPrintSettings* out);
void SetPlacedRasterPrintSettingsHook(PlacedRasterPrintSettingsReader reader);
// The job whose pages are drawn while the scope lasts (the one outside it
// comes back at its end).
class PlacedRasterPrintJob {
public:
    explicit PlacedRasterPrintJob(Object* job);
    ~PlacedRasterPrintJob();
    PlacedRasterPrintJob(const PlacedRasterPrintJob&) = delete;
    PlacedRasterPrintJob& operator=(const PlacedRasterPrintJob&) = delete;

private:
    Object* previous_;
};
// The settings print drawing takes now: the reader's answer for the job in
// force, else the defaults (false).
bool CurrentPlacedRasterPrintSettings(PlacedRasterPrintSettings* out);

// Draws the image of the display source (required) with, when given, the
// full-resolution source (the engine draws it instead when the display
// source would be enlarged), the element's grey map ("LightControl", a Data
// of big-endian 16-bit values 0..200), its Halftone, the display source's
// file type, the image summary (read from the display source when null),
// the placement matrix (none: the identity), the image colour of grey and
// one-bit images (three 16-bit components, or null), the transparent flag
// (grey and one-bit images only), the drawing mode (5 print drawing), the
// colour-profile reference ("ImageSources", a FileDescriptor; "-" the
// image's embedded profile) and whether lens effects apply to the
// background.
//
// True when drawn. Failures raise ExceptionRec with the library's or the
// engine's code; a drawing with nothing to show (a device rectangle that is
// empty or reaches beyond kPlacedRasterMaxDevice, an empty clip or
// destination) raises code 0. The port state is restored and the streams
// opened here closed in every case.
// The screen drawing of one image kept for the next paint: an opaque image
// drawn upright on a 32-bit screen is drawn by the engine once at a size and
// copied from then on while nothing the drawing depends on changes (the
// device size, crop, colours, drawing mode, colour management and the pixel
// filters' answers). Its owner forgets it when the image's source changes.
// Copies of the holder share the kept drawing until one of them forgets.
class PlacedScreenCopy {
public:
    void Forget() { state_.reset(); }
    bool Holds() const { return state_ != nullptr; }
    struct State;
    std::shared_ptr<State> state_;
};

// Off, every drawing is the engine's (the tests' oracle for the copies).
void UsePlacedScreenCopiesForTesting(bool use);

// With a screen copy (the caller's, kept with its image), screen drawing
// copies the kept drawing where it can (see PlacedScreenCopy); the pixels
// are those the engine draws.
bool DrawPlacedRaster(MStream* display, MStream* full, Object* greyMap, Object* halftone, uint32_t fileType,
                      const RasterImageInfo* info, const FixedMatrix* placement, const uint16_t* colour,
                      bool transparent, int16_t mode, Object* profile, bool lensBackground,
                      PlacedScreenCopy* screenCopy = nullptr);

// The grey map the drawing stores for an image (attribute 123): from the
// grey map object (2 entries for one-bit images, 16 otherwise, byte-swapped
// from big-endian), else the linear map i x 200 / (n - 1). Answers n.
uint32_t PlacedGreyMap(Object* greyMap, uint16_t bits, uint16_t out[16]);

// The screen the drawing stores for a grey or one-bit image: frequency
// (attribute 118; 0 when unset), angle (119; 360 minus the angle, 32767
// when unset), spot kind (120: 2 "Line", 1 otherwise) and screen mode (108:
// 1 one-bit or transparent images, 3 the default screen, 2 any other).
struct PlacedScreen {
    float frequency = 0;
    float angle = 32767;
    uint16_t spotKind = 1;
    uint16_t mode = 3;
};
PlacedScreen PlacedScreenOf(Object* halftone, uint16_t bits, bool transparent);

// What the last DrawPlacedRaster handed to the engine, for the tests.
struct PlacedRasterReport {
    bool drawn = false;
    int32_t outputKind = 0;
    bool matrixGiven = false;
    int32_t destination[4] = {};  // left, top, right, bottom
    int32_t clip[4] = {};
    bool embeddedProfile = false;  // the image's own profile was the source profile
    bool profileConverts = false;  // the pixels converted from that profile to the monitor's
    int32_t deviceResolution = 0;  // option 7
    bool separating = false;       // option 21
    std::string plate;             // option 58 (print drawing with a job's settings)
    bool keepColour = true;        // option 55
    uint16_t postScriptResult = 0; // the engine's answer when it wrote PostScript
};
const PlacedRasterReport& LastPlacedRasterReport();

// Print drawing into a PostScript job: while a scope is open, print
// drawing (mode 5) does not rasterise the image but hands it to the
// engine's PostScript image output (output kind 5, or 6 for a job that
// prints in grey), which writes it through write. The port's user space is
// then the job's (points, y upwards); the job clips, so the port's clip is
// not asked.
struct PlacedRasterPostScript {
    std::function<int32_t(std::string_view bytes)> write;
    bool colour = true;            // colour images stay in colour
    bool rawData = false;          // binary data
    std::string opiFileName;       // OPI comments with this name, or none
    bool omitData = false;         // with OPI comments: the data left out
    bool separating = false;
    std::string plate;             // separating: "Process Cyan" ... or a spot ink's name
    uint16_t resolution = 300;     // the job's resolution in dots per inch
};
class PlacedRasterPostScriptScope {
public:
    explicit PlacedRasterPostScriptScope(PlacedRasterPostScript output);
    ~PlacedRasterPostScriptScope();
    PlacedRasterPostScriptScope(const PlacedRasterPostScriptScope&) = delete;
    PlacedRasterPostScriptScope& operator=(const PlacedRasterPostScriptScope&) = delete;

private:
    PlacedRasterPostScript output_;
    const PlacedRasterPostScript* previous_;
};

// The engine's memory settings from the preferences; the program installs
// it at start-up.
void InstallImageMemorySettings();

// The profile an RGB image's colours come from, found as its drawing finds
// it: the profile list's entry named by the element's "ImageSources" (or
// the preference "ImageProfile"), or with the name "-" the profile
// embedded in the image read through source (opened for reading and
// closed again). Null when there is none or it cannot be opened; the
// caller closes it (CmCloseProfile). embedded tells which was found.
plat::icc::ProfileData* OpenPlacedImageProfile(Object* reference, MStream* source, bool* embedded);

}  // namespace iw
