/*
 * Filters and deduplicates the names of a listing before they reach the model; startRound()
 * replaces the model but keeps taken_.
 */
#include "run_list.h"

#include <limits>

#include "common/failure.h"

namespace quandrel::apps {

RunList::RunList(const std::vector<std::string>& only) : only_(only.begin(), only.end()) {}

void RunList::startRound() {
    model_ = control::FileListModel();
    full_ = false;
}

bool RunList::wanted(const std::string& name) const {
    return only_.empty() || only_.contains(name);
}

void RunList::appendEntry(const std::string& text) {
    if (!wanted(text))
        return;
    const auto [name, isNew] = taken_.insert(text);
    if (!isNew)
        return;
    try {
        model_.appendEntry(text);
    } catch (const Failure&) {
        // The name did not get in, so it is released for the next round to take.
        taken_.erase(name);
        full_ = model_.entryCount() == std::numeric_limits<int16_t>::max();
        throw;
    }
}

}  // namespace quandrel::apps
