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
#undef _FORTIFY_SOURCE  // the library defines open itself: no inline wrapper of it
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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

}  // namespace

extern "C" {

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

}  // extern "C"
