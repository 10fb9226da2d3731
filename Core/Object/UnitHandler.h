#pragma once
// UnitHandler: a document's measurement settings: the unit lengths are shown
// and typed in, the ruler origin, the grid step and an optional user-defined
// unit. It formats 16.16 lengths in points as text in the unit and parses
// typed text (unit letters, + - * /) back into points.
//
// Unit codes: 0 points, 1 picas (12 pt; "1p6" is 18 pt), 2 inches, 3 decimal
// inches (72 pt), 4 millimetres, 5 kyu (quarter millimetres), 6 centimetres,
// 7 whole points, 8 user-defined. Unknown codes count as points.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/Fileable.h"

namespace iw {

class MList;

inline constexpr int16_t kUnitPoints = 0;
inline constexpr int16_t kUnitPicas = 1;
inline constexpr int16_t kUnitInches = 2;
inline constexpr int16_t kUnitDecimalInches = 3;
inline constexpr int16_t kUnitMillimetres = 4;
inline constexpr int16_t kUnitKyu = 5;
inline constexpr int16_t kUnitCentimetres = 6;
inline constexpr int16_t kUnitWholePoints = 7;
inline constexpr int16_t kUnitCustom = 8;

inline constexpr size_t kCustomUnitNameBytes = 260;
// Typed values must lie in -32768 <= v < 32768 points.
inline constexpr double kMaxTypedPoints = 32768.0;
// Coordinates typed are clamped to the width of the coordinate range.
inline constexpr double kMaxCoordPoints = 16164.0;

// The user-defined unit as it travels between handlers and dialogs.
struct CustomUnit {
    char name[kCustomUnitNameBytes] = {};
    Fixed num = 0;  // a length in points is divided by num and multiplied by den
    Fixed den = 0;
    int32_t word = 0;  // stored and copied only
    int16_t base = 0;
    int16_t display = 0;
    int16_t flag = 0;  // 1 for the built-in settings
};

class UnitHandler : public Fileable {
    IW_OBJECT_CLASS(UnitHandler, classid::kUnitHandler)
    IW_CLONEABLE(UnitHandler)
public:
    UnitHandler() = default;

    // Points, no user-defined unit (name empty, num and den 0), flag 1.
    Object* Init(int32_t classId) override;

    // The unit, the built-in user-unit fields (num = den = 1.0, flag 1) and
    // the grid step of the unit: inches 9/1, decimal inches 72/10, the
    // metric units 1800/127 (5 mm), others 6/1.
    void SetUnits(int16_t code);
    int16_t GetUnits() const { return unitCode_; }
    // Switches to unit 8 with the record's fields.
    void SetCustomUnit(const CustomUnit& unit);
    void GetCustomUnit(CustomUnit* unit) const;
    // Stored only when num > 0 and den >= 0.
    void SetGrid(int32_t num, int32_t den);
    void GetGrid(int32_t* num, int32_t* den) const;
    // num / den; 0 when either is not positive.
    double GridAsDouble() const;
    // The absolute value as a fraction.
    void SetGridFromDouble(double value);
    void SetOrigin(Fixed x, Fixed y);
    Fixed GetOriginX() const { return originX_; }
    Fixed GetOriginY() const { return originY_; }
    // The user-defined unit's units per inch (customDen / customNum times the
    // base unit's units per inch), truncated to 16 bits.
    int16_t CustomUnitsPerInch() const;

    // The length in the unit; with trim, trailing zeros (and a bare point)
    // go; the point becomes the locale's separator.
    std::string FormatValue(Fixed value, bool trim) const;
    // value less the origin of the axis (0 x, 1 y).
    std::string FormatCoord(int32_t axis, Fixed value, bool trim) const;
    std::string FormatCoordTrimmed(int32_t axis, Fixed value) const { return FormatCoord(axis, value, true); }
    std::string FormatDouble(double value) const;

    // Parses typed text into points (see the file's top); with step > 0 the
    // result is rounded to the step in the handler's unit. True when
    // -32768 <= v < 32768 (v stored), else false with 0 stored; overflow is
    // -1 below, 1 above, else 0.
    bool ParseToPoints(std::string_view text, double* value, double step, int32_t* overflow) const;
    // ParseToPoints with step 0; 0 when it fails.
    double ParseValue(std::string_view text, int32_t* overflow) const;
    // As 16.16 (step 16.16 too); 0 when it fails.
    Fixed ParseFixed(std::string_view text, Fixed* value, Fixed step, int32_t* overflow) const;
    // Step 0, rounded to 0.0001 point, clamped to +-16164 points, plus the
    // origin of the axis.
    Fixed ParseCoord(int32_t axis, std::string_view text, int32_t* overflow) const;

    // unitCode; origin, grid, custom num and den (six 32-bit values); the
    // custom name (NUL-terminated, at most 259 characters); customWord;
    // custom base, display and flag.
    void FileFields(NoteableStream& stream) override;

protected:
    UnitHandler(const UnitHandler& other) = default;
    void SwapMembers(Object& other) override;

private:
    // The base unit's points per unit and the user unit's factor (num/den,
    // 1 when either is 0).
    double CustomFactor() const;

    int16_t unitCode_ = 0;
    Fixed originX_ = 0;
    Fixed originY_ = 0;
    int32_t gridNum_ = 6;
    int32_t gridDen_ = 1;
    CustomUnit custom_;
};

// A new handler (count 0), initialised; -108 when memory runs out.
UnitHandler* NewUnitHandler();
// The factor of the unit code: 12, 72, 72, 72/25.4, 72/101.6, 72/2.54; 1 for
// the others.
double PointsPerUnit(int16_t code);
// RoundToStep: halves round away from zero; with limit > 1 the step grows
// tenfold while |value / step| exceeds limit.
double RoundToStep(double value, double step, double limit);
// The custom unit's name into buffer (a 260-byte buffer); false for a null
// buffer or handler.
bool GetCustomUnitName(const UnitHandler* handler, char* buffer);
// Looks through a list of handlers for a user-defined unit of that name:
// whether found, its index, and how many entries looked at have a flag
// other than 1.
bool FindCustomUnit(const MList* handlers, std::string_view name, int32_t* index, int32_t* count);

}  // namespace iw
