/*
 * Turns a client procedure into an image source: each property and each run of pixels is fetched
 * by calling that procedure with a selector. Opening settles on an image first, then copies its
 * resolution, size, samples and bits into the context's TIFF entries, agrees on a pixel mode, and
 * derives from that mode the photometric value, the row buffer and the colour map. Reading relies
 * on what opening left in the context: the image index, the mode, the width and bits entries and,
 * in mode 8, the row buffer. Closing releases that buffer.
 */
#include "Core/ImageLib/CallbackSource.h"

#include <cmath>

#include "Core/ImageLib/RampTables.h"
#include "Core/Geometry/PlaneGeometry.h"

namespace iw {

namespace {

using namespace source_selector;

// The procedure pointer is not tested here, so both entry points that lead here check clientProc
// before their first call.
uint16_t Ask(RasterFileContext* context, int16_t selector, void* data) {
    return context->clientProc(context->clientData, selector, data);
}

uint16_t CallbackSetShort(RasterFileContext* context, int slotIndex, uint16_t tag, uint16_t value) {
    return TiffSetEntryValue(tag, kTiffShort, 1, &value, &context->entries[slotIndex]);
}

uint16_t ImageWidth(const RasterFileContext* context) {
    return static_cast<uint16_t>(TiffFirstValue(context->entries[slot::kImageWidth]));
}

// The image to open: the requested one when it exists; otherwise, when the
// source allows it and offers several, the one whose resolution lies nearest
// to the target (ties keep the earlier image); otherwise image 0.
uint16_t ChooseImage(RasterFileContext* context, uint16_t count, uint32_t allowed) {
    if (context->imageIndex >= 0 && context->imageIndex < count)
        return static_cast<uint16_t>(context->imageIndex);
    // The negated comparison also turns away a NaN target. Only the horizontal target decides
    // whether resolutions are compared.
    if (allowed == 0 || count <= 1 || !(context->targetResX > 0))
        return 0;
    uint16_t chosen = 0;
    // This starting value is also a limit: an image 65535 or more away from the target is not
    // picked, and if that holds for all of them image 0 stays chosen.
    double best = 65535.0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t index = i;
        // The search moves the procedure's selection from image to image, so the caller has to
        // select the chosen one again afterwards.
        Ask(context, kSelectImage, &index);
        uint32_t resolution[2] = {0, 0};
        if (Ask(context, kResolution, resolution) != 0)
            continue;
        const double dx = static_cast<double>(resolution[0]) - context->targetResX;
        const double dy = static_cast<double>(resolution[1]) - context->targetResY;
        const double distance = std::sqrt(dx * dx + dy * dy);
        // With a target of 300 x 300 and images of 72, 200 and 350 dpi, the distances are about
        // 322, 141 and 71, so index 2 wins. The strict comparison keeps the earlier image on a
        // tie.
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return chosen;
}

// The photometric interpretation a mode records; false for a mode that has
// none.
bool PhotometricOfMode(RasterFileContext* context, uint16_t* photometric, uint16_t* status) {
    // The mode may have been replaced by the procedure, so this switch is also the check that it
    // is a known one. When the result is false, status holds the error to return.
    switch (context->mode) {
    case kSourceModeBilevel:
    case kSourceModeGray: {
        uint16_t lowIsWhite = 0;
        if ((*status = Ask(context, kLowIsWhite, &lowIsWhite)) != 0)
            return false;
        *photometric = lowIsWhite == 0 ? 1 : 0;
        return true;
    }
    case kSourceModePalette:
        *photometric = 3;
        return true;
    case kSourceModeXrgb:
    case kSourceModeRgb:
        *photometric = 2;
        return true;
    case kSourceModeSeparated:
        *photometric = 5;
        return true;
    default:
        *status = kRasterPhotometric;
        return false;
    }
}

uint16_t LoadPalette(RasterFileContext* context) {
    Handle paletteHandle = nullptr;
    void* palette = nullptr;
    // 256 colours of three bytes make 768 bytes; the colour map below holds the same 768 values as
    // 16-bit numbers, hence 1536 bytes.
    uint16_t status = AllocHandleBuffer(768, &paletteHandle, &palette);
    if (status != 0)
        return status;
    Handle mapHandle = nullptr;
    void* map = nullptr;
    status = Ask(context, kPalette, palette);
    if (status == 0)
        status = AllocHandleBuffer(1536, &mapHandle, &map);
    if (status == 0) {
        PaletteToColorMap(static_cast<uint8_t*>(palette), static_cast<uint16_t*>(map), context->mode, 256);
        status = TiffSetEntryValue(320, kTiffShort, 768, map, &context->entries[slot::kColorMap]);
    }
    // Both buffers are released on the success path and after a failed step alike, which is why
    // the steps above test status instead of returning.
    ReleaseHandleBuffer(mapHandle);
    ReleaseHandleBuffer(paletteHandle);
    return status;
}

}  // namespace

// Tests run in order of preference, not of bit value: flags 0x06 give mode 4, and 0x10008 gives
// mode 8 although 0x10000 is also set.
uint32_t ChooseSourceMode(uint32_t flags) {
    if (flags & 0x10)
        return kSourceModeSeparated;
    if (flags & 0x08)
        return kSourceModeXrgb;
    if (flags & 0x10000)
        return kSourceModeRgb;
    if (flags & 0x04)
        return kSourceModePalette;
    if (flags & 0x02)
        return kSourceModeGray;
    return kSourceModeBilevel;
}

uint16_t CallbackSourceOpen(MStream*, RasterFileContext* context) {
    if (!context->clientData)
        return kRasterUnrecognised;
    if (!context->clientProc)
        return kRasterBadValue;

    uint16_t count = 1;
    Ask(context, kImageCount, &count);
    uint32_t allowed = 1;
    if (count > 1)
        Ask(context, kChooseByResolution, &allowed);

    uint16_t index = ChooseImage(context, count, allowed);
    // The selection must come before the queries below, because they describe whichever image is
    // selected. The index is then stored so that row reads can select the same image.
    Ask(context, kSelectImage, &index);
    context->imageIndex = static_cast<int16_t>(index);

    uint32_t resolution[2] = {72, 72};
    // A failing resolution query is not an error. Both values are set again because the procedure
    // may have written to the array before it failed.
    if (Ask(context, kResolution, resolution) != 0) {
        resolution[0] = 72;
        resolution[1] = 72;
    }
    const float resX = static_cast<float>(resolution[0]);
    const float resY = static_cast<float>(resolution[1]);
    uint16_t status = TiffSetEntryValue(282, kTiffFloat, 1, &resX, &context->entries[slot::kXResolution]);
    if (status == 0)
        status = TiffSetEntryValue(283, kTiffFloat, 1, &resY, &context->entries[slot::kYResolution]);
    if (status != 0)
        return status;

    uint32_t size[2] = {0, 0};
    if ((status = Ask(context, kSize, size)) != 0)
        return status;
    // The entries hold 16-bit sizes; a larger image cannot be described.
    if (size[0] > 0xFFFF || size[1] > 0xFFFF)
        return kRasterBadValue;
    if ((status = CallbackSetShort(context, slot::kImageWidth, 256, static_cast<uint16_t>(size[0]))) != 0 ||
        (status = CallbackSetShort(context, slot::kImageLength, 257, static_cast<uint16_t>(size[1]))) != 0)
        return status;

    uint16_t samples = 0;
    if ((status = Ask(context, kSamplesPerPixel, &samples)) != 0 ||
        (status = CallbackSetShort(context, slot::kSamplesPerPixel, 277, samples)) != 0)
        return status;
    context->samplesPerPixel = samples;
    uint16_t bits = 0;
    if ((status = Ask(context, kBitsPerSample, &bits)) != 0 ||
        (status = CallbackSetShort(context, slot::kBitsPerSample, 258, bits)) != 0)
        return status;

    uint32_t flags = 0;
    if ((status = Ask(context, kModeFlags, &flags)) != 0)
        return status;
    uint32_t mode = ChooseSourceMode(flags);
    // The procedure may change the mode in place, so the context takes the value left after the
    // call, not the one proposed.
    if ((status = Ask(context, kSetMode, &mode)) != 0)
        return status;
    context->mode = mode;

    uint16_t photometric = 0;
    if (!PhotometricOfMode(context, &photometric, &status))
        return status;
    if ((status = CallbackSetShort(context, slot::kPhotometric, 262, photometric)) != 0)
        return status;

    // This has to follow the width entry and the mode, since the buffer size and the decision to
    // allocate depend on them.
    status = CallbackSourceAllocRowBuffer(context);
    if (context->mode != kSourceModePalette || status != 0)
        return status;
    return LoadPalette(context);
}

uint16_t CallbackSourceReadRow(MStream*, RasterFileContext* context, uint32_t row, uint32_t firstColumn,
                               uint32_t endColumn, uint8_t* destination) {
    if (!context->clientProc)
        return kRasterBadValue;
    uint16_t index = static_cast<uint16_t>(context->imageIndex);
    // The procedure keeps one current image, which may have changed since opening, so it is
    // selected again for each row.
    Ask(context, kSelectImage, &index);

    const uint32_t width = ImageWidth(context);
    // Checking the order first keeps the subtraction below from wrapping. An empty range, with
    // both columns equal, passes.
    if (firstColumn > endColumn || endColumn > width)
        return kRasterBadValue;
    CallbackPixelRequest request{firstColumn, row, endColumn, row + 1, 0, nullptr};
    const uint32_t pixels = endColumn - firstColumn;

    if (context->mode == kSourceModeXrgb) {
        if (!context->rowBuffer)
            return 0;
        // The size offered is that of the whole row buffer, even for a narrower column range; only
        // the requested pixels are then converted from four bytes to three.
        request.byteCount = width * 4;
        request.destination = context->rowBuffer;
        const uint16_t status = Ask(context, kPixels, &request);
        if (status == 0)
            XrgbToRgb(context->rowBuffer, destination, pixels);
        return status;
    }

    // Bits are rounded up to whole bytes, in 64 bits so that the product cannot wrap: 10 pixels of
    // one 1-bit sample give (10 + 7) / 8 = 2 bytes. With three 8-bit samples, 21845 pixels give
    // exactly 65535 bytes and still pass.
    const uint64_t bytes = (uint64_t{pixels} * context->samplesPerPixel *
                                TiffFirstValue(context->entries[slot::kBitsPerSample]) +
                            7) / 8;
    // The count travels as a 16-bit value: a longer row cannot be asked for.
    if (bytes > 0xFFFF)
        return kRasterBadValue;
    request.byteCount = static_cast<uint32_t>(bytes);
    request.destination = destination;
    return Ask(context, kPixels, &request);
}

uint16_t CallbackSourceClose(RasterFileContext* context) {
    if (!context->clientData)
        return kRasterUnrecognised;
    return CallbackSourceFreeRowBuffer(context);
}

uint16_t CallbackSourceAllocRowBuffer(RasterFileContext* context) {
    if (!context)
        return kRasterBadValue;
    // An existing buffer is kept, so a repeated call neither leaks nor replaces it.
    if (context->mode != kSourceModeXrgb || context->rowBufferHandle)
        return 0;
    void* pointer = nullptr;
    const uint16_t status = AllocHandleBuffer(size_t{ImageWidth(context)} * 4, &context->rowBufferHandle, &pointer);
    context->rowBuffer = static_cast<uint8_t*>(pointer);
    return status;
}

uint16_t CallbackSourceFreeRowBuffer(RasterFileContext* context) {
    if (!context)
        return kRasterBadValue;
    if (context->mode == kSourceModeXrgb && context->rowBufferHandle) {
        ReleaseHandleBuffer(context->rowBufferHandle);
        // Clearing both fields makes a second call harmless and lets a later allocation create a
        // new buffer.
        context->rowBufferHandle = nullptr;
        context->rowBuffer = nullptr;
    }
    return 0;
}

}  // namespace iw
