// Faults of the platform for tests of a real program, preloaded (LD_PRELOAD) into it; each is
// asked for by an environment variable and the program runs unchanged otherwise.
//
//   QUANDREL_FAULT_FLUSH_LOG=FILE    every fsync and fdatasync appends "fsync PATH" or
//                                    "fdatasync PATH" to FILE (PATH: what the descriptor names)
//   QUANDREL_FAULT_FLUSH_FAIL=PATH   the flush of PATH fails with EIO
//   QUANDREL_FAULT_BEFORE_TAKE=rename:FROM:TO or rewrite:FROM:TO
//                                    just before the program first renames a file to a name
//                                    ending in ".quandrel-taken", FROM is renamed over TO, or
//                                    TO's bytes are replaced in place by FROM's with TO's
//                                    modification time put back: a sender acting at that moment
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

}  // namespace

extern "C" {

int fsync(int fd) {
    static int (*real)(int);
    if (!real)
        real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (flushFails("fsync", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real)
        real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    if (flushFails("fdatasync", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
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
    char what[8192];
    snprintf(what, sizeof what, "%s", act);
    char* from = strchr(what, ':');
    char* to = from ? strchr(from + 1, ':') : nullptr;
    if (!to)
        return;
    *from++ = '\0';
    *to++ = '\0';
    if (strcmp(what, "rename") == 0)
        rename(from, to);
    else if (strcmp(what, "rewrite") == 0)
        rewriteInPlace(from, to);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real)
        real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(
            dlsym(RTLD_NEXT, "renameat2"));
    senderActs(newpath);
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

}  // extern "C"
