/*
 * Starts the upload program with fork and execv, and turns its wait status into a ProcessEnd. The
 * constructor leaves the child's pid in pid_; wait and waitWithin reap it and hand the status to
 * noteEnd, which sets waited_. After that the system may reuse the pid, so waited_ is checked
 * before each signal or wait, and the answer comes from end_.
 */
#include "upload_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace quandrel::testing {

UploadProcess::UploadProcess(const std::vector<std::string>& arguments,
                             const std::filesystem::path& output,
                             const std::vector<std::string>& environment) {
    const std::string program = std::string(QUANDREL_BIN_DIR) + "/quandrel-upload";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Opened before the fork: the child only rearranges descriptors and executes.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // O_CLOEXEC drops this descriptor at execv; the copies made by dup2 lack the flag and stay
    // open.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        throw std::runtime_error("cannot open the child's standard streams");
    pid_ = ::fork();
    if (pid_ == 0) {
        for (const std::string& assignment : environment)
            ::putenv(const_cast<char*>(assignment.c_str()));
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    // A constructor that throws leaves the destructor unrun, so kill() never gets pid_ -1, which
    // ::kill takes as every process it may signal.
    if (pid_ < 0)
        throw std::runtime_error("cannot start " + program);
}

UploadProcess::~UploadProcess() {
    kill();
}

void UploadProcess::kill() {
    if (!waited_)
        ::kill(pid_, SIGKILL);
    wait();
}

void UploadProcess::signal(int number) const {
    if (!waited_)
        ::kill(pid_, number);
}

ProcessEnd UploadProcess::wait() {
    if (waited_)
        return end_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    noteEnd(status);
    return end_;
}

std::optional<ProcessEnd> UploadProcess::waitWithin(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!waited_) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            noteEnd(status);
            break;
        }
        // Tested after the poll, so a limit of 0 still looks once; the sleep can overrun the limit
        // by some 20 ms.
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return end_;
}

void UploadProcess::noteEnd(int status) {
    waited_ = true;
    // Death by another signal leaves killed false and status -1; status 127 can mean that execv
    // failed.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        end_.killed = true;
    else if (WIFEXITED(status))
        end_.status = WEXITSTATUS(status);
}

ProcessEnd runUpload(const std::vector<std::string>& arguments,
                     const std::filesystem::path& output) {
    UploadProcess process(arguments, output);
    return process.wait();
}

}  // namespace quandrel::testing
