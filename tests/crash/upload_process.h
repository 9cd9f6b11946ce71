// `quandrel-upload` as a child process of the test, so that it can be killed at any moment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quandrel::testing {

// How a child process ended.
struct ProcessEnd {
    bool killed = false;  // by SIGKILL
    int status = -1;      // the exit status when it exited by itself, else -1
};

class UploadProcess {
  public:
    // Starts the program with these arguments; standard input is /dev/null, standard output
    // and error go to `output`. `environment` holds NAME=VALUE assignments added to the test's.
    UploadProcess(const std::vector<std::string>& arguments, const std::filesystem::path& output,
                  const std::vector<std::string>& environment = {});
    // Kills a process still running and waits for it.
    ~UploadProcess();
    UploadProcess(const UploadProcess&) = delete;
    UploadProcess& operator=(const UploadProcess&) = delete;

    // Sends SIGKILL (a process that has ended already is only waited for).
    void kill();
    void signal(int number) const;
    ProcessEnd wait();
    // How it ended, once it ends within `limit`; nothing when it still runs then.
    std::optional<ProcessEnd> waitWithin(std::chrono::milliseconds limit);

  private:
    void noteEnd(int status);

    pid_t pid_ = -1;
    bool waited_ = false;
    ProcessEnd end_;
};

// Runs the program to its end.
ProcessEnd runUpload(const std::vector<std::string>& arguments,
                     const std::filesystem::path& output);

}  // namespace quandrel::testing
