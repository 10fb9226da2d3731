/* translate-gif: the GIF format translator the program ships, against the
 * plug-in interface headers alone (C99). The translation services list it as
 * "kPexCfFormat_GIF"; the host makes a reader (GIF to pixels, into the host's
 * receptor) and a writer (pixels pulled from the host's writer feeder to GIF;
 * transparent parts become the transparent index) of it. The picture work is
 * GifCodec.c's, the plug-in glue the shared translator glue's. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"
#include "GifCodec.h"

PEX_GUID(kGifClass, 0x6A1F3C20, 0x51D2, 0x4E07, 0x9B, 0x47, 0x47, 0x49, 0x46, 0x38, 0x39, 0x61);

static int TgSignatureMatches(const uint8_t* head, size_t n) {
    return n >= 6 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0);
}

#define TG_CLASS kGifClass
#define TG_CODEC_OK GIFCODEC_OK
#define TG_CODEC_TOO_LARGE GIFCODEC_TOO_LARGE
#define TG_CODEC_NO_MEMORY GIFCODEC_NO_MEMORY
#define TG_MAX_FILE GIF_MAX_FILE
#define TG_MAX_SIDE 65535 /* the format's field width; the pixel count limits first */
#define TG_MAX_PIXELS GIF_MAX_PIXELS
#define TG_DECODE GifDecode
#define TG_ENCODE GifEncode
#define TG_FORMAT_NAME "kPexCfFormat_GIF"
#define TG_DISPLAY_NAME "GIF"
#define TG_EXTENSION "gif"
#define TG_FILE_TYPE 0x47494666u /* "GIFf" */
#define TG_FILTER_TEXT "GIF image\0*.gif"
#include "plugins/common/TranslatorGlue.inc"
