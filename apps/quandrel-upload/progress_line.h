// The progress line of a long run on a terminal: files done of files selected, and the file
// at hand, rewritten in place on standard error. Silent when standard error is no terminal.
#pragma once

#include <string>

namespace quandrel::apps {

class ProgressLine {
  public:
    explicit ProgressLine(int total);
    ~ProgressLine();
    void starting(const std::string& path);
    void done();
    // Shows `text` in place of the count, for a host that words its own status.
    void show(const std::string& text);
    // Clears the line before something else is printed on standard error.
    void clear();

  private:
    void draw();

    bool enabled_;
    int total_;
    int done_ = 0;
    std::string current_;
    bool shown_ = false;
};

}  // namespace quandrel::apps
