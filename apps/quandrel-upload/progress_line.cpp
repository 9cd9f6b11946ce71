#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace quandrel::apps {

ProgressLine::ProgressLine(int total) : enabled_(isatty(STDERR_FILENO) == 1), total_(total) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::starting(const std::string& path) {
    current_ = path;
    draw();
}

void ProgressLine::done() {
    ++done_;
    draw();
}

void ProgressLine::show(const std::string& text) {
    if (!enabled_)
        return;
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (enabled_ && shown_)
        std::fputs("\r\033[K", stderr);
    shown_ = false;
}

void ProgressLine::draw() {
    if (!enabled_)
        return;
    std::fprintf(stderr, "\r\033[K[%d/%d] %s", done_, total_, current_.c_str());
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace quandrel::apps
