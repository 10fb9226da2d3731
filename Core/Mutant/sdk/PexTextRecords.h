#ifndef IW_PEX_TEXT_RECORDS_H
#define IW_PEX_TEXT_RECORDS_H
/* The records of the text operations, packed as they cross the interface.
 * Values are 16.16 points unless said otherwise. */

#include <stdint.h>

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A font asked for by IWIFindFont, 516 bytes: by PostScript name when
 * byPsName is 1, else by family name and style index. A subset tag
 * ("ABCDEF+"), a trailing "012" and a leading "Gen_" or "Gen " are taken
 * off the name. Font and family names handed out are at most
 * PEX_FONT_NAME_MAX bytes with their terminator. */
#define PEX_FONT_NAME_MAX 260
typedef struct PexFontRequest {
    char psName[256];     /* 0 */
    char familyName[256]; /* 256 */
    int16_t style;        /* 512 */
    uint8_t byPsName;     /* 514 */
    uint8_t reserved;     /* 515 */
} PexFontRequest;

#pragma pack(push, 1)
/* One composed line of a text element (IWITextGetLine), 65 bytes. */
typedef struct PexTextLine {
    PexFixedMatrix matrix; /* 0: the line's own transform (text on a path), else the identity */
    int32_t x;             /* 28: horizontal start */
    int32_t baseline;      /* 32 */
    int32_t width;         /* 36: width available to the line */
    int32_t firstChar;     /* 40: stored position of the first character */
    int32_t charCount;     /* 44: stored characters in the line */
    int32_t lineValueA;    /* 48: the line's descent (0 for a missing line) */
    int32_t lineValueB;    /* 52: the line's height (1.0 for a missing line) */
    int32_t lineValueC;    /* 56: the baseline step (1.0 for a missing line) */
    uint16_t lineFlags;    /* 60 */
    uint8_t lineByte;      /* 62 */
    uint8_t reserved;      /* 63 */
    uint8_t hasMatrix;     /* 64: 1 when matrix is the line's own */
} PexTextLine;
#pragma pack(pop)

#ifdef __cplusplus
}
static_assert(sizeof(PexTextLine) == 65, "PexTextLine is 65 bytes");
static_assert(sizeof(PexFontRequest) == 516, "PexFontRequest is 516 bytes");
#else
_Static_assert(sizeof(PexFontRequest) == 516, "PexFontRequest is 516 bytes");
_Static_assert(sizeof(PexTextLine) == 65, "PexTextLine is 65 bytes");
#endif

#endif /* IW_PEX_TEXT_RECORDS_H */
