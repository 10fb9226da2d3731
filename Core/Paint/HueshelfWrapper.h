#pragma once
// The colour-library wrapper: hands the colour-library module a folder of
// library files through its entry point and turns the answers into a list
// of libraries (at most 24), each with its colours as Color6 objects. The
// colour-well pop-ups show library colours and names through it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Paint/HueshelfLoader.h"

namespace iw {

class Color6;

// The most libraries a folder contributes.
inline constexpr int32_t kHueshelfMaxLibraries = 24;
// The warning a damaged answer of the module gives (a conversion error).
inline constexpr int32_t kHueshelfConversionError = -1;
// The longest colour name answered.
inline constexpr size_t kHueshelfNameMax = 260;

// One library colour: a retained colour.
class ClrInfo {
public:
    explicit ClrInfo(Color6* color);
    virtual ~ClrInfo();
    ClrInfo(const ClrInfo&) = delete;
    ClrInfo& operator=(const ClrInfo&) = delete;
    Color6* GetColor() const { return color_; }

private:
    Color6* color_;
};

// One library of a folder: display name, key (its file name) and colours.
class HueshelfInfo {
public:
    HueshelfInfo(std::string name, std::string key) : name_(std::move(name)), key_(std::move(key)) {}
    virtual ~HueshelfInfo() = default;
    const std::string& GetName() const { return name_; }
    const std::string& GetKey() const { return key_; }
    std::vector<std::unique_ptr<ClrInfo>>& Colors() { return colors_; }
    const std::vector<std::unique_ptr<ClrInfo>>& Colors() const { return colors_; }

private:
    std::string name_;
    std::string key_;
    std::vector<std::unique_ptr<ClrInfo>> colors_;
};

class HueshelfWrapperBase {
public:
    HueshelfWrapperBase() = default;
    virtual ~HueshelfWrapperBase() { Clear(); }
    HueshelfWrapperBase(const HueshelfWrapperBase&) = delete;
    HueshelfWrapperBase& operator=(const HueshelfWrapperBase&) = delete;
    // Destroys every library.
    void Clear() { libraries_.clear(); }

protected:
    std::vector<std::unique_ptr<HueshelfInfo>> libraries_;
};

class HueshelfWrapper : public HueshelfWrapperBase {
public:
    HueshelfWrapper() = default;
    ~HueshelfWrapper() override = default;

    // Reads the libraries of the folder and their colours; true when at
    // least one library was listed.
    virtual bool ReadLibraryFile(const std::filesystem::path& folder);

    int32_t GetLibraryCount() const { return static_cast<int32_t>(libraries_.size()); }
    // "" when out of range.
    std::string GetLibraryName(int32_t i) const;
    // 0 when out of range.
    int32_t GetColorCount(int32_t i) const;
    // Retained for the caller; null when out of range.
    Color6* GetColor(int32_t i, int32_t j) const;
    // The colour's name (tag 801) when it has one, else its library name
    // (tag 857), at most 260 characters; "" when out of range or nameless.
    std::string GetColorName(int32_t i, int32_t j) const;

    // The colour of one 90-byte record, or null for a record without RGB or
    // CMYK values.
    static OPtr<Color6> MakeLibraryColor(const uint8_t* record);
    // The libraries of a block of `bytes` bytes said to hold `count`
    // 106-byte records (at most 24 are taken) into out. Nothing is read
    // past the block: a negative count, or one the block cannot hold, is
    // refused with kHueshelfConversionError and out left empty; 0 otherwise.
    static int32_t ParseLibraryRecords(const uint8_t* block, size_t bytes, int32_t count,
                                       std::vector<std::unique_ptr<HueshelfInfo>>* out);

    // The warning of the last ReadLibraryFile: 0, or kHueshelfConversionError
    // when the module answered a block too small for its count.
    int32_t GetLastWarning() const { return lastWarning_; }

private:
    const ClrInfo* Info(int32_t i, int32_t j) const;
    // Runs one sub-command; the result block (owned by the caller, freed
    // with std::free) and its count, or a null block.
    hueshelf::ResultPair Run(int32_t subCommand, char* path);

    HueshelfBinding binding_;
    int32_t lastWarning_ = 0;
};

}  // namespace iw
