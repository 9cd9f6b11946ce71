// The exit statuses of the command-line host: 0, 1 or 2 for how the run went, with kOutputLost
// added to 0 or 1 when some output could not be written (output_guard.h).
#pragma once

namespace quandrel::apps {

inline constexpr int kAllStored = 0;
inline constexpr int kSomeNotStored = 1;
inline constexpr int kUsageOrDatabase = 2;
// Added to the exit status (0 or 1) when output was lost: the files were processed all the same.
inline constexpr int kOutputLost = 4;

}  // namespace quandrel::apps
