#pragma once
// The text tag catalogue: the ids of the paragraph, character, effect,
// inline-graphic and hanging-punctuation tags that every text part shares.
// The type is in the id's low three bits (1 object, 2 Boolean, 3 integer,
// 4 fixed); ids from 16384 on are memory only. The container's tags are in
// ContainerTagIds.h; the styled text's stay with its class (TString.h).

#include "Core/Object/Tag.h"

namespace iw::tag {

// ---- Styles
inline constexpr TagId kStyleName = 801;       // the style a tag set uses
inline constexpr TagId kNextStyle = 5961;      // a style's next style
inline constexpr TagId kPendingMarker = 5961;  // (the same id as the font change names it)

// ---- Paragraph tags
inline constexpr TagId kAlignment = 5603;          // 0 left, 1 right, 2 centre, 3 justified
inline constexpr TagId kHyphenate = 5610;
inline constexpr TagId kNoHyphenateCaps = 5618;
inline constexpr TagId kHangingPunctuation = 5625;  // the hanging-punctuation object
inline constexpr TagId kFirstIndent = 5636;         // relative to the left indent
inline constexpr TagId kKeepLines = 5643;           // minimum lines of a paragraph in a column
inline constexpr TagId kLeftIndent = 5652;
inline constexpr TagId kLetterSpaceMax = 5660;
inline constexpr TagId kWordSpaceMax = 5668;
inline constexpr TagId kHyphenLines = 5675;  // consecutive hyphenated lines
inline constexpr TagId kLetterSpaceMin = 5684;
inline constexpr TagId kWordSpaceMin = 5692;
inline constexpr TagId kFlushZone = 5700;
inline constexpr TagId kLetterSpaceOpt = 5708;
inline constexpr TagId kWordSpaceOpt = 5716;
inline constexpr TagId kRaggedWidth = 5724;
inline constexpr TagId kRightIndent = 5732;
inline constexpr TagId kRuleFlags = 5739;
inline constexpr TagId kRuleLength = 5748;
inline constexpr TagId kTextScale = 5756;  // the applied copyfit scale
inline constexpr TagId kSpaceAfter = 5764;
inline constexpr TagId kSpaceBefore = 5772;
inline constexpr TagId kTabTable = 5777;
inline constexpr TagId kDecimalChar = 5883;
inline constexpr TagId kCjkSpaceMin = 5892;
inline constexpr TagId kCjkSpaceMax = 5900;
inline constexpr TagId kCjkSpaceOpt = 5908;
inline constexpr TagId kKinsokuMode = 5915;
inline constexpr TagId kJapaneseJustify = 5923;
inline constexpr TagId kTabMarks = 5929;  // tab leaders: one character per explicit stop
inline constexpr TagId kVerticalRun = 5978;  // the first line uses 22044 instead of 5636
inline constexpr TagId kJapaneseLineStart = 5987;
inline constexpr TagId kJapaneseSwitch1 = 6027;
inline constexpr TagId kJapaneseSwitch2 = 6035;
inline constexpr TagId kJapaneseAmount1 = 6044;
inline constexpr TagId kJapaneseAmount2 = 6052;
inline constexpr TagId kJapaneseFlag = 6074;  // a Boolean paragraph option of the Japanese composer
inline constexpr TagId kParaMemoryOnly = 22027;
inline constexpr TagId kVerticalFirstIndent = 22044;

// ---- Character tags
inline constexpr TagId kBaselineShift = 5788;
inline constexpr TagId kNoBreak = 5794;
inline constexpr TagId kNoHyphenate = 5802;
inline constexpr TagId kTextEffect = 5809;
inline constexpr TagId kTextFill = 5817;
inline constexpr TagId kFont = 5825;
inline constexpr TagId kInlineGraphic = 5833;
inline constexpr TagId kHorizontalScale = 5844;
inline constexpr TagId kLeading = 5852;
inline constexpr TagId kLeadingMode = 5859;  // 0 size + value, 1 value, 2 size x value
inline constexpr TagId kRangeKern = 5868;
inline constexpr TagId kDefaultsExtra = 5868;  // (range kerning, as the defaults name it)
inline constexpr TagId kTextStroke = 5873;
inline constexpr TagId kFontSizePart = 5940;  // the font's components, in styles
inline constexpr TagId kFontFamilyPart = 5945;
inline constexpr TagId kFontStylePart = 5955;
inline constexpr TagId kPendingSize = 5940;  // (the same components, as the font change names them)
inline constexpr TagId kPendingFamily = 5945;
inline constexpr TagId kPendingStyle = 5955;
inline constexpr TagId kCjkGroupMode = 5971;  // 2: a horizontal group inside vertical text
inline constexpr TagId kOldCjkGroupMode = 5970;
inline constexpr TagId kOldTextEffect = 5993;
inline constexpr TagId kCjkVerticalScale = 6060;
inline constexpr TagId kRunMergeKey = 6065;
inline constexpr TagId kCjkField = 6083;
inline constexpr TagId kCjkGroupChosen = 6090;
inline constexpr TagId kLayerStroke = 22009;  // memory-only stroke of an effect layer
inline constexpr TagId kLayerFill = 22017;
inline constexpr TagId kDefaultsExtraSwitch = 21987;  // attribute selection length

// ---- Inline graphics (the graphic's own set)
inline constexpr TagId kGraphicVerticalRunaround = 4876;
inline constexpr TagId kGraphicLeftRunaround = 4948;
inline constexpr TagId kGraphicRightRunaround = 5036;
inline constexpr TagId kGraphicAscent = 5092;
inline constexpr TagId kGraphicSize = 6004;
inline constexpr TagId kGraphicHeightDivisor = 6012;
inline constexpr TagId kGraphicDistanceDivisor = 6020;

// ---- Text effects (TEffect)
inline constexpr TagId kEffectKind = 6801;
inline constexpr TagId kEffectColor = 6841;
inline constexpr TagId kEffectColor2 = 6849;
inline constexpr TagId kEffectValueA = 6860;
inline constexpr TagId kEffectValueB = 6868;
inline constexpr TagId kEffectOverprint = 6874;
inline constexpr TagId kEffectCount = 6875;
inline constexpr TagId kEffectScale = 6876;

// ---- Hanging punctuation (a VMpObj)
inline constexpr TagId kHangingChars = 7041;   // a TextBlok of the hanging characters
inline constexpr TagId kHangingAmount = 7052;  // fraction of a character's width

}  // namespace iw::tag
