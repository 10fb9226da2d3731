/*
 * Keeps a time stamp in UTC and converts it to local time only when text is made, so the filed
 * fields do not depend on the time zone.
 */
#include "Core/Object/DateTime.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(DateTime);

DateTime* NewDateTime() {
    return NewObjectWith<DateTime>([](DateTime& stamp) { stamp.SetNow(); });
}

void DateTime::SetNow() {
    time_ = CurrentUtcTime();
}

void DateTime::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    // The cast is unchecked, so other must be a DateTime.
    std::swap(time_, static_cast<DateTime&>(other).time_);
}

std::string DateTime::Format() const {
    SystemTime local;
    if (!UtcToLocalTime(time_, &local))
        local = time_;
    return FormatDateTimeText(local);
}

void DateTime::Format(char* buffer, size_t size) const {
    if (!buffer || size == 0)
        return;
    const std::string text = Format();
    // Reserves one byte for the terminator: size 8 copies at most 7 characters and leaves
    // buffer[7] for the zero at the latest.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void DateTime::FileFields(NoteableStream& stream) {
    // One Shorts call serves both directions, so the array is filled first and copied back only
    // when reading. Its order is the filed order, with dayOfWeek before day; changing it would
    // misread existing documents.
    int16_t fields[7] = {time_.year, time_.month, time_.dayOfWeek, time_.day, time_.hour, time_.minute, time_.second};
    stream.Shorts(7, fields);
    if (stream.IsReading())
        time_ = SystemTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

}  // namespace iw
