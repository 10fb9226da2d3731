/* translate-png: the PNG format translator the program ships, against the
 * plug-in interface headers alone (C99). The translation services list it as
 * "kPexCfFormat_PNG"; the host makes a reader (PNG to pixels, into the host's
 * receptor) and a writer (pixels pulled from the host's writer feeder to PNG)
 * of it. The picture work is PngCodec.c's, the plug-in glue the shared
 * translator glue's. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"
#include "PngCodec.h"

PEX_GUID(kPngClass, 0x6A1F3C21, 0x51D2, 0x4E07, 0x9B, 0x47, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A);

static int TgSignatureMatches(const uint8_t* head, size_t n) {
    static const uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && memcmp(head, kMagic, 8) == 0;
}

#define TG_CLASS kPngClass
#define TG_CODEC_OK PNGCODEC_OK
#define TG_CODEC_TOO_LARGE PNGCODEC_TOO_LARGE
#define TG_CODEC_NO_MEMORY PNGCODEC_NO_MEMORY
#define TG_MAX_FILE PNG_CODEC_MAX_FILE
#define TG_MAX_SIDE PNG_CODEC_MAX_SIDE
#define TG_MAX_PIXELS PNG_CODEC_MAX_PIXELS
#define TG_DECODE PngDecode
#define TG_ENCODE PngEncode
#define TG_FORMAT_NAME "kPexCfFormat_PNG"
#define TG_DISPLAY_NAME "PNG"
#define TG_EXTENSION "png"
#define TG_FILE_TYPE 0x504E4766u /* "PNGf" */
#include "plugins/common/TranslatorGlue.inc"
