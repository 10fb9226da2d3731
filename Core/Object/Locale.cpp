/*
 * Answers regional questions through functions the platform can install, with C library fallbacks
 * chosen per call. SetLocaleServices stores the services in the runtime's state, and the public
 * functions look there each time, so a change takes effect at the next call.
 */
#include "Core/Object/Locale.h"

#include <cstdio>
#include <ctime>

#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct LocaleState : RuntimeState {
    LocaleServices services;
};

const LocaleServices& Services() {
    return Runtime::Get().State<LocaleState>().services;
}

SystemTime FromTm(const std::tm& t) {
    SystemTime s;
    s.year = static_cast<int16_t>(t.tm_year + 1900);
    s.month = static_cast<int16_t>(t.tm_mon + 1);
    s.dayOfWeek = static_cast<int16_t>(t.tm_wday);
    s.day = static_cast<int16_t>(t.tm_mday);
    s.hour = static_cast<int16_t>(t.tm_hour);
    s.minute = static_cast<int16_t>(t.tm_min);
    s.second = static_cast<int16_t>(t.tm_sec);
    return s;
}

SystemTime DefaultCurrentUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return FromTm(t);
}

bool DefaultUtcToLocal(const SystemTime& utc, SystemTime* local) {
    std::tm t{};
    t.tm_year = utc.year - 1900;
    t.tm_mon = utc.month - 1;
    t.tm_mday = utc.day;
    t.tm_hour = utc.hour;
    t.tm_min = utc.minute;
    t.tm_sec = utc.second;
    // timegm reads the fields as UTC, where mktime would apply the local offset. dayOfWeek is not
    // passed on, since localtime_r works it out anew. On failure *local stays untouched.
    const std::time_t seconds = timegm(&t);
    std::tm l{};
    if (seconds == static_cast<std::time_t>(-1) || !localtime_r(&seconds, &l))
        return false;
    *local = FromTm(l);
    return true;
}

std::string DefaultDateTimeText(const SystemTime& t) {
    // The C locale's short date and time ("%x %X").
    char text[64];
    // C++ remainders keep the sign, so 100 is added before the second %: 2007 gives 07, and year
    // -5 gives 95 rather than -5.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", t.month, t.day, ((t.year % 100) + 100) % 100,
                  t.hour, t.minute, t.second);
    return text;
}

}  // namespace

void SetLocaleServices(const LocaleServices& services) {
    // Replaces the whole record: a function left null here drops one installed earlier and brings
    // its C default back.
    Runtime::Get().State<LocaleState>().services = services;
}

char GetLocaleDecimalSeparator() {
    const char c = Services().decimalSeparator;
    return c ? c : '.';
}

SystemTime CurrentUtcTime() {
    const CurrentUtcProc proc = Services().currentUtc;
    return proc ? proc() : DefaultCurrentUtc();
}

bool UtcToLocalTime(const SystemTime& utc, SystemTime* local) {
    const UtcToLocalProc proc = Services().utcToLocal;
    return proc ? proc(utc, local) : DefaultUtcToLocal(utc, local);
}

std::string FormatDateTimeText(const SystemTime& local) {
    const DateTimeTextProc proc = Services().dateTimeText;
    return proc ? proc(local) : DefaultDateTimeText(local);
}

}  // namespace iw
