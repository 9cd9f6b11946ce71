/*
 * Holds the log as one UTF-8 string beside a queue of colour runs, and keeps a selection valid
 * while text is added or cut. Positions and lengths towards the outside count characters, while
 * the string is cut by bytes, so each run carries both counts. Together the runs cover the text
 * exactly. Every edit updates text, runs, count and selection first and calls the listener last,
 * so the listener sees a consistent log.
 */
#include "messages/message_log.h"

#include <algorithm>

namespace quandrel::messages {
namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character. Counting the others counts characters:
// "é" is C3 A9, two bytes but one character.
bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

size_t characterCountOf(std::string_view utf8) {
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return !isContinuationByte(c); }));
}

void MessageLog::append(std::string_view piece, int32_t colour) {
    if (piece.empty())
        return;
    const size_t start = characters_;
    const size_t pieceCharacters = characterCountOf(piece);
    text_ += piece;
    characters_ += pieceCharacters;
    // Neighbouring pieces of one colour share a run, so the queue grows with colour changes, not
    // with messages.
    if (!runs_.empty() && runs_.back().colour == colour) {
        runs_.back().bytes += piece.size();
        runs_.back().characters += pieceCharacters;
    } else {
        runs_.push_back({piece.size(), pieceCharacters, colour});
    }
    adjustSelection(start, 0, pieceCharacters);
    notify(start, 0, piece, colour);
}

void MessageLog::prepend(std::string_view piece, int32_t colour) {
    if (!piece.empty())
        replaceHead(0, 0, piece, colour);
}

bool MessageLog::trimHead() {
    if (characters_ <= kTrimAbove)
        return false;
    const int32_t headColour = runs_.front().colour;
    // The search for a line feed starts at this character, so the cut falls after a whole line and
    // never inside a character.
    const size_t from = byteOffsetOf(kTrimFrom - 1);
    const size_t lineFeed = text_.find('\n', from);
    // Without a line feed from there on, nothing is removed, but the marker is still put on top.
    if (lineFeed == std::string::npos) {
        replaceHead(0, 0, kTrimMarker, headColour);
    } else {
        const size_t bytes = lineFeed + 1;
        // The characters before `from` are known to number kTrimFrom - 1, so only the rest up to
        // and including the line feed is counted.
        const size_t characters =
            (kTrimFrom - 1) + characterCountOf(std::string_view(text_).substr(from, bytes - from));
        replaceHead(bytes, characters, kTrimMarker, headColour);
    }
    return true;
}

void MessageLog::clear() {
    const size_t removed = characters_;
    text_.clear();
    runs_.clear();
    characters_ = 0;
    selection_ = {};
    notify(0, removed, {}, 0);
}

// The views point into the log's own text, so a visitor must copy what it keeps and must not
// change the log during the walk.
void MessageLog::forEachRun(
    const std::function<void(std::string_view text, int32_t colour)>& visit) const {
    size_t offset = 0;
    for (const Run& run : runs_) {
        visit(std::string_view(text_).substr(offset, run.bytes), run.colour);
        offset += run.bytes;
    }
}

void MessageLog::setSelection(size_t start, size_t length) {
    start = std::min(start, characters_);
    // Clamped by subtraction, so a huge length cannot overflow: in a log of 10 characters, start 8
    // with length 5 selects 2.
    selection_ = {start, std::min(length, characters_ - start)};
}

std::string MessageLog::selectedText() const {
    if (selection_.length == 0)
        return {};
    const size_t from = byteOffsetOf(selection_.start);
    const size_t to = byteOffsetOf(selection_.start + selection_.length);
    return text_.substr(from, to - from);
}

std::string MessageLog::printableText() const {
    return selection_.length > 0 ? selectedText() : text_;
}

void MessageLog::replaceHead(size_t bytes, size_t characters, std::string_view piece,
                             int32_t colour) {
    removeHeadRuns(bytes, characters);
    text_.replace(0, bytes, piece);
    const size_t pieceCharacters = characterCountOf(piece);
    characters_ = characters_ - characters + pieceCharacters;
    addRunAtHead(piece.size(), pieceCharacters, colour);
    adjustSelection(0, characters, pieceCharacters);
    notify(0, characters, piece, colour);
}

// Both counts must describe the same stretch at the head, no longer than the log. Removing 8 bytes
// from runs of 5 and 7 pops the first and leaves 4 in the second.
void MessageLog::removeHeadRuns(size_t bytes, size_t characters) {
    while (bytes > 0) {
        Run& head = runs_.front();
        if (head.bytes > bytes) {
            head.bytes -= bytes;
            head.characters -= characters;
            return;
        }
        bytes -= head.bytes;
        characters -= head.characters;
        runs_.pop_front();
    }
}

void MessageLog::addRunAtHead(size_t bytes, size_t characters, int32_t colour) {
    if (bytes == 0)
        return;
    if (!runs_.empty() && runs_.front().colour == colour) {
        runs_.front().bytes += bytes;
        runs_.front().characters += characters;
    } else {
        runs_.push_front({bytes, characters, colour});
    }
}

// Replacing the first 10 characters by 3 turns a selection from 5 to 20 into one from 3 to 13.
void MessageLog::adjustSelection(size_t start, size_t removed, size_t inserted) {
    // A selection edge inside the replaced text lands just after what replaced it; text inserted
    // where the selection starts pushes it along, text inserted where it ends does not.
    const auto moveStart = [&](size_t position) {
        if (position < start)
            return position;
        if (position >= start + removed)
            return position - removed + inserted;
        return start + inserted;
    };
    const auto moveEnd = [&](size_t position) {
        if (position <= start)
            return position;
        if (position >= start + removed)
            return position - removed + inserted;
        return start + inserted;
    };
    const size_t newStart = moveStart(selection_.start);
    const size_t newEnd = moveEnd(selection_.start + selection_.length);
    // An empty selection at the insertion point has its start pushed but not its end; the length
    // then becomes 0 instead of wrapping around, and the position follows the new text.
    selection_ = {newStart, newEnd > newStart ? newEnd - newStart : 0};
}

size_t MessageLog::byteOffsetOf(size_t characterPosition) const {
    size_t seen = 0;
    for (size_t byte = 0; byte < text_.size(); ++byte) {
        if (isContinuationByte(text_[byte]))
            continue;
        if (seen == characterPosition)
            return byte;
        ++seen;
    }
    // A position at or past the last character's end gives the text's size, which lets a selection
    // run to the end of the log.
    return text_.size();
}

void MessageLog::notify(size_t start, size_t removed, std::string_view inserted,
                        int32_t colour) const {
    if (listener_)
        listener_({start, removed, inserted, colour});
}

}  // namespace quandrel::messages
