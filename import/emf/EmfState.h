#pragma once
// The player's state and the handlers' shared helpers (the player, its
// mapping and shapes, its text and bitmaps).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/BuildingUtilities.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "import/emf/EmfRecords.h"

namespace iw {

class BasicFill;
class BasicLine;
class DBIF;
class DataList;
class KVXFont;
class MName;

namespace emf {

// Map modes of the format.
inline constexpr int16_t kMapText = 1, kMapLoMetric = 2, kMapHiMetric = 3, kMapLoEnglish = 4,
                         kMapHiEnglish = 5, kMapTwips = 6, kMapIsotropic = 7, kMapAnisotropic = 8;
// The unit factor of the scale computation, as the header sets it.
inline constexpr double kUnitFactor = 2230044.4444444445;
// A stroke's miter limit: 3.8637 as 16.16.
inline constexpr Fixed kMiterLimit = 253212;
// Path flags: closed, even-odd fill, the per-shape bit.
inline constexpr uint16_t kPathClosed = 1, kPathEvenOdd = 2, kPathShape = 4;
// Mapping flags: the map mode is fixed, a viewport extent was set.
inline constexpr uint16_t kMapFixed = 1, kViewportSet = 2;

struct FontState {
    std::string face;       // the face name
    int16_t size = 12;      // points
    int16_t style = 0;      // bit 0 bold, bit 1 italic
    Fixed escapement = 0;   // 16.16 degrees
    FixedMatrix rotation = kIdentityMatrix;
    OPtr<MName> name;
    OPtr<KVXFont> font;
    Fixed ascent = 0, descent = 0;
};

// What a save-state record saves and a restore-state record brings back.
struct Graphics {
    DBIF* dbif = nullptr;
    FixedPoint position{0, 0};
    Fixed fx = kFixedOne, fy = -kFixedOne;
    double sx = 1.0, sy = 1.0;
    double unitFactor = 0;
    int32_t wox = 0, woy = 0, vox = 0, voy = 0;
    int16_t mapMode = kMapText;
    uint16_t pathFlags = kPathEvenOdd;
    uint16_t mapFlags = 0;
    Fixed pageWidth = 0, pageHeight = 0;
    uint32_t textColor = 0, backColor = 0;
    uint16_t textAlign = 0;
    int32_t wex = 0, wey = 0, vex = 0, vey = 0;
    FixedMatrix world = kIdentityMatrix;
    FontState font;
    OPtr<BasicLine> stroke;
    OPtr<BasicFill> fill;
    bool embedding = false;
};

struct PlayerState : Graphics {
    // Not saved: the record, the object table and the embedded document.
    const Record* record = nullptr;
    // The building stack's depth with the picture group on top (0 before
    // the header and after the end).
    int32_t pictureDepth = 0;
    std::vector<std::vector<uint8_t>> objects;
    OPtr<DataList> embedded;
    int32_t embeddedOffset = 0;
    std::vector<Graphics> saved;
};

// Colours.
RGBRec16 ColorRefToRGB(uint32_t colorRef);
void PushColor(PlayerState& s, const RGBRec16& rgb, bool apply);

// Mapping (EmfMapCoords and its forms).
FixedPoint MapCoords(const PlayerState& s, int32_t x, int32_t y, bool relative);
FixedPoint MapPoint(const PlayerState& s, int32_t x, int32_t y);
FixedRect MapRect(const PlayerState& s, int32_t left, int32_t top, int32_t right, int32_t bottom);
void RecomputeScale(PlayerState& s);
void ApplyFill(PlayerState& s);
void ApplyStroke(PlayerState& s);
void ClearAttrs(PlayerState& s);
void EndShape(PlayerState& s, bool withWorld);

// The handlers by record type; each answers whether it knew the type.
bool PlayMappingRecord(PlayerState& s, const Record& r);
bool PlayShapeRecord(PlayerState& s, const Record& r);
bool PlayTextOrBitmapRecord(PlayerState& s, const Record& r);

// Fonts.
void InitFont(PlayerState& s);
void SelectFont(PlayerState& s, const uint8_t* logfont, bool wideName);
Fixed TextWidth(PlayerState& s, const std::string& bytes);

}  // namespace emf
}  // namespace iw
