// The table of open files: numbers 1 to 255, each naming one open file, so that callers hold
// a small number rather than the file. FileOpen (file_open.h) takes the lowest free number and
// opens under it; reading, writing and closing go through the number.
//
// Files hold bytes. The texts read and written here are those bytes unchanged; a caller that
// treats them as text converts from and to Windows-1252, the code page these files are written
// in (common/codepage.h).
//
// POSIX has no mandatory sharing: no open locks the file against other programs, and the
// "shared" kinds are plain read-only opens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quandrel::fileutil {

enum class OpenKind {
    SequentialInput,        // must exist; lines or the rest, from the start
    SequentialOutput,       // created, or emptied when it exists; written in sequence
    Append,                 // created when missing; written at its end
    Binary,                 // created when missing; bytes read and written at any position
    BinaryWriteOnly,        // created when missing; bytes written
    BinaryReadOnlyShared,   // created when missing; bytes read
    SequentialInputShared,  // must exist; lines or the rest, from the start
};

class OpenFiles {
  public:
    static constexpr int16_t kFirstNumber = 1;
    static constexpr int16_t kLastNumber = 255;

    OpenFiles() = default;
    ~OpenFiles();
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

    // The lowest number no file uses now. Throws Failure 67 when all 255 are in use: close a
    // file first.
    int16_t lowestFree() const;

    // Opens `path` under `number` (relative paths start from the current directory). A
    // binary open that may not write falls back to reading only, then to writing only, so that
    // a file the user may only read (or only write) still opens. Throws Failure 52 for a number
    // outside 1..255 or an unusable name (empty, a NUL byte, too long), 55 when the number is in
    // use, 53 when a file that must exist is missing, 76 when its directory is missing, 75 when
    // access is refused or the path names a directory, 67 when the system has no file left.
    void open(int16_t number, const std::string& path, OpenKind kind);

    // Closes the file; a number that is not open is left alone, so closing twice is harmless. The
    // number is free afterwards even when the system reports a failure (Failure 75), which
    // then says the file's last writes may be lost.
    void close(int16_t number);
    void closeAll();

    bool isOpen(int16_t number) const;

    // Sequential input: the next line without its line end (CR LF, LF or CR), nullopt at the
    // end of the file; or everything from the current position to the end.
    std::optional<std::string> readLine(int16_t number);
    std::string readRest(int16_t number);
    // Sequential output and append: writes the bytes where the last write ended.
    void write(int16_t number, std::string_view bytes);

    // Binary: the file's length in bytes (any kind), `count` bytes from `offset` (fewer at the
    // end of the file), and bytes written at `offset`.
    int64_t length(int16_t number) const;
    std::string readAt(int16_t number, int64_t offset, int64_t count);
    void writeAt(int16_t number, int64_t offset, std::string_view bytes);

    // Every operation on a number that is not open throws Failure 52; an operation the
    // file's kind does not allow (a line read from a binary file, a write to an input file)
    // throws 54; a binary read or write the open could not get access for throws 75; a failing
    // read or write the system's failure (system_failure.h).

  private:
    struct Entry {
        int descriptor = -1;  // -1: the number is free
        OpenKind kind = OpenKind::SequentialInput;
        bool readable = false;
        bool writable = false;
        std::string readAhead;  // sequential input: bytes read from the file, not yet handed out
    };

    Entry& entry(int16_t number);
    const Entry& entry(int16_t number) const;
    Entry& sequential(int16_t number, bool forWriting);
    Entry& binary(int16_t number, bool forWriting);
    bool fillReadAhead(Entry& file);

    std::array<Entry, kLastNumber> entries_;  // index = number - 1
};

// The table of this thread (the component runs on one thread, so it is the process's one
// table), created on first use.
OpenFiles& openFiles();
// Closes every file and forgets the table (tests).
void resetOpenFiles();

}  // namespace quandrel::fileutil
