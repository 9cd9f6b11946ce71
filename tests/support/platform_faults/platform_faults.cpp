// Faults of the platform for a real quandrel-upload, preloaded into it (LD_PRELOAD) by the tests
// only. The program itself is unchanged; the library passes every call on to the C library and
// adds, as its environment says:
//
//   QUANDREL_FAULT_LOCK_ERRNO=N   every open-file-description byte lock (F_OFD_SETLK,
//                                 F_OFD_SETLKW; not an unlock) fails with errno N, as on a
//                                 network share without byte locks (ENOLCK)
//   QUANDREL_FAULT_ON_OPEN=RULES  RULES is "NAME:ACTION:PATH" joined by ";": the first time the
//                                 program opens a file whose last component is NAME (whose
//                                 path is NAME, when NAME holds a "/"), ACTION is done on PATH
//                                 before that open:
//                                   detach  unmount the file system at PATH lazily
//                                   fill    write PATH until its file system is full
//                                   remove  remove PATH
//                                   append  append a line break to PATH, in place
//
//   QUANDREL_FAULT_FLUSH_LOG=FILE    every fsync and fdatasync appends "fsync PATH" or
//                                    "fdatasync PATH" to FILE (PATH: what the descriptor names)
//   QUANDREL_FAULT_FLUSH_FAIL=PATH   the flush of PATH fails with EIO
//   QUANDREL_FAULT_BEFORE_TAKE=rename:FROM:TO or rewrite:FROM:TO
//                                    just before the program first renames a file to a name
//                                    ending in ".quandrel-taken", FROM is renamed over TO, or
//                                    TO's bytes are replaced in place by FROM's with TO's
//                                    modification time put back: a sender acting at that moment
//   QUANDREL_FAULT_AFTER_FIRST_READ=rewrite:FROM:TO
//                                    the same, just after the program first reads (pread) from
//                                    TO: a sender writing while the file is read
#undef _FORTIFY_SOURCE  // the library defines open itself: no inline wrapper of it
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct OpenRule {
    std::string name;
    std::string action;
    std::string path;
    bool done = false;
};

std::vector<OpenRule>& openRules() {
    static std::vector<OpenRule> rules = [] {
        std::vector<OpenRule> parsed;
        const char* text = std::getenv("QUANDREL_FAULT_ON_OPEN");
        std::string rest = text ? text : "";
        while (!rest.empty()) {
            const size_t end = rest.find(';');
            const std::string rule = rest.substr(0, end);
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
            const size_t first = rule.find(':');
            const size_t second = rule.find(':', first == std::string::npos ? 0 : first + 1);
            if (first == std::string::npos || second == std::string::npos)
                continue;
            parsed.push_back({rule.substr(0, first), rule.substr(first + 1, second - first - 1),
                              rule.substr(second + 1)});
        }
        return parsed;
    }();
    return rules;
}

void fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static char block[65536];
    for (size_t size = sizeof block; size >= 512; size /= 2) {
        while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
}

void append(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, "\n", 1) != 1) {
        // Nothing appended: the test sees the file unchanged.
    }
    ::close(fd);
}

void beforeOpening(const char* path) {
    if (!path)
        return;
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    const int saved = errno;
    for (OpenRule& rule : openRules()) {
        const bool wholePath = rule.name.find('/') != std::string::npos;
        if (rule.done || rule.name != (wholePath ? std::string(path) : name))
            continue;
        rule.done = true;
        if (rule.action == "detach")
            ::umount2(rule.path.c_str(), MNT_DETACH);
        else if (rule.action == "fill")
            fill(rule.path);
        else if (rule.action == "remove")
            ::unlink(rule.path.c_str());
        else if (rule.action == "append")
            append(rule.path);
    }
    errno = saved;
}

// Whether this fcntl call is a byte lock that must fail, and with which errno (0: it must not).
int lockFailure(int command, void* argument) {
    static const int error = [] {
        const char* text = std::getenv("QUANDREL_FAULT_LOCK_ERRNO");
        return text ? std::atoi(text) : 0;
    }();
    if (error == 0 || (command != F_OFD_SETLK && command != F_OFD_SETLKW) || !argument)
        return 0;
    return static_cast<const struct flock*>(argument)->l_type == F_UNLCK ? 0 : error;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int fcntlThrough(const char* name, int fd, int command, void* argument) {
    if (const int error = lockFailure(command, argument)) {
        errno = error;
        return -1;
    }
    using Fcntl = int (*)(int, int, ...);
    static Fcntl plain = next<Fcntl>("fcntl");
    static Fcntl wide = next<Fcntl>("fcntl64");
    const Fcntl real = std::strcmp(name, "fcntl64") == 0 && wide ? wide : plain;
    return real(fd, command, argument);
}

bool takesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

void pathOf(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    path[n < 0 ? 0 : n] = '\0';
}

// Logs the flush and answers whether it is to fail.
int flushFails(const char* call, int fd) {
    char path[4096];
    pathOf(fd, path, sizeof path);
    const char* log = getenv("QUANDREL_FAULT_FLUSH_LOG");
    if (log) {
        const int out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (out >= 0) {
            dprintf(out, "%s %s\n", call, path);
            close(out);
        }
    }
    const char* fail = getenv("QUANDREL_FAULT_FLUSH_FAIL");
    return fail && strcmp(fail, path) == 0;
}

// A flush, logged and failed as the environment says, else the C library's.
int flushThrough(const char* name, int fd) {
    if (flushFails(name, fd)) {
        errno = EIO;
        return -1;
    }
    using Flush = int (*)(int);
    static const Flush realFsync = next<Flush>("fsync");
    static const Flush realFdatasync = next<Flush>("fdatasync");
    return (std::strcmp(name, "fsync") == 0 ? realFsync : realFdatasync)(fd);
}

void rewriteInPlace(const char* from, const char* to) {
    struct stat before;
    if (stat(to, &before) != 0)
        return;
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    const int out = open(to, O_WRONLY | O_TRUNC | O_CLOEXEC);
    char buffer[65536];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, static_cast<size_t>(n)) != n)
            break;
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, to, times, 0);
}

// A sender's act as a variable names it, "ACT:FROM:TO", split in place; false when it is not of
// that form.
struct SenderAct {
    char act[8192];
    const char* from = nullptr;
    const char* to = nullptr;
};

bool readSenderAct(const char* variable, SenderAct& what) {
    snprintf(what.act, sizeof what.act, "%s", variable);
    char* from = strchr(what.act, ':');
    char* to = from ? strchr(from + 1, ':') : nullptr;
    if (!to)
        return false;
    *from++ = '\0';
    *to++ = '\0';
    what.from = from;
    what.to = to;
    return true;
}

void senderActs(const char* newpath) {
    static bool acted = false;
    const char* suffix = ".quandrel-taken";
    const char* act = getenv("QUANDREL_FAULT_BEFORE_TAKE");
    const size_t length = strlen(newpath);
    if (acted || !act || length < strlen(suffix) ||
        strcmp(newpath + length - strlen(suffix), suffix) != 0) {
        return;
    }
    acted = true;
    SenderAct what;
    if (!readSenderAct(act, what))
        return;
    if (strcmp(what.act, "rename") == 0)
        rename(what.from, what.to);
    else if (strcmp(what.act, "rewrite") == 0)
        rewriteInPlace(what.from, what.to);
}

// The sender of QUANDREL_FAULT_AFTER_FIRST_READ, once the program has read from `fd`.
void senderWritesWhileRead(int fd) {
    static bool acted = false;
    const char* act = getenv("QUANDREL_FAULT_AFTER_FIRST_READ");
    if (acted || !act)
        return;
    SenderAct what;
    if (!readSenderAct(act, what))
        return;
    char path[4096];
    pathOf(fd, path, sizeof path);
    if (strcmp(what.act, "rewrite") != 0 || strcmp(path, what.to) != 0)
        return;
    acted = true;
    rewriteInPlace(what.from, what.to);
}

template <typename Offset>
ssize_t preadThrough(const char* name, int fd, void* buffer, size_t count, Offset offset) {
    using Pread = ssize_t (*)(int, void*, size_t, Offset);
    const Pread real = next<Pread>(name);
    const ssize_t n = real(fd, buffer, count, offset);
    const int saved = errno;
    senderWritesWhileRead(fd);
    errno = saved;
    return n;
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    return preadThrough("pread", fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    return preadThrough("pread64", fd, buffer, count, offset);
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlThrough("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlThrough("fcntl64", fd, command, argument);
}

#define QUANDREL_OPEN(NAME)                          \
    int NAME(const char* path, int flags, ...) {     \
        mode_t mode = 0;                             \
        if (takesMode(flags)) {                      \
            va_list arguments;                       \
            va_start(arguments, flags);              \
            mode = va_arg(arguments, mode_t);        \
            va_end(arguments);                       \
        }                                            \
        beforeOpening(path);                         \
        using Open = int (*)(const char*, int, ...); \
        static Open real = next<Open>(#NAME);        \
        return real(path, flags, mode);              \
    }
#define QUANDREL_OPENAT(NAME)                                   \
    int NAME(int directory, const char* path, int flags, ...) { \
        mode_t mode = 0;                                        \
        if (takesMode(flags)) {                                 \
            va_list arguments;                                  \
            va_start(arguments, flags);                         \
            mode = va_arg(arguments, mode_t);                   \
            va_end(arguments);                                  \
        }                                                       \
        beforeOpening(path);                                    \
        using OpenAt = int (*)(int, const char*, int, ...);     \
        static OpenAt real = next<OpenAt>(#NAME);               \
        return real(directory, path, flags, mode);              \
    }

QUANDREL_OPEN(open)
QUANDREL_OPEN(open64)
QUANDREL_OPENAT(openat)
QUANDREL_OPENAT(openat64)

int __open_2(const char* path, int flags) {
    return open(path, flags);
}
int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}

int fsync(int fd) {
    return flushThrough("fsync", fd);
}

int fdatasync(int fd) {
    return flushThrough("fdatasync", fd);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const RenameAt2 real = next<RenameAt2>("renameat2");
    senderActs(newpath);
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

}  // extern "C"
