#pragma once
// The colour classes of older documents: Color and its kinds ProcessColor,
// SpotColor, PantoneColor and TintColor. They exist so that such documents
// can be read: each, once read, takes the place of the equivalent colour of
// the current classes (Color6.h). Color6::ToOldColor builds them for the
// first-generation writer. They store CMYK with the black ink first.

#include <cstdint>

#include "Core/Props/MpObject.h"

namespace iw {

class Color6;

// Flags word of Color.
inline constexpr uint16_t kOldColorNormalInk = 0x1;
inline constexpr uint16_t kOldColorFromEPS = 0x4;

class Color : public MpObject {
    IW_OBJECT_CLASS(Color, classid::kColor)
    IW_CLONEABLE(Color)
public:
    Color() = default;
    ~Color() override;

    // Name, word 1, R, G, B, word 2, flags.
    void FileFields(NoteableStream& stream) override;
    // The equivalent current colour, shared when unnamed (not retained).
    Object* ResolveAfterRead(bool* flag) override;
    // The equivalent current colour before sharing (not retained).
    virtual Color6* ToCurrentColor() const;

    Object* GetName() const { return name_; }
    void SetName(Object* name);

    uint16_t word1 = 0;
    uint16_t rgb[3] = {0, 0, 0};
    uint16_t word2 = 0;
    uint16_t flags = 0;

protected:
    Color(const Color& other);
    void SwapMembers(Object& other) override;

private:
    Object* name_ = nullptr;  // retained
};

class ProcessColor : public Color {
    IW_OBJECT_CLASS(ProcessColor, classid::kProcessColor)
    IW_CLONEABLE(ProcessColor)
public:
    ProcessColor() = default;
    void FileFields(NoteableStream& stream) override;
    Color6* ToCurrentColor() const override;

    uint16_t kcmy[4] = {0, 0, 0, 0};

protected:
    ProcessColor(const ProcessColor& other) = default;
    void SwapMembers(Object& other) override;
};

class SpotColor : public Color {
    IW_OBJECT_CLASS(SpotColor, classid::kSpotColor)
    IW_CLONEABLE(SpotColor)
public:
    SpotColor() = default;
    void FileFields(NoteableStream& stream) override;
    Color6* ToCurrentColor() const override;

    int16_t kind = 0;
    uint16_t word = 0;
    Fixed angle = 0;
    uint16_t spotFlags = 0;
    uint16_t spotNumber = 0;

protected:
    SpotColor(const SpotColor& other) = default;
    void SwapMembers(Object& other) override;
};

class PantoneColor : public Color {
    IW_OBJECT_CLASS(PantoneColor, classid::kPantoneColor)
    IW_CLONEABLE(PantoneColor)
public:
    PantoneColor() = default;
    void FileFields(NoteableStream& stream) override;
    // A process colour when bit 0 of the kind word is set, else a spot.
    Color6* ToCurrentColor() const override;

    uint8_t raw[6] = {0, 0, 0, 0, 0, 0};
    uint16_t kindWord = 0;
    uint16_t kcmy[4] = {0, 0, 0, 0};
    Fixed angle = 0;
    uint16_t spotFlags = 0;
    uint16_t spotNumber = 0;

protected:
    PantoneColor(const PantoneColor& other) = default;
    void SwapMembers(Object& other) override;
};

class TintColor : public Color {
    IW_OBJECT_CLASS(TintColor, classid::kTintColor)
    IW_CLONEABLE(TintColor)
public:
    TintColor() = default;
    ~TintColor() override;
    // The base is class-checked (4 for anything but a colour).
    void FileFields(NoteableStream& stream) override;
    Color6* ToCurrentColor() const override;

    Object* GetBase() const { return base_; }
    void SetBase(Object* base);
    uint16_t tint = 0;
    uint16_t reserved = 0;

protected:
    TintColor(const TintColor& other);
    void SwapMembers(Object& other) override;

private:
    Object* base_ = nullptr;  // retained: a Color6 or an older Color
};

}  // namespace iw
