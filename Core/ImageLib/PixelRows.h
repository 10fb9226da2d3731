#pragma once
// Pixel-row routines of the image writers: sub-sampling a row (every step-th
// pixel), box sums of k-pixel groups over k rows and their averages (the
// PostScript image output reduces an image by k so), and the transfer-table
// mapping of the TIFF writer.
//
// Counts and steps are 16-bit. Sums are kept in 32 bits, so that k of 17
// and more (k x k x 255 beyond 65535) does not wrap.

#include <cstdint>
#include <vector>

namespace iw {

// destination[i] = source[i x step] for i < n.
void SampleBytes(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step);
// n pixels of 3 (RGB), 4 (RGBA) or s bytes, every step-th one.
void SampleRGB(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step);
void SampleRGBA(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step);
void SamplePixels(const uint8_t* source, int16_t n, uint8_t* destination, int16_t pixelSize, int16_t step);

// For each of n outputs the next k source samples (bytes; 3- or 4-byte
// pixels into three or four sums each) are added to the output's sums.
void SumSamples1(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k);
void SumSamples3(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k);
void SumSamples4(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k);
// destination[i] = sums[i] / (k x k); nothing is written for k of 0 or less.
void AverageSamples(uint8_t* destination, int16_t n, const uint32_t* sums, int16_t k);

// The length of the transfer table: it is read at indexes 0 to this.
inline constexpr int16_t kTransferTableLength = 200;
// Each value becomes table[min(value, length)], a negative value reading
// entry 0. The table must hold length + 1 entries.
void ApplyByteTable(int16_t n, int16_t* values, const uint8_t* table, int16_t length);
// ApplyByteTable over the program's transfer resource (type 301, id 5).
// Nothing changes when the resource is missing or shorter than 201 bytes.
void ApplyTransferResource(int16_t n, int16_t* values);

// --- Row utilities. Counts are 16-bit unsigned; a count of 0 does nothing;
// nothing is read or written outside the row's n pixels.

// Horizontal differencing (the TIFF predictor 2 on 8-bit samples), in place
// on n pixels of s samples: each sample after the first pixel minus (or,
// undoing it, plus) the sample s positions before it, modulo 256. The
// grouped forms (1, 3 and 4 samples) give the general routine's result.
void PredictRow(uint16_t n, uint16_t s, uint8_t* row);
void PredictRow1(uint16_t n, uint8_t* row);
void PredictRow3(uint16_t n, uint8_t* row);
void PredictRow4(uint16_t n, uint8_t* row);
void UnpredictRow(uint16_t n, uint16_t s, uint8_t* row);
void UnpredictRow1(uint16_t n, uint8_t* row);
void UnpredictRow3(uint16_t n, uint8_t* row);
void UnpredictRow4(uint16_t n, uint8_t* row);

// Halftone thresholding of n 16-bit samples to bits (most significant
// first, (n + 7) / 8 bytes) against a tile whose rows hold W + 16
// thresholds: groups of 16 pixels compare with the 16 thresholds from
// entry r x (W + 16) + phase, a sample above its threshold setting its
// bit; the phase then advances by 16 modulo W. ThresholdRow8 (tiles of
// width 4) compares every group of 8 with the same 8 thresholds.
void ThresholdRow16(const uint16_t* samples, uint8_t* out, uint16_t n, uint16_t width, uint16_t tileRow,
                    uint16_t phase, const uint16_t* tile);
void ThresholdRow8(const uint16_t* samples, uint8_t* out, uint16_t n, uint16_t width, uint16_t tileRow,
                   uint16_t phase, const uint16_t* tile);

// out[i] = table[source[i]]; a negative n does nothing.
void MapBytes(int32_t n, const uint8_t* source, const uint8_t* table, uint8_t* out);
void MapShorts(uint16_t n, const uint16_t* source, const uint16_t* table, uint16_t* out);
void AndBytes(uint16_t n, uint8_t mask, uint8_t* row);
// n output bits: before each, the source position moves on by the next
// advance; the bit is set when the source byte there AND the next mask is
// not zero. The last part byte keeps its low bits clear.
void GatherBits(const uint8_t* source, uint8_t* out, uint16_t n, const uint8_t* advances, const uint8_t* masks);

// Each byte to two: b AND 0xF0, then b shifted left by 4.
void ExpandNibbles(uint16_t n, const uint8_t* source, uint8_t* out);
// Each byte to two 16-bit values: its high nibble, then its low nibble.
void ExpandNibblesToShorts(uint16_t n, const uint8_t* source, uint16_t* out);
void BytesToShorts(uint16_t n, const uint8_t* source, uint16_t* out);

// (215 p0 + 699 p1 + 86 p2 + 500) / 1000 of a pixel's three bytes.
uint8_t Luma3(const uint8_t* pixel);
// In place: each 3-byte pixel becomes (14 p0 + 45 p1 + 5 p2) / 64.
void GreyRowRGB8(uint16_t n, uint8_t* row);
// In place: each pixel of four 16-bit values (ignored, c1, c2, c3) becomes
// (14 c1 + 45 c2 + 5 c3) / 64 in 16-bit arithmetic.
void GreyRowRGB16(uint16_t n, uint16_t* row);
// The greys of the 2^bits entries of a TIFF colour map (three planes of
// 16-bit values).
void GreyColormap(uint16_t bits, const uint16_t* colorMap, uint16_t* out);

// --- Colour reduction and pixel-row conversions. 32-bit pixels are an
// unused byte, red, green, blue; palettes 4 bytes an index (red, green,
// blue, unused); inverse tables of 4 bits a channel (type 4, 4096 entries)
// or 5 (type 5, 32768 entries). 0, or 0x5101 for another type or layout.

inline constexpr uint16_t kReduceType4 = 4;
inline constexpr uint16_t kReduceType5 = 5;
// The index of each 32-bit pixel through the inverse table.
uint16_t ReduceRow(uint16_t type, uint16_t n, const uint8_t* pixels, const uint8_t* inverse, uint8_t* out);
// The same with the error of each channel carried to the next pixel along
// the row (clamped to 0..255 before the lookup); palette gives the chosen
// colours.
uint16_t ReduceRowDiffused(uint16_t type, uint16_t n, const uint8_t* pixels, const uint8_t* inverse,
                           const uint8_t* palette, uint8_t* out);
// The same for indexed source pixels whose colours come from a source
// colour table (three arrays of 256 16-bit values, high byte the colour).
uint16_t ReduceIndexedRowDiffused(uint16_t type, uint16_t n, const uint8_t* indices, const uint16_t* sourceColours,
                                  const uint8_t* inverse, const uint8_t* palette, uint8_t* out);
void RemapRow(uint16_t n, const uint8_t* table, uint8_t* row);
// Compression codes 0 and 4 give 0; 1, 2, 5 and 6 give 0x5101; 3 gives
// 0x4001.
uint16_t CheckCompression(uint16_t compression);
// Pixels of 1, 3 or 4 bytes from an interleaved row of samples + gap bytes
// a pixel into a packed row.
uint16_t PickSamples(uint16_t samples, uint16_t gap, uint16_t n, const uint8_t* source, uint8_t* out);
// Premultiplied pixels of samples colour values and an alpha value onto
// white: each channel becomes min(channel, a) + (2^bits - 1 - a).
uint16_t ApplyAlphaSample(uint16_t bits, uint16_t samples, uint16_t n, uint8_t* row);
// The pixels of an interleaved row (samples colour values, an alpha value
// when alpha, then gap bytes) packed into out, the alpha applied onto white
// when there is one. Photometric interpretations 0 and 2 only (0x5101).
uint16_t PrepareAlphaSamples(uint16_t photometric, uint16_t bits, uint16_t samples, bool alpha, uint16_t gap,
                             uint16_t n, const uint8_t* source, uint8_t* out);
// Every non-zero byte becomes 255.
void ExpandMask(uint16_t n, uint8_t* row);
// A colour-map-shaped ramp table of 3 x 2^bits 16-bit entries: the points
// interpolated onto the first plane, copied into the other two. Empty for
// bits outside 1 to 8 or fewer than 2 points.
std::vector<uint16_t> BuildRampTable(uint16_t bits, uint16_t pointCount, const uint16_t* points);
// Indexed pixels (one byte each) to 32-bit pixels through a colour table
// of three planes 2^bits entries apart (the TIFF colour map's layout).
void IndexedToRGB(uint16_t bits, uint16_t n, const uint8_t* indices, const uint16_t* colours, uint8_t* out);
// 3-byte pixels to 4-byte pixels (unused first byte); 4-byte pixels copy.
uint16_t RGBToXRGB(uint16_t bytesPerPixel, uint16_t n, const uint8_t* source, uint8_t* out);
// count entries of red, green, blue = first x w / 32767 + second x (32767 -
// w) / 32767, w = weight / 2 (rounded), as three planes of count values.
void DuotoneRamp(uint16_t count, const uint16_t first[3], const uint16_t second[3], const uint16_t* weights,
                 uint16_t* out);
// Three planar channels reduced to bits each packed into an index, mapped
// through a table.
void CubeIndexRow(uint16_t bits, uint16_t n, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  const uint8_t* table, uint8_t* out);
// 32-bit pixels: grey = (red x 14 + green x 45 + blue x 5) >> 6 written to
// all three channels.
void GreyRow(uint16_t n, uint8_t* pixels);

}  // namespace iw
