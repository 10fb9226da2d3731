#pragma once
// The user's regional settings as the object runtime sees them: the decimal
// separator of texts shown to the user, the conversion of a UTC time stamp
// to local time, and the short date and time text. The platform layer
// installs its own at start-up; until then (and in tests) the C locale's
// answers serve: ".", the C library's local time, "MM/DD/YY HH:MM:SS".
//
// Numbers written into files and PostScript never go through here: they
// always use ".".

#include <cstdint>
#include <string>

namespace iw {

// A calendar time: the fields of the platform's system-time record without
// its milliseconds (month 1..12, day of week 0 = Sunday).
struct SystemTime {
    int16_t year = 0;
    int16_t month = 0;
    int16_t dayOfWeek = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// The current UTC time.
using CurrentUtcProc = SystemTime (*)();
// The local time of a UTC time with the current offset of the platform;
// false when the time cannot be converted.
using UtcToLocalProc = bool (*)(const SystemTime& utc, SystemTime* local);
// The locale's short date, a space and its time.
using DateTimeTextProc = std::string (*)(const SystemTime& local);

struct LocaleServices {
    char decimalSeparator = '.';
    CurrentUtcProc currentUtc = nullptr;
    UtcToLocalProc utcToLocal = nullptr;
    DateTimeTextProc dateTimeText = nullptr;
};

// Installs the platform's answers; null functions keep the C defaults.
void SetLocaleServices(const LocaleServices& services);
char GetLocaleDecimalSeparator();
SystemTime CurrentUtcTime();
bool UtcToLocalTime(const SystemTime& utc, SystemTime* local);
std::string FormatDateTimeText(const SystemTime& local);

}  // namespace iw
