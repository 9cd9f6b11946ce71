// Standard streams the command-line host cannot write to: a closed pipe or a closed descriptor
// must not end a run partway, and the exit status tells that output was lost.
#pragma once

#include <string>

namespace quandrel::apps {

// Called first in main. A write to a closed pipe fails (EPIPE) instead of ending the process,
// and a closed standard descriptor is opened on /dev/null, read-only: no file the run opens
// takes its number (messages would land in it), and writes to it still fail and are noticed.
void guardStandardStreams();

// Records that some output could not be written, and says what on standard error if it can.
void noteLostOutput(const std::string& what);

// Whether output was lost: standard output or error could not be written (flushed here), or
// noteLostOutput was called.
bool outputLost();

// The exit status with kOutputLost (exit_status.h) added when output was lost; a usage error stays
// as it is.
int withOutputStatus(int status);

}  // namespace quandrel::apps
