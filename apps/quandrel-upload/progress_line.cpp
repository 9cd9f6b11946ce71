/*
 * Words a status line and keeps it rewritten on standard error. A change to the current file or
 * the count leads to draw(), which builds the text with progressText() and passes it to show().
 * What show() has drawn is remembered in shown_, so clear() and the destructor erase only a line
 * that is there.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace quandrel::apps {
namespace {

std::string clockTime(long seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    return text;
}

}  // namespace

std::string progressText(int done, int total, std::chrono::duration<double> elapsed,
                         const std::string& path) {
    std::string text = "[" + std::to_string(done) + "/" + std::to_string(total) + "]";
    // With no file done or no time elapsed there is no rate to divide by. For 3 of 10 files after
    // 2 s the rate is 1.5 and 7 / 1.5 rounds to 5, giving "[3/10] 1,5 bestanden/s, nog 0:05".
    if (done > 0 && elapsed.count() > 0) {
        const double rate = done / elapsed.count();
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.1f", rate);
        std::string rateText = shown;
        if (const size_t point = rateText.find('.'); point != std::string::npos)
            rateText[point] = ',';
        const long left = std::lround(std::max(total - done, 0) / rate);
        text += " " + rateText + " bestanden/s, nog " + clockTime(left);
    }
    return path.empty() ? text : text + ": " + path;
}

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
    // The escape sequence erases to the end of the line, so a shorter text leaves no tail of a
    // longer one.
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
    if (enabled_)
        show(progressText(done_, total_, Clock::now() - start_, current_));
}

}  // namespace quandrel::apps
