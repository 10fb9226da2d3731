/* Records of the whole-document operations (IPexIw60Callback 32 to 38 and
 * IPexIw80Callback 51, 56): a document's output options, the print
 * settings record, and the plug-in's out point. Plain C, native byte
 * order. */
#ifndef IW_PEX_DOC_RECORDS_H
#define IW_PEX_DOC_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The output options of a document (IWIGetOutputOptions and
 * IWISetOutputOptions). version must be 0. A zero outputValue24435 or
 * outputPercent24427 is stored as 0; otherwise 8 to 255 and 1 to 100.
 * outputChoice is 0 to 3 (a 16-bit value in a 32-bit slot). The three
 * option bytes are 1 when their bit of the options word is clear. */
typedef struct PexOutputOptions {
    int32_t version;
    int32_t outputValue24435;
    int32_t outputPercent24427;
    int32_t outputChoice;
    uint8_t optionBit7;
    uint8_t optionBit8;
    uint8_t optionBit14;
    uint8_t viewOption;
    uint8_t outputFlag24515;
    uint8_t reserved[3];
} PexOutputOptions;

/* The print settings record (IWIGetPrintInfo, IWIPrintWithInfo): 1390
 * bytes at fixed offsets. Reading fills every value and clears every set
 * flag; printing applies the values whose set flag (a byte) is 1. The two
 * long texts are 256 bytes each (so that they end before the value at 548
 * and the page range at 808); every text is cut to its size less one and
 * ends with a zero. The output description is a path of at most 259
 * characters at 820, present when the byte at 1368 is 1. */
#define PEX_PRINT_INFO_BYTES 1390
typedef struct PexPrintInfo {
    unsigned char bytes[PEX_PRINT_INFO_BYTES];
} PexPrintInfo;

#define PEX_PRINT_VERSION 0            /* 32-bit, must be 0 */
#define PEX_PRINT_SETTINGS_FILE 4      /* char[256], set flag 1332 */
#define PEX_PRINT_SETUP_COUNT 260      /* 32-bit, set flag 1337 */
#define PEX_PRINT_FLATNESS 264         /* 32-bit, set flag 1344 */
#define PEX_PRINT_PAPER_HEIGHT 268     /* 16.16, set flags 1353 and 1354 */
#define PEX_PRINT_PAPER_WIDTH 272      /* 16.16 */
#define PEX_PRINT_SCALE 276            /* 16.16, set flag 1355 */
#define PEX_PRINT_VALUE_15412 280      /* 16.16, set flag 1362 */
#define PEX_PRINT_OVERLAP 284          /* 16.16, set flag 1363 */
#define PEX_PRINT_TILING 288           /* 32-bit, set flag 1364 */
#define PEX_PRINT_TRANSFER_NAME 292    /* char[256], set flag 1367 */
#define PEX_PRINT_SCREEN_FREQUENCY 548 /* 16.16, set flag 1374 */
#define PEX_PRINT_INCLUDE_FILE 552     /* char[256], set flag 1375 */
#define PEX_PRINT_FIRST_PAGE 808       /* 16-bit, from 1 */
#define PEX_PRINT_LAST_PAGE 812        /* 16-bit */
#define PEX_PRINT_COPIES 816           /* 16-bit, 1 to 1000 when printing */
#define PEX_PRINT_DESCRIPTION 820      /* char[260]: the output description's path */
#define PEX_PRINT_DESCRIPTION_PRESENT 1368
#define PEX_PRINT_DESCRIPTION_SET 1369

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(PexOutputOptions) == 24);
static_assert(offsetof(PexOutputOptions, outputFlag24515) == 20);
static_assert(sizeof(PexPrintInfo) == PEX_PRINT_INFO_BYTES);
#endif

#endif
