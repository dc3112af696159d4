#pragma once
// Pieces of the server's text form of times, shared by timestamps and times of day: the
// fraction of a second (as many digits as it needs, none when zero) and a UTC offset
// (+HH, +HH:MM or +HH:MM:SS, as the server writes it).
#include <QtGlobal>
#include <cstdio>
#include <string>

namespace ServerTimeText {

inline void AppendFraction(std::string& out, qint64 micros)
{
    if (!micros)
        return;
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros));
    std::string f(buffer, size_t(n));
    while (f.back() == '0')
        f.pop_back();
    out += f;
}

inline void AppendOffset(std::string& out, int offsetSeconds)
{
    const int a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%c%02d", offsetSeconds < 0 ? '-' : '+', a / 3600);
    out.append(buffer, size_t(n));
    if (a % 3600) {
        n = std::snprintf(buffer, sizeof buffer, ":%02d", a / 60 % 60);
        out.append(buffer, size_t(n));
    }
    if (a % 60) {
        n = std::snprintf(buffer, sizeof buffer, ":%02d", a % 60);
        out.append(buffer, size_t(n));
    }
}

} // namespace ServerTimeText
