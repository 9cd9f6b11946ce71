#include "box_journal.h"

#include <cstdio>
#include <stdexcept>

namespace quandrel::apps {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

BoxJournal::BoxJournal(const std::string& path) : out_(path, std::ios::trunc) {
    if (!out_)
        throw std::runtime_error("cannot write the boxes file " + path);
}

void BoxJournal::record(const platform::MessageBoxRequest& request, int32_t answer) {
    out_ << "{\"title\": " << (request.title ? jsonString(*request.title) : std::string("null"))
         << ", \"prompt\": " << jsonString(request.prompt) << ", \"code\": " << request.code
         << ", \"answer\": " << answer << "}\n";
    out_.flush();
}

}  // namespace quandrel::apps
