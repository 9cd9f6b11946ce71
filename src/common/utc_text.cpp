#include "common/utc_text.h"

#include <cstdio>
#include <ctime>

namespace quandrel {

namespace {

// Writes `value` as `width` digits, from the right.
void putDigits(char* at, int width, int value) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string utcText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    if (ms < 0) {
        // Before the epoch, outside the records' moments: as the format writes it (a sign).
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                      parts.tm_min, parts.tm_sec, static_cast<int>(ms % 1000));
        return text;
    }
    // Digit by digit: a stored file's record takes two of these, and a format string costs
    // more than the rest of its text. The clock's nanoseconds end in 2262: four digits.
    std::string text = "0000-00-00T00:00:00.000Z";
    putDigits(&text[0], 4, parts.tm_year + 1900);
    putDigits(&text[5], 2, parts.tm_mon + 1);
    putDigits(&text[8], 2, parts.tm_mday);
    putDigits(&text[11], 2, parts.tm_hour);
    putDigits(&text[14], 2, parts.tm_min);
    putDigits(&text[17], 2, parts.tm_sec);
    putDigits(&text[20], 3, static_cast<int>(ms % 1000));
    return text;
}

std::optional<std::chrono::system_clock::time_point> parseUtcText(const std::string& text) {
    std::tm parts{};
    int milliseconds = 0;
    char zone = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &milliseconds,
                    &zone) != 8 ||
        zone != 'Z')
        return std::nullopt;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(::timegm(&parts)) +
           std::chrono::milliseconds(milliseconds);
}

}  // namespace quandrel
