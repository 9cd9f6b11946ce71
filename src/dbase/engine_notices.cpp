/*
 * The functions share one thread-local callback, empty until set. A notice loses all its trailing
 * line breaks first, so one of only "\r\n" reaches no sink.
 */
#include "dbase/engine_notices.h"

#include <utility>

namespace quandrel::dbase {
namespace {

NoticeSink& sink() {
    thread_local NoticeSink current;
    return current;
}

}  // namespace

void setNoticeSink(NoticeSink sink_) {
    sink() = std::move(sink_);
}

void tellNotice(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (sink() && !text.empty())
        sink()(text);
}

void resetNoticeSink() {
    sink() = nullptr;
}

}  // namespace quandrel::dbase
