// What an engine says beside the results of its statements (PostgreSQL's notices and warnings,
// such as "terminating connection" just before the server ends a session). The component never
// writes them to standard error: the host (the control, for its messages log) chooses a sink.
// One sink per thread, the thread that uses the workspace; without one they are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace quandrel::dbase {

using NoticeSink = std::function<void(std::string_view)>;

void setNoticeSink(NoticeSink sink);
// Hands one notice, without its final line break, to this thread's sink.
void tellNotice(std::string_view text);
// Drops the sink (tests).
void resetNoticeSink();

}  // namespace quandrel::dbase
