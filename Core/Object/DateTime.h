#pragma once
// DateTime: a persistent time stamp kept with a document, in UTC, shown in
// local time through the locale (Locale.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "Core/Object/Fileable.h"
#include "Core/Object/Locale.h"

namespace iw {

class DateTime : public Fileable {
    IW_OBJECT_CLASS(DateTime, classid::kDateTime)
    IW_CLONEABLE(DateTime)
public:
    DateTime() = default;

    // The current UTC time.
    void SetNow();
    const SystemTime& GetTime() const { return time_; }
    void SetTime(const SystemTime& utc) { time_ = utc; }

    // Local time, the locale's short date, a space and the time; the UTC
    // text itself when the time cannot be converted.
    std::string Format() const;
    // The same into buffer: at most size - 1 characters, always terminated
    // (nothing for size 0).
    void Format(char* buffer, size_t size) const;

    // The seven fields as 16-bit values: year, month, day of week, day,
    // hour, minute, second.
    void FileFields(NoteableStream& stream) override;

protected:
    DateTime(const DateTime& other) = default;
    void SwapMembers(Object& other) override;

private:
    SystemTime time_;
};

// A stamp set to the current UTC time; -108 when memory runs out.
DateTime* NewDateTime();

}  // namespace iw
