// Text made fit for XML character data and attribute values: the five
// characters that XML gives a meaning escaped, line ends and tabs as
// blanks, and what XML forbids (control characters, the non-characters
// U+FFFE and U+FFFF, bytes that are no whole UTF-8 character) as U+FFFD.
#include <algorithm>
#include <string>
#include <string_view>

#include "rf/format.h"
#include "rf/svg.h"

namespace rf::svg {

std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                case '\t': case '\n': case '\r': out += ' '; break;
                default:
                    if (c < 0x20 || c == 0x7F) out += "\xEF\xBF\xBD";
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A character is kept, but for the non-characters U+FFFE and
        // U+FFFF that XML forbids.
        std::size_t len = utf8_length(s, i);
        if (len == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
            static_cast<unsigned char>(s[i + 2]) >= 0xBE)
            len = 0;
        out.append(len > 0 ? s.substr(i, len) : std::string_view("\xEF\xBF\xBD"));
        i += std::max<std::size_t>(len, 1);
    }
    return out;
}

}  // namespace rf::svg
