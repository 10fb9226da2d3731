#pragma once
// Halftone: the screen PostScript output applies to an element: a spot
// function (one of the interned names "Default", "Round dot", "Line",
// "Ellipse"), a screen angle and a frequency in lines per inch.

#include <cstdint>

#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"

namespace iw {

class MName;

class Halftone : public MpObject {
    IW_OBJECT_CLASS(Halftone, classid::kHalftone)
    IW_CLONEABLE(Halftone)
public:
    Halftone() = default;
    ~Halftone() override;

    // Spot function (a name reference, else 4), angle (32 bits), frequency
    // and the second word (16 bits).
    void FileFields(NoteableStream& stream) override;
    // Angle, then frequency, then spot function; the second word is not
    // compared.
    int32_t Compare(const Object* other) const override;
    // The own value to keep when the parent's halftone changes from
    // oldValue to newValue (null: inherit).
    Object* Rebase(PropValue oldValue, PropValue newValue) override;

    // Spot function (not retained), angle, frequency in 16.16.
    void GetScreen(Object** spot, Fixed* angle, Fixed* frequency) const;
    void Set(Object* spot, Fixed angle, int16_t frequency);
    int16_t GetSecondWord() const { return second_; }

protected:
    Halftone(const Halftone& other);
    void SwapMembers(Object& other) override;

private:
    Object* spot_ = nullptr;  // retained
    Fixed angle_ = 0;
    int16_t frequency_ = 0;
    int16_t second_ = 0;
};

// The four spot-function names, interned once: 0 "Default", 1 "Round dot",
// 2 "Line", 3 "Ellipse".
void InternHalftoneScreens();
MName* HalftoneScreenName(int index);

Halftone* NewHalftone(Object* spot, Fixed angle, int16_t frequency);

// The spot-function names of the PostScript screens, interned once:
// "Round dot", "Line", "Ellipse" and "Dot".
inline constexpr int kScreenRoundDot = 0;
inline constexpr int kScreenLine = 1;
inline constexpr int kScreenEllipse = 2;
inline constexpr int kScreenDot = 3;
void InternScreenNames();
MName* ScreenName(int index);

}  // namespace iw
