/*
 * Reads rows of an opened raster image and turns them into 8-bit or 32-bit pixel rows.
 * ImageDecoderOpen has to succeed first, because it stores the layout by which ConvertRows picks
 * its path. ConvertRows then takes one row at a time: it fetches the packed bytes through
 * ImageDecoderReadRow, spreads them to one byte a sample, deals with the additional samples and
 * writes the requested depth. The decoder's working vectors are reused for each row, so one
 * decoder serves one conversion at a time.
 */
#include "Core/ImageLib/ImageDecoder.h"

#include <cstring>

#include "Core/ImageLib/PixelRows.h"
#include "Core/ImageLib/RasterLibrary.h"

namespace iw {
namespace {

constexpr uint16_t kBadLayout = 0x5101;

// n samples of bits each (most significant first) to one byte each.
void UnpackSamples(uint16_t bits, uint32_t n, const uint8_t* source, uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, source, n);
        return;
    }
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < n; ++i) {
        // The shift brings the sample down to the low bits. With 2 bits, sample 5 starts at bit
        // 10, so byte 1 is shifted right by 8 - 2 - 2 = 4. Sizes 1, 2 and 4 divide 8, so no sample
        // crosses a byte.
        const uint32_t bit = i * bits;
        out[i] = static_cast<uint8_t>((source[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
}

}  // namespace

uint16_t ImageDecoderOpen(Handle image, const TiffIOContext& io, ImageDecoder* decoder) {
    *decoder = ImageDecoder{};
    decoder->image = image;
    decoder->io = io;
    uint16_t additional = 0;
    uint16_t status = RasterGetAttribute(image, attr::kWidth, &decoder->width, 4);
    if (!status)
        status = RasterGetAttribute(image, attr::kHeight, &decoder->height, 4);
    if (!status)
        status = RasterGetAttribute(image, attr::kBitsPerSample, &decoder->bits, 2);
    if (!status)
        status = RasterGetAttribute(image, attr::kSamplesPerPixel, &decoder->samples, 2);
    if (!status)
        status = RasterGetAttribute(image, attr::kPhotometric, &decoder->photometric, 2);
    if (!status)
        status = RasterGetAttribute(image, attr::kAdditionalCount, &additional, 2);
    if (status)
        return status;
    // Fewer additional samples than samples leaves at least one colour sample, so the subtraction
    // below cannot wrap.
    if ((decoder->bits != 1 && decoder->bits != 2 && decoder->bits != 4 && decoder->bits != 8) ||
        decoder->samples == 0 || additional >= decoder->samples)
        return kBadLayout;
    decoder->colourSamples = static_cast<uint16_t>(decoder->samples - additional);
    if (additional) {
        std::vector<uint16_t> kinds(additional);
        status = RasterGetAttribute(image, attr::kAdditionalKinds, kinds.data(), kinds.size() * 2);
        if (status)
            return status;
        decoder->alpha = kinds[0] == 1 || kinds[0] == 2;
    }
    // Three additional samples give a gap of 2 when the first is alpha, and of 3 when it is not.
    decoder->gap = static_cast<uint16_t>(additional - (decoder->alpha ? 1 : 0));
    if (decoder->photometric == 3) {
        if (decoder->colourSamples != 1)
            return kBadLayout;
        // 8 bits give 768 values, 4 bits give 48. UnpackSamples masks each sample to its bits, so
        // an index stays inside its plane.
        decoder->colours.assign(size_t{3} << decoder->bits, 0);
        status = RasterGetAttribute(image, attr::kColorMap, decoder->colours.data(), decoder->colours.size() * 2);
        if (status)
            return status == kRasterNotApplicable ? kBadLayout : status;
    }
    return 0;
}

uint16_t ImageDecoderReadRow(ImageDecoder* decoder, uint32_t row, uint32_t first, uint32_t count) {
    // Rounded up to whole bytes: 3 pixels of three 4-bit samples are 36 bits, so 5 bytes.
    // UnpackSamples starts at the top bit of the first byte, so pixel first has to begin there.
    const size_t bytes = (size_t{decoder->samples} * decoder->bits * count + 7) / 8;
    decoder->packed.resize(bytes);
    return RasterReadPixels(decoder->image, decoder->io, row, first, count, decoder->packed.data(), bytes);
}

// Rows are stored as they are converted, so a failure part of the way down leaves the earlier rows
// written.
uint16_t ConvertRows(ImageDecoder* decoder, uint32_t firstRow, uint32_t rowCount, uint32_t first, uint16_t count,
                     uint16_t depth, uint8_t* const* rows) {
    if (depth != 8 && depth != 32)
        return kBadLayout;
    const uint16_t colour = decoder->colourSamples;
    const bool palette = decoder->photometric == 3;
    if (depth == 8 && colour != 1)
        return kBadLayout;
    if (depth == 32 && colour != 1 && colour != 3 && colour != 4)
        return kBadLayout;
    // Tested after the depth, so a depth that does not fit the layout is refused even for a count
    // of 0.
    if (count == 0)
        return 0;
    // The front end answers a row it cannot read with a pattern: rows and
    // pixels outside the image are refused here instead.
    if (uint64_t{firstRow} + rowCount > decoder->height || uint64_t{first} + count > decoder->width)
        return kBadLayout;
    const uint16_t kept = static_cast<uint16_t>(colour + (decoder->alpha ? 1 : 0));
    decoder->unpacked.resize(size_t{decoder->samples} * count);
    decoder->prepared.resize(size_t{kept} * count);
    for (uint32_t r = 0; r < rowCount; ++r) {
        uint16_t status = ImageDecoderReadRow(decoder, firstRow + r, first, count);
        if (status)
            return status;
        UnpackSamples(decoder->bits, uint32_t{decoder->samples} * count, decoder->packed.data(),
                      decoder->unpacked.data());
        const uint8_t* pixels = decoder->unpacked.data();
        if (decoder->samples != colour) {
            if (decoder->alpha && (decoder->photometric == 0 || decoder->photometric == 2) && !palette) {
                status = PrepareAlphaSamples(decoder->photometric, decoder->bits, colour, true, decoder->gap, count,
                                             pixels, decoder->prepared.data());
                if (status)
                    return status;
                // The alpha sample has done its work: keep the colour ones.
                uint8_t* keep = decoder->prepared.data();
                // Closes the holes of the alpha samples in place. With 3 colour samples, pixel 2
                // moves from offset 8 to 6. Going upwards, no pixel is overwritten before it has
                // moved, and pixel 0 already stands right.
                for (uint32_t i = 1; i < count; ++i)
                    std::memmove(keep + size_t{i} * colour, keep + size_t{i} * (colour + 1), colour);
            } else {
                status = PickSamples(colour, static_cast<uint16_t>(decoder->samples - colour), count, pixels,
                                     decoder->prepared.data());
            }
            if (status)
                return status;
            pixels = decoder->prepared.data();
        }
        uint8_t* out = rows[r];
        if (depth == 8) {
            std::memcpy(out, pixels, count);
            if (decoder->bits == 1 && decoder->photometric == 4)
                ExpandMask(count, out);
        } else if (palette) {
            IndexedToRGB(decoder->bits, count, pixels, decoder->colours.data(), out);
        } else if (colour == 1) {
            // A grey sample below 8 bits is stretched to the full range.
            const uint32_t top = (1u << decoder->bits) - 1;
            // A 4-bit 7 becomes 7 * 255 / 15 = 119, and an 8-bit sample keeps its value.
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t v = static_cast<uint8_t>(pixels[i] * 255 / top);
                out[4 * i] = 0;
                out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = v;
            }
        } else {
            status = RGBToXRGB(colour, count, pixels, out);
            if (status)
                return status;
        }
    }
    return 0;
}

}  // namespace iw
