#ifndef IW_PEX_TEXT_RECORDS_H
#define IW_PEX_TEXT_RECORDS_H
/* The records of the text operations, packed as they cross the interface.
 * Values are 16.16 points unless said otherwise. */

#include <stddef.h>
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

/* The font metrics of IWIGetFontMetrics, 9078 bytes. Values marked 16.16
 * are thousandths of the em as 16.16 numbers (a face bound at 1000 units).
 * The three reference fields do not hold addresses: a 32-bit field cannot
 * hold one in a 64-bit program. They hold the offset of the field they name
 * from the start of the record (0 while there is none); PEX_FONT_METRICS_AT
 * turns one into an address. */
#define PEX_FONT_METRICS_WIDTHS 16
#define PEX_FONT_METRICS_FIRST_CHAR 8208
#define PEX_FONT_METRICS_LAST_CHAR 8212
#define PEX_FONT_METRICS_AT(record, offset) ((offset) ? (const void*)((const char*)(record) + (offset)) : (const void*)0)
#pragma pack(push, 1)
typedef struct PexFontMetrics {
    uint32_t widths;            /* 0: PEX_FONT_METRICS_WIDTHS once the widths are filled, else 0 */
    uint32_t firstCharPtr;      /* 4: PEX_FONT_METRICS_FIRST_CHAR */
    uint32_t lastCharPtr;       /* 8: PEX_FONT_METRICS_LAST_CHAR */
    int32_t widthsValid;        /* 12: 1 once the widths are filled */
    int32_t widthTable[1024][2]; /* 16: per code from firstChar: width (16.16), then 0 */
    int32_t firstChar;          /* 8208: 32 until the system font is read */
    int32_t lastChar;           /* 8212: 255 until the system font is read */
    int32_t ascent;             /* 8216: 16.16 */
    int32_t descent;            /* 8220: 16.16 */
    int32_t capHeight;          /* 8224: whole thousandths, 0.85 ascent */
    int32_t fontBBox[4];        /* 8228: 16.16 left, bottom, right, top */
    int32_t italicAngle;        /* 8244: 16.16 degrees */
    int32_t reserved8248;
    int32_t avgWidth;           /* 8252: 16.16 */
    int32_t reserved8256;
    int32_t leading;            /* 8260: 16.16 external leading */
    int32_t maxWidth;           /* 8264: 16.16 */
    int32_t reserved8268;
    int32_t halfHeight;         /* 8272: 16.16, (ascent + descent) / 2 */
    int32_t reserved8276;
    int32_t reserved8280;
    int32_t xHeight;            /* 8284: whole thousandths, 0.6 ascent */
    char psName[512];           /* 8288: at most 255 characters */
    char styledName[256];       /* 8800: TrueType faces: "Family", ",Bold", ",Italic", ",BoldItalic" */
    int16_t styleBits;          /* 9056: 1 bold, 2 italic */
    uint8_t isTrueType;         /* 9058 */
    uint8_t isTextFont;         /* 9059 */
    uint8_t fixedPitch;         /* 9060 */
    uint8_t systemFontRead;     /* 9061: 1, then 16 once the system font is read */
    uint8_t symbolCharset;      /* 9062 */
    uint8_t reserved9063;
    uint8_t charsetSupported;   /* 9064: 1 */
    uint8_t reserved9065[4];
    uint8_t flag9069;           /* 9069: 1 */
    uint8_t flags9070[8];       /* 9070: 0; 9072 to 9074 1 once read, 9077 1 with outline metrics */
} PexFontMetrics;
#pragma pack(pop)

/* Character attributes of a text range, 570 bytes: the fields of the 32-bit
 * layout in its order, fill and stroke (fill and stroke objects) as
 * pointers; the 32-bit offsets stand in brackets. The set flags say which
 * values a set operation applies; reading fills every value and clears
 * every flag. */
#pragma pack(push, 1)
typedef struct TextCharAttrs {
    char fontName[256];       /* 0: family name */
    char psName[256];         /* 256: PostScript name */
    void* fill;               /* 512 */
    void* stroke;             /* 520 (516) */
    int32_t horizontalScale;  /* 528 (520): 1.0 = 100 % */
    int32_t leading;          /* 532 (524): read by leadingMode */
    int32_t baselineShift;    /* 536 (528): points */
    int32_t rangeKerning;     /* 540 (532): fraction of the em */
    int32_t pointSize;        /* 544 (536) */
    int16_t styleIndex;       /* 548 (540) */
    int16_t leadingMode;      /* 550 (542): 0 added, 1 absolute, 2 multiple */
    uint8_t keepOnSameLine;   /* 552 (544) */
    uint8_t hyphenationFlag;  /* 553 (545) */
    uint8_t setFill;          /* 554 (546) */
    uint8_t setStroke;
    uint8_t setKeepOnSameLine;
    uint8_t setHyphenationFlag;
    uint8_t setHorizontalScale;
    uint8_t setLeadingMode;
    uint8_t setLeading;
    uint8_t setBaselineShift;
    uint8_t setRangeKerning;
    uint8_t setStyle;
    uint8_t setPointSize;
    uint8_t setFontName;      /* 565 (557) */
    uint8_t usePsName;        /* 566 (558): apply psName before fontName */
    uint8_t isTrueType;       /* 567 (559): read only */
    uint8_t isTextFont;       /* 568 (560): read only */
    uint8_t charsetSupported; /* 569 (561): read only, 1 */
} TextCharAttrs;

/* Paragraph attributes of a text range, 68 bytes. */
typedef struct TextParaAttrs {
    int32_t indentC;          /* 0: 5636 */
    int32_t indentA;          /* 4: 5652 */
    int32_t indentB;          /* 8: 5732 */
    int32_t spaceBefore;      /* 12 */
    int32_t spaceAfter;       /* 16 */
    int32_t wordSpaceMin;     /* 20 */
    int32_t wordSpaceOpt;     /* 24 */
    int32_t wordSpaceMax;     /* 28 */
    int32_t letterSpaceMin;   /* 32 */
    int32_t letterSpaceOpt;   /* 36 */
    int32_t letterSpaceMax;   /* 40 */
    int32_t paraValue5700;    /* 44 */
    int32_t paraValue5724;    /* 48 */
    int16_t alignment;        /* 52: 0 left, 1 right, 2 centred, 3 justified */
    int16_t paraCount5643;    /* 54 */
    uint8_t paraFlag5610;     /* 56 */
    uint8_t paraFlag5618;     /* 57 */
    uint8_t setAlignment;     /* 58 */
    uint8_t setIndents;
    uint8_t setSpacing;
    uint8_t setWordSpacing;
    uint8_t setLetterSpacing;
    uint8_t setParaValue5700;
    uint8_t setParaCount5643;
    uint8_t setParaValue5724;
    uint8_t setParaFlag5610;
    uint8_t setParaFlag5618;  /* 67 */
} TextParaAttrs;
#pragma pack(pop)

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

/* East Asian character attributes (version 2 adds the 6083 value and its
 * flag). The initialisers leave version and the version 2 fields alone;
 * nothing past the last flag is ever written. */
typedef struct DbcsCharAttrs {
    int32_t version;          /* 0: 2 for the second version */
    int32_t charset;          /* 4: read only, the run's font character set */
    int32_t verticalScale;    /* 8: 6060, 1.0 = 100 % */
    int32_t charMode5971;     /* 12: 0, 1 or 2 */
    int32_t charValue6083;    /* 16: version 2, a 16-bit value */
    uint8_t setVerticalScale; /* 20 */
    uint8_t setCharMode5971;  /* 21 */
    uint8_t setCharValue6083; /* 22: version 2 */
} DbcsCharAttrs;

/* East Asian paragraph attributes (version 2 adds 6074 and its flag). */
typedef struct DbcsParaAttrs {
    int32_t version;          /* 0: 2 for the second version */
    int32_t cjkSpaceMin;      /* 4: 5892 */
    int32_t cjkSpaceOpt;      /* 8: 5908 */
    int32_t cjkSpaceMax;      /* 12: 5900 */
    int32_t paraMode5915;     /* 16: Japanese edition only */
    int32_t paraMode5923;     /* 20: Japanese edition only */
    uint8_t paraFlag5987;     /* 24: Japanese edition only, 1 or 0 */
    uint8_t pad25[3];
    int32_t paraValue6044;    /* 28: Japanese edition only */
    int32_t paraValue6052;    /* 32: Japanese edition only */
    uint8_t paraByte6027;     /* 36: Japanese edition only */
    uint8_t paraByte6035;     /* 37: Japanese edition only */
    uint8_t paraFlag5978;     /* 38 */
    uint8_t paraFlag6074;     /* 39: version 2, Japanese edition only */
    uint8_t setCjkSpacing;    /* 40 */
    uint8_t setParaMode5915;
    uint8_t setParaMode5923;
    uint8_t setParaFlag5978;
    uint8_t setParaFlag5987;
    uint8_t setParaByte6027;
    uint8_t setParaByte6035;
    uint8_t setParaValue6044;
    uint8_t setParaValue6052; /* 48 */
    uint8_t setParaFlag6074;  /* 49: version 2 */
} DbcsParaAttrs;
#pragma pack(pop)

#ifdef __cplusplus
}
static_assert(sizeof(PexTextLine) == 65, "PexTextLine is 65 bytes");
static_assert(sizeof(PexFontRequest) == 516, "PexFontRequest is 516 bytes");
static_assert(sizeof(PexFontMetrics) == 9078, "PexFontMetrics is 9078 bytes");
static_assert(sizeof(TextCharAttrs) == 570 && offsetof(TextCharAttrs, horizontalScale) == 528);
static_assert(offsetof(TextCharAttrs, styleIndex) == 548 && offsetof(TextCharAttrs, setFill) == 554);
static_assert(offsetof(TextCharAttrs, charsetSupported) == 569);
static_assert(sizeof(TextParaAttrs) == 68 && offsetof(TextParaAttrs, alignment) == 52);
static_assert(offsetof(TextParaAttrs, paraFlag5610) == 56 && offsetof(TextParaAttrs, setParaFlag5618) == 67);
static_assert(offsetof(PexFontMetrics, widthTable) == PEX_FONT_METRICS_WIDTHS);
static_assert(offsetof(PexFontMetrics, firstChar) == PEX_FONT_METRICS_FIRST_CHAR);
static_assert(offsetof(PexFontMetrics, lastChar) == PEX_FONT_METRICS_LAST_CHAR);
static_assert(offsetof(PexFontMetrics, ascent) == 8216 && offsetof(PexFontMetrics, fontBBox) == 8228);
static_assert(offsetof(PexFontMetrics, italicAngle) == 8244 && offsetof(PexFontMetrics, avgWidth) == 8252);
static_assert(offsetof(PexFontMetrics, leading) == 8260 && offsetof(PexFontMetrics, maxWidth) == 8264);
static_assert(offsetof(PexFontMetrics, halfHeight) == 8272 && offsetof(PexFontMetrics, xHeight) == 8284);
static_assert(offsetof(PexFontMetrics, psName) == 8288 && offsetof(PexFontMetrics, styledName) == 8800);
static_assert(offsetof(PexFontMetrics, styleBits) == 9056 && offsetof(PexFontMetrics, charsetSupported) == 9064);
static_assert(offsetof(PexFontMetrics, flag9069) == 9069 && offsetof(PexFontMetrics, flags9070) == 9070);
static_assert(sizeof(DbcsCharAttrs) == 23 && offsetof(DbcsCharAttrs, setVerticalScale) == 20);
static_assert(sizeof(DbcsParaAttrs) == 50 && offsetof(DbcsParaAttrs, paraValue6044) == 28);
static_assert(offsetof(DbcsParaAttrs, paraFlag6074) == 39 && offsetof(DbcsParaAttrs, setCjkSpacing) == 40);
#else
_Static_assert(sizeof(PexFontRequest) == 516, "PexFontRequest is 516 bytes");
_Static_assert(sizeof(PexTextLine) == 65, "PexTextLine is 65 bytes");
_Static_assert(sizeof(PexFontMetrics) == 9078, "PexFontMetrics is 9078 bytes");
_Static_assert(sizeof(TextCharAttrs) == 570, "TextCharAttrs is 570 bytes");
_Static_assert(sizeof(TextParaAttrs) == 68, "TextParaAttrs is 68 bytes");
_Static_assert(offsetof(PexFontMetrics, firstChar) == PEX_FONT_METRICS_FIRST_CHAR, "firstChar at 8208");
_Static_assert(offsetof(PexFontMetrics, psName) == 8288, "psName at 8288");
_Static_assert(offsetof(PexFontMetrics, flags9070) == 9070, "flags at 9070");
_Static_assert(sizeof(DbcsCharAttrs) == 23, "DbcsCharAttrs is 23 bytes");
_Static_assert(sizeof(DbcsParaAttrs) == 50, "DbcsParaAttrs is 50 bytes");
#endif

#endif /* IW_PEX_TEXT_RECORDS_H */
