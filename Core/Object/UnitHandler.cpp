#include "Core/Object/UnitHandler.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"

namespace iw {

IW_REGISTER_CLASS(UnitHandler);

namespace {

// "%.<decimals>f" with ".".
std::string FixedDecimals(double v, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string Int(int32_t v) {
    return std::to_string(v);
}

// Whole units and the rest, "%dP%.4f": used for picas (rest in points) and
// for user units shown as "units and twelfths".
std::string WholeAndRest(double whole, double rest, bool minus) {
    std::string text = minus ? "-" : "";
    text += Int(static_cast<int32_t>(whole));
    text += 'P';
    text += FixedDecimals(std::fabs(rest), 4);
    return text;
}

std::string FormatPicas(double v) {
    double p = std::trunc(v / 12.0);
    double r = v - 12.0 * p;
    const bool minus = p == 0 && r < 0;
    if (std::fabs(12.0 - std::fabs(r)) < 0.00005) {
        p = p < 0 ? p - 1 : p + 1;
        r = 0;
    }
    return WholeAndRest(p, r, minus);
}

// Three decimals, halves away from zero.
std::string FormatKyu(double x) {
    const double thousandths = x >= 0 ? std::floor(x * 1000.0 + 0.5) : std::ceil(x * 1000.0 - 0.5);
    return FixedDecimals(thousandths / 1000.0, 3);
}

// The text of x (already in the unit) by a unit code of the display table.
std::string FormatInCode(double x, int16_t code) {
    switch (code) {
    case kUnitPicas:
        return FormatPicas(x * 12.0);
    case kUnitInches:
    case kUnitDecimalInches:
        return FixedDecimals(RoundToStep(x, 0.000005, 1000000), 6);
    case kUnitMillimetres:
    case kUnitCentimetres:
        return FixedDecimals(RoundToStep(x, 0.00005, 100000), 5);
    case kUnitKyu:
        return FormatKyu(x);
    case kUnitWholePoints:
        return FixedDecimals(RoundToStep(x, 1, 1000000), 1);
    default:
        return FixedDecimals(RoundToStep(x, 0.0001, 1000000), 4);
    }
}

constexpr std::string_view kUnitLetters = "pPiImMkKqQcCxX";

// The unit code of a unit letter (picas for "p", points handled apart).
int16_t LetterUnit(char c) {
    switch (c) {
    case 'p':
    case 'P':
        return kUnitPicas;
    case 'i':
    case 'I':
        return kUnitInches;
    case 'm':
    case 'M':
        return kUnitMillimetres;
    case 'k':
    case 'K':
    case 'q':
    case 'Q':
        return kUnitKyu;
    case 'c':
    case 'C':
        return kUnitCentimetres;
    default:
        return kUnitWholePoints;
    }
}

// One factor of a typed expression: a value in points when it carried a
// unit letter, else a bare number.
struct Factor {
    double value = 0;
    bool hasUnit = false;
};

class ExpressionReader {
public:
    explicit ExpressionReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    void Skip() { ++at_; }
    bool Stopped() const { return stopped_; }

    // Digits and ".", read as a number (0 when empty or not a number).
    double Number() {
        const size_t begin = at_;
        while (!AtEnd() && (std::isdigit(static_cast<unsigned char>(Peek())) || Peek() == '.'))
            ++at_;
        double v = 0;
        if (at_ > begin)
            std::from_chars(text_.data() + begin, text_.data() + at_, v);
        return v;
    }

    Factor ReadFactor() {
        Factor f;
        f.value = Number();
        const char c = Peek();
        if (AtEnd() || kUnitLetters.find(c) == std::string_view::npos)
            return f;
        Skip();
        f.hasUnit = true;
        if (c == 'p' || c == 'P') {
            if (Peek() == 't' || Peek() == 'T') {
                // Points; whatever follows "pt" is not read.
                Skip();
                stopped_ = true;
                return f;
            }
            f.value = f.value * 12.0 + Number();
            return f;
        }
        const int16_t unit = LetterUnit(c);
        f.value = unit == kUnitWholePoints ? std::round(f.value) : f.value * PointsPerUnit(unit);
        return f;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    bool stopped_ = false;
};

}  // namespace

double PointsPerUnit(int16_t code) {
    switch (code) {
    case kUnitPicas:
        return 12.0;
    case kUnitInches:
    case kUnitDecimalInches:
        return 72.0;
    case kUnitMillimetres:
        return 72.0 / 25.4;
    case kUnitKyu:
        return 72.0 / 101.6;
    case kUnitCentimetres:
        return 72.0 / 2.54;
    default:
        return 1.0;
    }
}

double RoundToStep(double value, double step, double limit) {
    if (step <= 0)
        return value;
    if (limit > 1)
        while (std::fabs(value / step) > limit)
            step *= 10;
    const double half = step / 2;
    if (value >= 0)
        return (value + half) - std::fmod(value + half, step);
    return (value - half) + std::fmod(std::fabs(value - half), step);
}

Object* UnitHandler::Init(int32_t classId) {
    Fileable::Init(classId);
    SetUnits(kUnitPoints);
    custom_ = CustomUnit{};
    custom_.flag = 1;
    return this;
}

void UnitHandler::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<UnitHandler&>(other);
    std::swap(unitCode_, o.unitCode_);
    std::swap(originX_, o.originX_);
    std::swap(originY_, o.originY_);
    std::swap(gridNum_, o.gridNum_);
    std::swap(gridDen_, o.gridDen_);
    std::swap(custom_, o.custom_);
}

void UnitHandler::SetUnits(int16_t code) {
    unitCode_ = code;
    custom_.base = code;
    custom_.display = code;
    custom_.flag = 1;
    custom_.num = kFixedOne;
    custom_.den = kFixedOne;
    custom_.name[0] = 0;
    switch (code) {
    case kUnitInches:
        gridNum_ = 9, gridDen_ = 1;
        break;
    case kUnitDecimalInches:
        gridNum_ = 72, gridDen_ = 10;
        break;
    case kUnitMillimetres:
    case kUnitKyu:
    case kUnitCentimetres:
        gridNum_ = 1800, gridDen_ = 127;
        break;
    default:
        gridNum_ = 6, gridDen_ = 1;
        break;
    }
}

void UnitHandler::SetCustomUnit(const CustomUnit& unit) {
    unitCode_ = kUnitCustom;
    custom_ = unit;
    custom_.name[kCustomUnitNameBytes - 1] = 0;
}

void UnitHandler::GetCustomUnit(CustomUnit* unit) const {
    if (unit)
        *unit = custom_;
}

void UnitHandler::SetGrid(int32_t num, int32_t den) {
    if (num > 0 && den >= 0) {
        gridNum_ = num;
        gridDen_ = den;
    }
}

void UnitHandler::GetGrid(int32_t* num, int32_t* den) const {
    if (num)
        *num = gridNum_;
    if (den)
        *den = gridDen_;
}

double UnitHandler::GridAsDouble() const {
    if (gridNum_ <= 0 || gridDen_ <= 0)
        return 0;
    return static_cast<double>(gridNum_) / gridDen_;
}

void UnitHandler::SetGridFromDouble(double value) {
    int32_t num = 0;
    int32_t den = 0;
    DoubleToRatio(std::fabs(value), &num, &den);
    SetGrid(num, den);
}

void UnitHandler::SetOrigin(Fixed x, Fixed y) {
    originX_ = x;
    originY_ = y;
}

double UnitHandler::CustomFactor() const {
    // A user unit without a conversion (num or den 0) counts as its base.
    if (custom_.num == 0 || custom_.den == 0)
        return 1.0;
    return FixedToDouble(custom_.num) / FixedToDouble(custom_.den);
}

int16_t UnitHandler::CustomUnitsPerInch() const {
    double perInch = 72.0;
    switch (custom_.base) {
    case kUnitPicas:
        perInch = 6.0;
        break;
    case kUnitInches:
    case kUnitDecimalInches:
        perInch = 1.0;
        break;
    case kUnitMillimetres:
        perInch = 25.4;
        break;
    case kUnitKyu:
        perInch = 101.6;
        break;
    case kUnitCentimetres:
        perInch = 2.54;
        break;
    default:
        break;
    }
    const double ratio = FixedToDouble(FixedDiv(custom_.den, custom_.num));
    return static_cast<int16_t>(static_cast<int32_t>(ratio * perInch));
}

std::string UnitHandler::FormatValue(Fixed value, bool trim) const {
    const double v = FixedToDouble(value);
    std::string text;
    switch (unitCode_) {
    case kUnitPicas:
        text = FormatPicas(v);
        break;
    case kUnitCustom: {
        const double x = v / CustomFactor() / PointsPerUnit(custom_.base);
        switch (custom_.display) {
        case kUnitPoints:
        case kUnitInches:
        case kUnitDecimalInches:
        case kUnitMillimetres:
        case kUnitKyu:
        case kUnitCentimetres:
        case kUnitWholePoints:
            text = FormatInCode(x, custom_.display);
            break;
        case kUnitPicas: {
            const double whole = std::trunc(x);
            text = WholeAndRest(whole, (x - whole) * 12.0, whole == 0 && x < 0);
            break;
        }
        default:
            text = FixedDecimals(RoundToStep(x, 0.00005, 100000), 6);
            break;
        }
        break;
    }
    default: {
        const int16_t code = unitCode_ >= kUnitPoints && unitCode_ <= kUnitWholePoints ? unitCode_ : kUnitPoints;
        text = FormatInCode(v / PointsPerUnit(code), code);
        break;
    }
    }
    if (trim)
        StripTrailingZeros(text);
    ToLocaleDecimalPoint(text);
    return text;
}

std::string UnitHandler::FormatCoord(int32_t axis, Fixed value, bool trim) const {
    if (axis == 0)
        value -= originX_;
    else if (axis == 1)
        value -= originY_;
    return FormatValue(value, trim);
}

std::string UnitHandler::FormatDouble(double value) const {
    return FormatValue(DoubleToFixed(value), true);
}

bool UnitHandler::ParseToPoints(std::string_view text, double* value, double step, int32_t* overflow) const {
    std::string clean;
    for (size_t i = 0; i < text.size() && i < 259; ++i)
        if (text[i] != ' ' && text[i] != '\0')
            clean.push_back(text[i]);
    ToCDecimalPoint(clean);

    const double unitPoints =
        unitCode_ == kUnitCustom ? PointsPerUnit(custom_.base) * CustomFactor() : PointsPerUnit(unitCode_);
    ExpressionReader in(clean);
    double sum = 0;
    while (!in.AtEnd() && !in.Stopped()) {
        double sign = 1;
        const char c = in.Peek();
        if (c == '+' || c == '-') {
            sign = c == '-' ? -1 : 1;
            in.Skip();
        } else if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'p' || c == 'P')) {
            break;
        }
        Factor term = in.ReadFactor();
        while (!in.Stopped() && (in.Peek() == '*' || in.Peek() == '/')) {
            const char op = in.Peek();
            in.Skip();
            const Factor right = in.ReadFactor();
            if (op == '*') {
                if (!term.hasUnit || !right.hasUnit) {
                    term.value *= right.value;
                    term.hasUnit = term.hasUnit || right.hasUnit;
                }
            } else if (right.value != 0 && (!right.hasUnit || term.hasUnit)) {
                term.value /= right.value;
                term.hasUnit = term.hasUnit && !right.hasUnit;
            }
        }
        if (!term.hasUnit)
            term.value *= unitPoints;
        sum += sign * term.value;
    }
    if (step > 0) {
        const double perUnit = unitCode_ == kUnitCustom ? PointsPerUnit(custom_.base) : PointsPerUnit(unitCode_);
        sum = RoundToStep(sum / perUnit, step, 0) * perUnit;
    }
    int32_t direction = 0;
    if (sum < -kMaxTypedPoints)
        direction = -1;
    else if (sum >= kMaxTypedPoints)
        direction = 1;
    if (overflow)
        *overflow = direction;
    if (value)
        *value = direction == 0 ? sum : 0;
    return direction == 0;
}

double UnitHandler::ParseValue(std::string_view text, int32_t* overflow) const {
    double v = 0;
    return ParseToPoints(text, &v, 0, overflow) ? v : 0;
}

Fixed UnitHandler::ParseFixed(std::string_view text, Fixed* value, Fixed step, int32_t* overflow) const {
    double v = 0;
    const Fixed result = ParseToPoints(text, &v, FixedToDouble(step), overflow) ? DoubleToFixed(v) : 0;
    if (value)
        *value = result;
    return result;
}

Fixed UnitHandler::ParseCoord(int32_t axis, std::string_view text, int32_t* overflow) const {
    double v = 0;
    ParseToPoints(text, &v, 0, overflow);
    v = std::clamp(RoundToStep(v, 0.0001, 0), -kMaxCoordPoints, kMaxCoordPoints);
    Fixed result = DoubleToFixed(v);
    if (axis == 0)
        result += originX_;
    else if (axis == 1)
        result += originY_;
    return result;
}

void UnitHandler::FileFields(NoteableStream& stream) {
    stream.Short(&unitCode_);
    int32_t values[6] = {originX_, originY_, gridNum_, gridDen_, custom_.num, custom_.den};
    stream.LongsC(6, values);
    stream.CString(custom_.name, static_cast<int32_t>(kCustomUnitNameBytes));
    stream.LongC(&custom_.word);
    int16_t shorts[3] = {custom_.base, custom_.display, custom_.flag};
    stream.Shorts(3, shorts);
    if (stream.IsReading()) {
        originX_ = values[0];
        originY_ = values[1];
        gridNum_ = values[2];
        gridDen_ = values[3];
        custom_.num = values[4];
        custom_.den = values[5];
        custom_.base = shorts[0];
        custom_.display = shorts[1];
        custom_.flag = shorts[2];
    }
}

UnitHandler* NewUnitHandler() {
    return NewObject<UnitHandler>();
}

bool GetCustomUnitName(const UnitHandler* handler, char* buffer) {
    if (!handler || !buffer)
        return false;
    CustomUnit unit;
    handler->GetCustomUnit(&unit);
    std::memcpy(buffer, unit.name, kCustomUnitNameBytes);
    return true;
}

bool FindCustomUnit(const MList* handlers, std::string_view name, int32_t* index, int32_t* count) {
    int32_t others = 0;
    bool found = false;
    int32_t at = -1;
    for (int32_t i = 0; handlers && i < handlers->Count() && !found; ++i) {
        const auto* handler = ObjectCast<UnitHandler>(handlers->At(i));
        if (!handler)
            continue;
        CustomUnit unit;
        handler->GetCustomUnit(&unit);
        if (unit.flag != 1)
            ++others;
        if (handler->GetUnits() == kUnitCustom && name == unit.name) {
            found = true;
            at = i;
        }
    }
    if (index)
        *index = at;
    if (count)
        *count = others;
    return found;
}

}  // namespace iw
