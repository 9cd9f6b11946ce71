// The progress line of a long run on a terminal: files done of files selected, files per second
// and the time left, and the file at hand, rewritten in place on standard error. Silent when
// standard error is no terminal.
#pragma once

#include <chrono>
#include <string>

namespace quandrel::apps {

class ProgressLine {
  public:
    explicit ProgressLine(int total);
    ~ProgressLine();
    // Whether the line is drawn: the per-file line of a stored file folds into it then.
    bool onTerminal() const { return enabled_; }
    void starting(const std::string& path);
    void done();
    // Shows `text` in place of the count, for a host that words its own status.
    void show(const std::string& text);
    // Clears the line before something else is printed on standard error.
    void clear();

  private:
    void draw();

    using Clock = std::chrono::steady_clock;
    bool enabled_;
    int total_;
    int done_ = 0;
    Clock::time_point start_ = Clock::now();
    std::string current_;
    bool shown_ = false;
};

// "[done/total] R bestanden/s, nog T: path" with a decimal comma and T as m:ss or h:mm:ss; the
// rate and time left only once a file is done.
std::string progressText(int done, int total, std::chrono::duration<double> elapsed,
                         const std::string& path);

}  // namespace quandrel::apps
