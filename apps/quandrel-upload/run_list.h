// The file list of one `run`: the control's own list, which holds at most 32,767 entries,
// listed anew for each round through a directory that has more files. A name is taken once per
// run, so a file that failed is not listed again in a later round (the rounds end), and only
// the --only names are taken when there are any.
#pragma once

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "control/file_list_view.h"

namespace quandrel::apps {

class RunList : public control::FileListView {
  public:
    // `only` empty: every name.
    explicit RunList(const std::vector<std::string>& only);

    // Empties the list for the next listing.
    void startRound();
    // Whether the last listing stopped at a full list: more names may be waiting.
    bool full() const { return full_; }
    void selectAll() { model_.selectAll(); }
    // Whether the name is one of those --only asked for (every name without --only).
    bool wanted(const std::string& name) const;
    // How many names the listings took, over every round.
    int taken() const { return static_cast<int>(taken_.size()); }

    // A name already taken in this run, or not wanted, is passed over.
    void appendEntry(const std::string& text) override;
    int16_t entryCount() const override { return model_.entryCount(); }
    std::string entryText(int16_t index) const override { return model_.entryText(index); }
    bool isSelected(int16_t index) const override { return model_.isSelected(index); }
    int16_t currentIndex() const override { return model_.currentIndex(); }
    void removeEntry(int16_t index) override { model_.removeEntry(index); }
    void setStatusText(const std::string& text) override { model_.setStatusText(text); }
    float innerWidth() const override { return model_.innerWidth(); }
    float innerHeight() const override { return model_.innerHeight(); }

  private:
    control::FileListModel model_;
    std::set<std::string> only_;
    std::unordered_set<std::string> taken_;
    bool full_ = false;
};

}  // namespace quandrel::apps
