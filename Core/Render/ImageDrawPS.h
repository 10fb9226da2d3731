#pragma once
// What the placed-image drawing engine hands to its PostScript image output
// when it prints to a PostScript output kind (2, 5 or 6): the drawn image,
// its rectangles and matrix, the options the output reads and the output
// procedure. The output itself (EmitImagePS) lives with the emitter code
// above this folder and is installed at start-up; without it the engine
// answers 0x5101 for those kinds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iw {

struct ImagePSRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The inputs of one image, as the drawing context holds them.
struct ImagePSContext {
    // The drawn image.
    uint32_t width = 0, height = 0;
    uint16_t bits = 8, samples = 1;
    uint16_t photometric = 1;        // 0 white is zero, 1 black is zero, 2 RGB, 3 palette, 5 CMYK
    bool alpha = false;              // a sample beyond the colour samples
    std::vector<uint16_t> colourMap; // palette images: 3 x 2^bits values, red plane first
    double resolutionX = 0, resolutionY = 0;  // pixels per inch, 0 when not given
    std::string imageId;
    std::vector<std::pair<uint16_t, std::string>> asciiTags;
    // Reads row y of the image (packed as stored) into out; non-zero stops.
    std::function<uint16_t(uint32_t y, std::vector<uint8_t>& out)> readRow;

    ImagePSRect crop, destination, clip;   // pixels of the image; device space
    bool hasRotation = false;
    double rotation[6] = {1, 0, 0, 1, 0, 0};   // option 45: image pixels to device
    bool hasTransform = false;
    double transform[6] = {1, 0, 0, 1, 0, 0};  // option 74

    int32_t outputKind = 6;
    bool rawData = false;            // 27: binary data
    std::string opiFileName;         // 28
    double position[8] = {};         // 30: the four corners
    bool separating = false;         // 21
    bool colourSwitch = true;        // 31: colour images written in colour
    bool omitData = false;           // 32
    bool downsample = false;         // 41
    double downsampleFactor = 2.0;   // 42
    std::string prolog;              // 38
    uint16_t outputResolutionX = 300, outputResolutionY = 300;  // 24, 25
    double deviceValue = 72;         // 62
    int16_t inkMode = 0;             // 57: 0 process black, 1 spot, 2 process CMYK, 3 none, 4 tint only
    uint16_t ink[4] = {0, 0, 0, 65535};  // 60
    std::string inkName = "Black";   // 59
    int16_t processPlate = -1;       // 58: the process plate's index 0..3, -1 unknown
    bool knockedOut = false;         // separating, plate value 0: the plate writes the ink later
    uint16_t tint = 65535;           // 52
    bool overprint = false;          // 61
    std::vector<uint8_t> greyTable;  // the context's 256-entry grey table, or empty
    // Screen of the alternative image: 32767 none, 0 none, 1 none; its mode.
    int16_t screenAngle = 32767;
    uint16_t screenFrequency = 0;
    int16_t spotKind = 1;
    int16_t screenMode = 0;
    // Spot-function texts (string resources 20937 and 20938 of the
    // language module).
    std::string spotFunction1, spotFunction2;

    std::function<int32_t(std::string_view bytes)> output;
};

using ImgDrawPostScriptOutput = uint16_t (*)(const ImagePSContext& context);
void SetImgDrawPostScriptOutput(ImgDrawPostScriptOutput output);
ImgDrawPostScriptOutput GetImgDrawPostScriptOutput();

// The output procedure of a drawing to a PostScript kind (engine option
// imgdraw::kPostScriptOutput): a non-zero answer stops the image and is the
// drawing's result.
struct ImgDrawPSOutput {
    int32_t (*write)(void* user, const char* bytes, size_t count) = nullptr;
    void* user = nullptr;
};

}  // namespace iw
