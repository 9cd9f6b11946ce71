// A moment as the component writes it in its records and streams: UTC with milliseconds,
// "2026-01-31T09:15:02.125Z", which sorts as the moments do.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quandrel {

std::string utcText(std::chrono::system_clock::time_point time);
// The moment such a text names; nullopt when it is no such text.
std::optional<std::chrono::system_clock::time_point> parseUtcText(const std::string& text);

}  // namespace quandrel
