// Log texts of a chosen length in characters, for the trimming rule, and a check that a log's
// colour runs describe its text exactly.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "messages/message_log.h"

namespace quandrel::messages::testing {

// A text of `characters` characters: "é" (two bytes, one character) everywhere, except a line
// feed at each of `lineFeeds` (positions counted from 1), so that counting bytes instead of
// characters goes wrong.
inline std::string textWithLineFeeds(size_t characters, const std::set<size_t>& lineFeeds) {
    std::string text;
    text.reserve(characters * 2);
    for (size_t position = 1; position <= characters; ++position)
        text += lineFeeds.count(position) ? "\n" : "é";
    return text;
}

// The text of characters `from` to `to` (counting from 1, inclusive) of such a text.
inline std::string charactersOf(const std::string& text, size_t from, size_t to) {
    std::string part;
    size_t position = 0;
    for (size_t byte = 0; byte < text.size(); ++byte) {
        if ((static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80)
            ++position;
        if (position >= from && position <= to)
            part += text[byte];
    }
    return part;
}

inline void expectRunsDescribeText(const MessageLog& log) {
    size_t bytes = 0, characters = 0;
    const MessageLog::Run* previous = nullptr;
    for (const MessageLog::Run& run : log.runs()) {
        EXPECT_GT(run.bytes, 0u);
        EXPECT_EQ(run.characters,
                  characterCountOf(std::string_view(log.text()).substr(bytes, run.bytes)));
        if (previous) {
            EXPECT_NE(previous->colour, run.colour) << "neighbouring runs of one colour";
        }
        bytes += run.bytes;
        characters += run.characters;
        previous = &run;
    }
    EXPECT_EQ(bytes, log.text().size());
    EXPECT_EQ(characters, log.characterCount());
    EXPECT_EQ(characters, characterCountOf(log.text()));
}

}  // namespace quandrel::messages::testing
