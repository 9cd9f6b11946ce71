// quandrel-floor: the least work a load of the corpus takes, to measure the import against.
//
//   quandrel-floor init --database DB
//   quandrel-floor run --database DB --input DIR [--sync-dirs]
//
// `run` does for every DIR/*.XML (names sorted without regard to case, as the import lists
// them) what the import cannot avoid: read the file whole, write its processed copy (the path
// with "verwerkt" for "ontvangen") flushed to disk, insert the file's rows in one transaction,
// and delete the source after the commit. --sync-dirs also flushes the directories as the
// import does: the processed directory after each copy is made, the received directory after
// every 64 sources deleted and at the end.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_command.h"
#include "common/text.h"
#include "floor_database.h"
#include "row_scanner.h"

namespace {

using quandrel::bench::FloorDatabase;

[[noreturn]] void systemFailure(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        systemFailure("open " + path);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        systemFailure("stat " + path);
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            systemFailure("read " + path);
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

void syncDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        systemFailure("fsync " + directory);
    ::close(fd);
}

void writeFlushed(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        systemFailure("create " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            systemFailure("write " + path);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        systemFailure("fsync " + path);
}

std::string processedPathOf(std::string path) {
    const std::string from = "ontvangen";
    const std::string to = "verwerkt";
    for (size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size()))
        path.replace(at, from.size(), to);
    return path;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> inputFiles(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        systemFailure("open directory " + directory);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name[0] != '.' &&
            quandrel::equalsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".xml"))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

void loadFile(FloorDatabase& database, const std::string& path, bool syncDirectories) {
    const std::string bytes = readWhole(path);
    const std::string processed = processedPathOf(path);
    writeFlushed(processed, bytes);
    if (syncDirectories)
        syncDirectoryOf(processed);
    const quandrel::bench::FileText text = quandrel::bench::classifyFileText(bytes);
    database.setEncoding(text.encoding);
    database.begin();
    quandrel::bench::storeRows(text.text, database);
    database.commit();
    if (::unlink(path.c_str()) != 0)
        systemFailure("delete " + path);
}

// The import flushes the received directory once for every so many deleted sources.
constexpr size_t kDeletionsPerFlush = 64;

int usage() {
    std::cerr << "usage: quandrel-floor init --database DB\n"
                 "       quandrel-floor run --database DB --input DIR [--sync-dirs]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = quandrel::bench::parseBenchCommand(argc, argv, "--sync-dirs");
    if (!parsed)
        return usage();
    const std::string& command = parsed->command;
    const std::string& database = parsed->database;
    std::string input = parsed->input;
    const bool syncDirectories = parsed->flag;
    try {
        FloorDatabase db(database);
        if (command == "init") {
            db.createHeadTables();
            return 0;
        }
        if (input.ends_with('/'))
            input.pop_back();
        size_t deleted = 0;
        for (const std::string& name : inputFiles(input)) {
            loadFile(db, input + "/" + name, syncDirectories);
            if (syncDirectories && ++deleted % kDeletionsPerFlush == 0)
                syncDirectoryOf(input + "/" + name);
        }
        if (syncDirectories && deleted % kDeletionsPerFlush != 0)
            syncDirectoryOf(input + "/");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "quandrel-floor: " << e.what() << "\n";
        return 1;
    }
}
