/*
 * Makes an empty file under a free name and answers its path padded with NULs to a fixed length.
 * TempFileName cleans and checks the prefix, then createUnique walks through the possible numbers
 * until the file system accepts one. An empty name stands for failure all the way, and the padding
 * turns it into NULs alone.
 */
#include "fileutil/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

#include "common/codepage.h"

namespace quandrel::fileutil {
namespace {

constexpr size_t kPrefixCharacters = 3;
constexpr uint32_t kNumbers = 0x10000;  // four hex digits

std::string temporaryDirectory() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string directory =
        fromEnvironment && *fromEnvironment ? std::string(fromEnvironment) : std::string("/tmp");
    if (!directory.ends_with('/'))
        directory += '/';
    return directory;
}

// The first `count` characters (whole UTF-8 sequences) of `text`.
std::string firstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
        // Takes the lead byte, then the continuation bytes (10xxxxxx) that belong to it, so a
        // sequence is not cut: three characters of "é123" are four bytes.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text.substr(0, end));
}

std::string nameWith(const std::string& directory, const std::string& prefix, uint32_t number) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(number));
    return directory + prefix + digits + ".tmp";
}

// Creates the first free name; "" when none could be made.
std::string createUnique(const std::string& directory, const std::string& prefix) {
    const uint32_t start = std::random_device{}() % kNumbers;
    for (uint32_t step = 0; step < kNumbers; ++step) {
        // The modulo wraps the walk round, so all numbers get a turn: from a start of FFFF the
        // next one is 0000.
        const std::string path = nameWith(directory, prefix, (start + step) % kNumbers);
        // The length is the same for all numbers, so a path too long now would stay too long.
        if (codepage::characterCount(path) >= kTempNameLength)
            return {};
        // O_EXCL makes the test for the name and its creation one step, so two processes cannot
        // both get the same file.
        const int descriptor =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (descriptor >= 0) {
            ::close(descriptor);
            return path;
        }
        // Only a name already taken is worth another number; a missing or unwritable directory
        // would fail again each time.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

}  // namespace

std::string TempFileName(const Variant& Prefix) {
    // The prefix is taken in Windows-1252: a character that code page lacks becomes "?".
    const std::string prefix = firstCharacters(
        codepage::cp1252ToUtf8(codepage::utf8ToCp1252(Prefix.toText())), kPrefixCharacters);
    std::string name;
    // The length 2 is given because the NUL would otherwise end the literal after "/".
    if (prefix.find_first_of(std::string_view("/\0", 2)) == std::string::npos)
        name = createUnique(temporaryDirectory(), prefix);
    // Characters are counted, not bytes, and createUnique keeps them below the limit, so the
    // subtraction cannot wrap: "/tmp/abc00FF.tmp" has 16 and gets 244 NULs.
    name.append(kTempNameLength - codepage::characterCount(name), '\0');
    return name;
}

}  // namespace quandrel::fileutil
