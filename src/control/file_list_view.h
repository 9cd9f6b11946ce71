// What the upload control asks of the face that shows it: the file list with its selection,
// the status text, and the container's property-change notification. The Qt widget implements
// it over its child widgets; FileListModel implements it in memory for the command-line host
// and the tests, so the very same control logic runs everywhere.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/export.h"

namespace quandrel::control {

class QUANDREL_EXPORT FileListView {
  public:
    virtual ~FileListView() = default;

    // The list `lstFilenames`. Indexes are 16-bit, 0 for the top entry; an index outside the
    // list fails (Failure 381, invalid index).
    virtual void appendEntry(const std::string& text) = 0;
    virtual int16_t entryCount() const = 0;
    virtual std::string entryText(int16_t index) const = 0;
    virtual bool isSelected(int16_t index) const = 0;
    virtual int16_t currentIndex() const = 0;  // -1 when no entry is current
    // Removes one entry; the entries below move up one place and keep their selection.
    virtual void removeEntry(int16_t index) = 0;

    // The status box `txtStatus`.
    virtual void setStatusText(const std::string& text) = 0;

    // Tells the container that a property changed (the Online property).
    virtual void propertyChanged(const std::string& /*name*/) {}

    // The control's inner size in its own scale units (twips).
    virtual float innerWidth() const = 0;
    virtual float innerHeight() const = 0;
};

// The list and status box kept in memory.
class QUANDREL_EXPORT FileListModel : public FileListView {
  public:
    struct Entry {
        std::string text;
        bool selected = false;
    };

    void appendEntry(const std::string& text) override;
    int16_t entryCount() const override;
    std::string entryText(int16_t index) const override;
    bool isSelected(int16_t index) const override;
    int16_t currentIndex() const override { return current_; }
    void removeEntry(int16_t index) override;
    void setStatusText(const std::string& text) override { status_ = text; }
    void propertyChanged(const std::string& name) override { changedProperties_.push_back(name); }
    float innerWidth() const override { return width_; }
    float innerHeight() const override { return height_; }

    // What a user (or a test) does to the list.
    void select(int16_t index, bool selected = true);
    void selectAll();
    void setCurrentIndex(int16_t index);
    void setInnerSize(float width, float height);

    const std::deque<Entry>& entries() const { return entries_; }
    const std::string& statusText() const { return status_; }
    const std::vector<std::string>& changedProperties() const { return changedProperties_; }

  private:
    const Entry& at(int16_t index) const;

    // A deque: the button's walk removes entries from the front, one per stored file.
    std::deque<Entry> entries_;
    int16_t current_ = -1;
    std::string status_;
    std::vector<std::string> changedProperties_;
    float width_ = 9720;  // the designed inner area, in twips
    float height_ = 3120;
};

}  // namespace quandrel::control
