// Number text as the page writes it and as a person types it.
#include "core/number_text.h"

#include <charconv>

namespace raravoz {

std::string PlainNumberText(std::int16_t value) {
    return std::to_string(value);
}

std::string SignPlaceNumberText(std::int16_t value) {
    std::string text;
    AppendSignPlaceNumberText(text, value);
    return text;
}

void AppendSignPlaceNumberText(std::string& out, std::int16_t value) {
    char text[8] = {' '};  // a space, then at most "-32768"
    char* const start = value < 0 ? text : text + 1;
    const auto [end, error] = std::to_chars(start, text + sizeof text, value);
    static_cast<void>(error);  // six bytes always suffice
    out.append(text, end);
}

std::optional<std::int16_t> ParseNumberText(std::string_view text, std::int16_t min,
                                            std::int16_t max) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digitsStart = i;
    long long value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > 100000) value = 100000;  // far outside any range; stops overflow
        ++i;
    }
    if (i == digitsStart) return std::nullopt;
    while (i < n && text[i] == ' ') ++i;
    if (i != n) return std::nullopt;
    if (negative) value = -value;
    if (value < min || value > max) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

}  // namespace raravoz
