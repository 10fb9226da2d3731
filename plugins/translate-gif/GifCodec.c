/* GIF reading and writing on giflib; see GifCodec.h. */
#include "GifCodec.h"

#include <gif_lib.h>
#include <stdlib.h>
#include <string.h>

/* --- The walk */

static uint32_t Le16(const uint8_t* at) {
    /* Low byte first, whatever the machine's own order: 0x2C 0x01 gives 44 + 256 = 300. */
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8);
}

/* Steps over a chain of sub-blocks (a size byte, that many bytes, until a
 * size of 0) from *at; 0 when the chain runs past the end. */
static int SkipSubBlocks(const uint8_t* bytes, size_t size, size_t* at) {
    for (;;) {
        if (*at >= size)
            return 0;
        const size_t n = bytes[*at];
        ++*at;
        if (n == 0)
            return 1;
        /* *at is at most size here, so the subtraction cannot wrap, while adding n to *at first
           might pass the end. */
        if (n > size - *at)
            return 0;
        *at += n;
    }
}

/* Works on a local layout and copies it out only at the first complete image, so a caller's layout
   is untouched by any failure. Every read is preceded by a check against the bytes left. */
int GifScan(const uint8_t* bytes, size_t size, GifLayout* layout) {
    GifLayout l;
    /* 13 is the 6 bytes of signature plus the 7 of the screen descriptor; the size check below
       makes both readable, and keeps size - at from wrapping. */
    size_t at = 13;
    memset(&l, 0, sizeof l);
    l.transparentIndex = -1;
    if (!bytes || size < 13 || memcmp(bytes, "GIF", 3) != 0 ||
        (memcmp(bytes + 3, "87a", 3) != 0 && memcmp(bytes + 3, "89a", 3) != 0))
        return GIFCODEC_MALFORMED;
    if (size > GIF_MAX_FILE)
        return GIFCODEC_TOO_LARGE;
    l.screenWidth = (int32_t)Le16(bytes + 6);
    l.screenHeight = (int32_t)Le16(bytes + 8);
    if (l.screenWidth < 1 || l.screenHeight < 1)
        return GIFCODEC_MALFORMED;
    /* Both limits are needed: 8000 x 8000 passes the side limit but is 64,000,000 pixels, past the
       16,777,216 allowed. */
    if (l.screenWidth > GIF_MAX_SIDE || l.screenHeight > GIF_MAX_SIDE ||
        (int64_t)l.screenWidth * l.screenHeight > GIF_MAX_PIXELS)
        return GIFCODEC_TOO_LARGE;
    if (bytes[10] & 0x80) {
        /* The low three bits give the table's size as a power of two: 0 means 2 entries, 7 means
           256, which take 768 bytes. */
        l.globalColours = 2 << (bytes[10] & 7);
        if ((size_t)l.globalColours * 3 > size - at)
            return GIFCODEC_MALFORMED;
        at += (size_t)l.globalColours * 3;
    }
    /* The transparent index of a graphic control block applies to the image
     * that follows it. */
    int32_t pendingTransparent = -1;
    for (;;) {
        if (at >= size)
            return GIFCODEC_MALFORMED;
        const uint8_t kind = bytes[at++];
        if (kind == 0x21) {
            if (at >= size)
                return GIFCODEC_MALFORMED;
            const uint8_t label = bytes[at++];
            /* at stays on the size byte, so that SkipSubBlocks below steps over this same block.
               The last condition makes sure the block's bytes are present before they are read. */
            if (label == 0xF9 && at < size && bytes[at] >= 4 && bytes[at] < size - at) {
                const uint8_t* gcb = bytes + at + 1;
                /* A later control block replaces an earlier one, and one without the flag clears
                   the index again. */
                pendingTransparent = (gcb[0] & 1) ? gcb[3] : -1;
            }
            if (!SkipSubBlocks(bytes, size, &at))
                return GIFCODEC_MALFORMED;
        } else if (kind == 0x2C) {
            if (size - at < 9)
                return GIFCODEC_MALFORMED;
            l.left = (int32_t)Le16(bytes + at);
            l.top = (int32_t)Le16(bytes + at + 2);
            l.width = (int32_t)Le16(bytes + at + 4);
            l.height = (int32_t)Le16(bytes + at + 6);
            const uint8_t packed = bytes[at + 8];
            at += 9;
            /* Each sum is of two 16-bit values, at most 131,070, so it cannot overflow. */
            if (l.width < 1 || l.height < 1 || l.left + l.width > l.screenWidth || l.top + l.height > l.screenHeight)
                return GIFCODEC_MALFORMED;
            l.interlaced = (packed & 0x40) != 0;
            if (packed & 0x80) {
                l.localColours = 2 << (packed & 7);
                if ((size_t)l.localColours * 3 > size - at)
                    return GIFCODEC_MALFORMED;
                at += (size_t)l.localColours * 3;
            }
            if (l.globalColours == 0 && l.localColours == 0)
                return GIFCODEC_MALFORMED;
            if (at >= size)
                return GIFCODEC_MALFORMED;
            l.codeSize = bytes[at++];
            if (l.codeSize < 1 || l.codeSize > 8)
                return GIFCODEC_MALFORMED;
            /* Only the chain of the data blocks is checked here; whether the data decodes is left
               to giflib in GifDecode. */
            if (!SkipSubBlocks(bytes, size, &at))
                return GIFCODEC_MALFORMED;
            l.transparentIndex = pendingTransparent;
            *layout = l;
            return GIFCODEC_OK;
        } else {
            /* The trailer (0x3B) before any image, or a byte that starts no
             * block. */
            return GIFCODEC_MALFORMED;
        }
    }
}

/* --- Decoding */

typedef struct MemoryIn {
    const uint8_t* bytes;
    /* at never passes size, which keeps size - at in ReadMemory from wrapping. */
    size_t size, at;
} MemoryIn;

/* giflib's read callback. Near the end it hands over what is left and returns that shorter count,
   which giflib takes as a failed read. */
static int ReadMemory(GifFileType* gif, GifByteType* to, int count) {
    MemoryIn* in = (MemoryIn*)gif->UserData;
    if (count < 0)
        return 0;
    size_t n = (size_t)count;
    if (n > in->size - in->at)
        n = in->size - in->at;
    memcpy(to, in->bytes + in->at, n);
    in->at += n;
    return (int)n;
}

/* The row of the n-th line an interlaced image sends: every 8th row from 0,
 * every 8th from 4, every 4th from 2, every 2nd from 1. */
static int32_t InterlacedRow(int32_t n, int32_t height) {
    static const int32_t kStart[4] = {0, 4, 2, 1};
    static const int32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int32_t count = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (n < count)
            return kStart[pass] + n * kStep[pass];
        n -= count;
    }
    /* Not reached for n from 0 to height - 1, since the four counts add up to height. */
    return -1;
}

int GifDecode(const uint8_t* bytes, size_t size, uint8_t** rgba, int32_t* width, int32_t* height) {
    GifLayout l;
    /* The walk comes first because the allocations below take their sizes from its layout, already
       held to the limits. */
    int result = GifScan(bytes, size, &l);
    *rgba = NULL;
    if (result != GIFCODEC_OK)
        return result;
    /* giflib parses the file again from its signature, so reading starts at 0. This struct must
       outlive gif, which keeps a pointer to it. */
    MemoryIn in = {bytes, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, ReadMemory, &error);
    if (!gif)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? GIFCODEC_NO_MEMORY : GIFCODEC_MALFORMED;
    /* Zeroed memory is what gives uncovered and transparent pixels their alpha of 0; the loop
       below just skips them. */
    uint8_t* screen = (uint8_t*)calloc((size_t)l.screenWidth * (size_t)l.screenHeight, 4);
    GifByteType* line = (GifByteType*)malloc((size_t)l.width);
    /* Assume failure: every break below then reports malformed data, and only a complete image
       changes the result. A failed allocation skips the loop but still reaches the common
       clean-up. */
    result = screen && line ? GIFCODEC_MALFORMED : GIFCODEC_NO_MEMORY;
    int done = 0;
    while (screen && line && !done) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = NULL;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                break;
            /* Drains the extension's sub-blocks. giflib sets block to NULL at the terminator, so a
               block still set afterwards means a read failed. */
            while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
            }
            if (block)
                break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
            break;
        /* giflib read the same descriptor the walk checked. */
        if (gif->Image.Left != l.left || gif->Image.Top != l.top || gif->Image.Width != l.width ||
            gif->Image.Height != l.height)
            break;
        /* The image's own table takes precedence over the global one. */
        const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
        const int32_t colours = map ? map->ColorCount : 0;
        /* Declared outside the loop so that n == l.height afterwards tells a complete image from
           one cut short. */
        int32_t n;
        for (n = 0; n < l.height; ++n) {
            if (DGifGetLine(gif, line, l.width) == GIF_ERROR)
                break;
            const int32_t row = l.interlaced ? InterlacedRow(n, l.height) : n;
            /* Image row to screen position: with a screen 10 wide, left 2, top 1 and row 3, the
               byte offset is (4 * 10 + 2) * 4 = 168. */
            uint8_t* to = screen + ((size_t)(l.top + row) * (size_t)l.screenWidth + (size_t)l.left) * 4;
            for (int32_t x = 0; x < l.width; ++x, to += 4) {
                const int32_t index = line[x];
                /* The step of to is in the loop's header, so skipping a pixel still moves on to
                   the next one. */
                if (index == l.transparentIndex)
                    continue;
                /* Guards the table read, also when there is no map and colours is 0. An index past
                   the end keeps the zeroed colour but becomes opaque. */
                if (index < colours) {
                    to[0] = map->Colors[index].Red;
                    to[1] = map->Colors[index].Green;
                    to[2] = map->Colors[index].Blue;
                }
                to[3] = 255;
            }
        }
        if (n == l.height)
            result = GIFCODEC_OK;
        /* Ends the loop whether or not all lines came; later images are not read. */
        done = 1;
    }
    DGifCloseFile(gif, &error);
    free(line);
    if (result != GIFCODEC_OK) {
        /* screen may be NULL here, which free accepts. On success it passes to the caller instead. */
        free(screen);
        return result;
    }
    *rgba = screen;
    *width = l.screenWidth;
    *height = l.screenHeight;
    return GIFCODEC_OK;
}

/* --- Encoding */

typedef struct MemoryOut {
    uint8_t* bytes;
    /* size stays within both capacity and GIF_MAX_FILE. */
    size_t size, capacity;
    int failed; /* 1 out of memory, 2 past the file limit */
} MemoryOut;

/* giflib's write callback. A failure sticks: later non-empty writes also return 0, and GifEncode
   reads the reason from failed. */
static int WriteMemory(GifFileType* gif, const GifByteType* from, int count) {
    MemoryOut* out = (MemoryOut*)gif->UserData;
    if (count <= 0 || out->failed)
        return out->failed ? 0 : count;
    const size_t n = (size_t)count;
    if (n > (size_t)GIF_MAX_FILE - out->size) {
        out->failed = 2;
        return 0;
    }
    if (out->size + n > out->capacity) {
        /* Doubling from 4096 keeps the copying low: 10,000 bytes need a capacity of 16,384. The
           limit above stops growth at 64 MiB, itself 4096 doubled 14 times. */
        size_t capacity = out->capacity ? out->capacity : 4096;
        while (capacity < out->size + n)
            capacity *= 2;
        uint8_t* grown = (uint8_t*)realloc(out->bytes, capacity);
        /* A failed realloc leaves the old block in out->bytes, which GifEncode frees. */
        if (!grown) {
            out->failed = 1;
            return 0;
        }
        out->bytes = grown;
        out->capacity = capacity;
    }
    memcpy(out->bytes + out->size, from, n);
    out->size += n;
    return count;
}

/* An exact table of the picture's opaque colours when there are at most
 * limit of them: fills indexes and colours and answers their count, else
 * answers -1. An open-addressed table of 24-bit colours keyed to their
 * index. */
static int32_t ExactColours(const uint8_t* pixels, size_t count, int stride, int hasAlpha, int32_t limit,
                            uint8_t* indexes, GifColorType* colours) {
    /* At most 256 colours enter the 1024 slots, so a free slot always exists and the probing ends. */
    enum { kSlots = 1024 };
    uint32_t keys[kSlots];
    int16_t values[kSlots];
    int32_t used = 0;
    /* All bytes 0xFF make each value -1, the mark of a free slot; keys needs no filling because it
       is read only where a value is set. */
    memset(values, 0xFF, sizeof values);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * (size_t)stride;
        /* Leaves this pixel's index unset; GifEncode writes the transparent index there later. */
        if (hasAlpha && p[3] < 128)
            continue;
        const uint32_t key = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
        /* The product wraps to 32 bits and its top ten bits pick the slot, 0 to 1023: key 1 gives
           slot 632. Collisions move on to the next slot, wrapping at the end. */
        uint32_t slot = (key * 2654435761u) >> 22;
        while (values[slot] >= 0 && keys[slot] != key)
            slot = (slot + 1) & (kSlots - 1);
        if (values[slot] < 0) {
            /* Tested only for a new colour, so a picture with exactly limit colours still
               succeeds. What was filled before giving up is overwritten by the quantizer. */
            if (used == limit)
                return -1;
            keys[slot] = key;
            values[slot] = (int16_t)used;
            colours[used].Red = p[0];
            colours[used].Green = p[1];
            colours[used].Blue = p[2];
            ++used;
        }
        indexes[i] = (uint8_t)values[slot];
    }
    return used;
}

int GifEncode(const uint8_t* pixels, int32_t width, int32_t height, int hasAlpha, uint8_t** out, size_t* outSize) {
    *out = NULL;
    *outSize = 0;
    if (width < 1 || height < 1)
        return GIFCODEC_MALFORMED;
    /* GIF stores the sides in 16-bit fields. */
    if (width > 65535 || height > 65535)
        return GIFCODEC_TOO_LARGE;
    const int stride = hasAlpha ? 4 : 3;
    const size_t count = (size_t)width * (size_t)height;
    int transparent = 0;
    if (hasAlpha)
        for (size_t i = 0; i < count && !transparent; ++i)
            transparent = pixels[i * 4 + 3] < 128;
    /* With transparency the last index of the table is the transparent one. */
    const int32_t limit = transparent ? 255 : 256;
    uint8_t* indexes = (uint8_t*)malloc(count);
    GifColorType colours[256];
    if (!indexes)
        return GIFCODEC_NO_MEMORY;
    /* Entries that only pad the table to a power of two, and the transparent one, are thus black. */
    memset(colours, 0, sizeof colours);
    int32_t used = ExactColours(pixels, count, stride, hasAlpha, limit, indexes, colours);
    if (used < 0) {
        /* GifQuantizeBuffer wants separate channels, so one block holds all reds, then all greens,
           then all blues. */
        uint8_t* planes = (uint8_t*)malloc(count * 3);
        if (!planes) {
            free(indexes);
            return GIFCODEC_NO_MEMORY;
        }
        for (size_t i = 0; i < count; ++i) {
            planes[i] = pixels[i * (size_t)stride];
            planes[count + i] = pixels[i * (size_t)stride + 1];
            planes[2 * count + i] = pixels[i * (size_t)stride + 2];
        }
        /* Passed by address because giflib may lower it; used is set to limit regardless, so a
           transparent index of 255 stays clear of the colours' 0 to 254. */
        int size = limit;
        const int ok = GifQuantizeBuffer((unsigned)width, (unsigned)height, &size, planes, planes + count,
                                         planes + 2 * count, indexes, colours) == GIF_OK;
        free(planes);
        if (!ok) {
            free(indexes);
            return GIFCODEC_NO_MEMORY;
        }
        used = limit;
    }
    int32_t transparentIndex = -1;
    if (transparent) {
        /* The first index after the colours. Five colours with transparency give index 5, used 6
           and a table of 8; a full 255 give index 255, which still fits a byte. */
        transparentIndex = used;
        for (size_t i = 0; i < count; ++i)
            if (pixels[i * 4 + 3] < 128)
                indexes[i] = (uint8_t)transparentIndex;
        ++used;
    }
    /* Tables come in powers of two, of at least two entries. */
    int32_t tableSize = 2;
    while (tableSize < used)
        tableSize *= 2;
    /* giflib copies the colours into its own map, to be freed below whatever happens in between. */
    ColorMapObject* map = GifMakeMapObject(tableSize, colours);
    MemoryOut sink = {NULL, 0, 0, 0};
    int error = 0;
    GifFileType* gif = map ? EGifOpen(&sink, WriteMemory, &error) : NULL;
    /* From here each step runs only while ok holds, so the first failure falls through to the
       clean-up. */
    int ok = gif != NULL;
    if (ok) {
        /* Must precede the screen descriptor, since giflib writes the signature with it. The
           graphic control block used for transparency belongs to GIF89a. */
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    }
    /* Has to be written before the image descriptor, because the block applies to the image that
       follows. */
    if (ok && transparentIndex >= 0) {
        GraphicsControlBlock gcb;
        GifByteType block[4];
        memset(&gcb, 0, sizeof gcb);
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparentIndex;
        const size_t n = EGifGCBToExtension(&gcb, block);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)n, block) == GIF_OK;
    }
    /* With no local map the image uses the global table. */
    if (ok)
        ok = EGifPutImageDesc(gif, 0, 0, width, height, false, NULL) == GIF_OK;
    for (int32_t y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indexes + (size_t)y * (size_t)width, width) == GIF_OK;
    /* Closing writes the trailer through WriteMemory, so it can fail like any other write; it is
       called even after an earlier failure, to release gif. */
    if (gif && EGifCloseFile(gif, &error) != GIF_OK)
        ok = 0;
    GifFreeMapObject(map);
    free(indexes);
    if (!ok || sink.failed) {
        free(sink.bytes);
        /* Any failure other than passing the file limit is reported as lack of memory. */
        return sink.failed == 2 ? GIFCODEC_TOO_LARGE : GIFCODEC_NO_MEMORY;
    }
    *out = sink.bytes;
    *outSize = sink.size;
    return GIFCODEC_OK;
}
