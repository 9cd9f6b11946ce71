// The component's library surface: what a host may call is marked QUANDREL_EXPORT, everything
// else stays inside libquandrel and libquandrel_qt (they are built with hidden visibility).
#pragma once

#define QUANDREL_EXPORT __attribute__((visibility("default")))
