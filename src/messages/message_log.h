// The log of the messages window: text in which every inserted piece has a colour of its own,
// cut at the head when it grows too long, with a selection that a window face can set.
//
// Text is UTF-8. Positions and lengths are counted in characters: a character starts at every
// byte that is not a UTF-8 continuation byte, so "é" is one character and CR LF two. The count
// is kept as pieces come and go, so appending costs only the length of the piece.
//
// Colours are 32-bit RGB values with red in the low byte (0x00BBGGRR): 0 is black, 255 red.
//
// A renderer reads text() and runs() (or forEachRun) to draw the whole log, and may follow
// later changes through the listener, each change being "replace `removed` characters at
// `start` by `inserted` in `colour`".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "common/export.h"

namespace quandrel::messages {

class QUANDREL_EXPORT MessageLog {
  public:
    // The trimming rule: once the log holds more than kTrimAbove characters, the head up to and
    // including the first line feed at or after character position kTrimFrom (counting from 1)
    // is replaced by kTrimMarker; with no such line feed the marker goes in front of it all.
    static constexpr size_t kTrimAbove = 128000;
    static constexpr size_t kTrimFrom = 32000;
    static constexpr std::string_view kTrimMarker = ">\r\n";

    // A stretch of text in one colour. Runs follow each other without gaps; neighbours differ
    // in colour.
    struct Run {
        size_t bytes = 0;
        size_t characters = 0;
        int32_t colour = 0;
    };

    struct Selection {
        size_t start = 0;   // characters before the selection
        size_t length = 0;  // 0: nothing selected (start is then the caret)
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // One change of the text: `removed` characters at `start` replaced by `inserted` (valid
    // only during the listener's call).
    struct Change {
        size_t start = 0;
        size_t removed = 0;
        std::string_view inserted;
        int32_t colour = 0;
    };
    using Listener = std::function<void(const Change&)>;

    void append(std::string_view piece, int32_t colour);
    void prepend(std::string_view piece, int32_t colour);
    // Applies the trimming rule; false when the log was not over the limit. The marker takes
    // the colour of the text it replaces (the first character's).
    bool trimHead();
    void clear();

    const std::string& text() const { return text_; }
    size_t characterCount() const { return characters_; }
    const std::deque<Run>& runs() const { return runs_; }
    // Calls `visit` with the text and colour of every run, first to last.
    void forEachRun(const std::function<void(std::string_view text, int32_t colour)>& visit) const;

    // Sets the selection, clipped to the text. Inserting and trimming keep it on the same text
    // (what of it is cut away is no longer selected); clearing the log empties it.
    void setSelection(size_t start, size_t length);
    Selection selection() const { return selection_; }
    std::string selectedText() const;
    // What printing sends: the selection, or the whole log when nothing is selected.
    std::string printableText() const;

    // Called after every change of the text (one listener; empty: none).
    void setListener(Listener listener) { listener_ = std::move(listener); }

  private:
    void replaceHead(size_t bytes, size_t characters, std::string_view piece, int32_t colour);
    void removeHeadRuns(size_t bytes, size_t characters);
    void addRunAtHead(size_t bytes, size_t characters, int32_t colour);
    void adjustSelection(size_t start, size_t removed, size_t inserted);
    size_t byteOffsetOf(size_t characterPosition) const;
    void notify(size_t start, size_t removed, std::string_view inserted, int32_t colour) const;

    std::string text_;
    size_t characters_ = 0;
    std::deque<Run> runs_;
    Selection selection_;
    Listener listener_;
};

// The number of characters in UTF-8 text, counted as MessageLog counts them.
QUANDREL_EXPORT size_t characterCountOf(std::string_view utf8);

}  // namespace quandrel::messages
