#pragma once
// The property names of the named-property protocol (GetIntProp,
// GetShortProp, GetObjectProp, GetPointProp and their setters). Inspector
// pages, the property command, the plug-in interface and the importers reach
// object settings by these interned names, compared by identity.
//
// The 66 names are interned in the order of the enumeration below, once per
// process state (InternPropertyNames); PropName answers the shared name.

#include <cstdint>

#include "Core/Object/MName.h"

namespace iw {

enum class Prop : uint8_t {
    kAlignment2,     // answered by no class
    kAngle,          // 32-bit: angle of a graded or tiled fill
    kArrow1,         // object: start arrowhead of a stroke
    kArrow2,         // object: end arrowhead of a stroke
    kAutocurvature,  // short: automatic curvature of point i
    kBlendMode,
    kBlendOrder,
    kBcp1Location,   // point: incoming control point of point i
    kBcp2Location,   // point: outgoing control point of point i
    kCentered,       // answered by no class
    kCenterX,
    kCenterY,
    kClosed,         // short: closed flag of a path
    kColor,          // object: the colour of a fill or stroke
    kColor2,
    kColorCount,     // answered by no class
    kComplexProc,
    kCount,          // short: number of points
    kCropOffsetX,
    kCropOffsetY,
    kCropWidth,
    kCropHeight,
    kDash,
    kEvenOdd,        // short: even-odd fill rule
    kFinish,
    kFlatness,       // short: PostScript flatness of a figure
    kFromList,
    kFullRect,
    kHeight,         // 32-bit: height of an element's geometric box
    kKeepCrop,
    kLength,
    kLineCap,
    kLineJoin,
    kLocation,       // point: anchor of point i
    kMiterLimit,
    kNextSelected,
    kOffsetX,
    kOffsetY,
    kOriList,
    kOverprint,
    kColorList,
    kPercentage,
    kPointType,
    kPostScript,
    kPosX,           // 32-bit: left edge of an element's geometric box
    kPosY,           // 32-bit: top edge
    kProcId,
    kProcType,
    kRotate,
    kRoundness,
    kScaleX,
    kScaleY,
    kSel1,
    kSel2,
    kShowPath,
    kSpacing,
    kStart,
    kSteps,
    kTaper,
    kTile,
    kToList,
    kTransparent,
    kVisible,
    kWidth,          // 32-bit: width of an element's box; a stroke's line width
    kXformAsUnit,    // short: a group transformed as a unit
    kRadMode,
};

inline constexpr int kPropertyNameCount = 66;

// The stored text of a property name.
const char* PropText(Prop p);

// Interns the 66 names in table order (once per process state; later calls
// do nothing). -108 when the name table cannot grow.
void InternPropertyNames();

// The shared name of a property (the table is interned on first use).
MName* PropName(Prop p);

}  // namespace iw
