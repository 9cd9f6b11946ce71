/*
 * Scans the text of one document in a single pass and stores its elements as rows, without
 * building a tree. run() finds each tag; startTag() pushes a Frame whose Role follows from the
 * parent's, and endTag() decides whether the closing element is a row or a leaf of its parent.
 * Head elements are written when they open, other rows when they close, so inner rows are inserted
 * before the rows that own them. Ids are therefore drawn from the database ahead of the insert.
 * Input outside the simple form expected here ends in an exception.
 */
#include "row_scanner.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace quandrel::bench {
namespace {

constexpr auto npos = std::string_view::npos;

enum class Role {
    Top,      // the document's top element
    Head,     // CONTRACT or PAKKET under the top element
    Skipped,  // another child of the top element, and everything in it
    Record,   // a child of a head element: always a row
    Child,    // deeper: a row when an end tag closes inside it, else a leaf of its parent
};

// The name and the leaves are views into the scanned text, not copies.
struct Frame {
    std::string_view name;
    size_t contentBegin = 0;
    Role role = Role::Top;
    bool holdsEndTag = false;
    int64_t id = 0;
    std::string headName;  // a head element's name in upper case
    std::vector<Leaf> leaves;
};

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// A start at or past the end gives npos, which lets run() search on after a '>' that is the last
// byte.
size_t find(std::string_view text, char c, size_t from) {
    if (from >= text.size())
        return npos;
    const void* at = std::memchr(text.data() + from, c, text.size() - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : npos;
}

[[noreturn]] void refuse(const std::string& why, size_t offset) {
    throw std::runtime_error("the floor does not take this input (" + why + " at byte " +
                             std::to_string(offset) + ")");
}

// Serves one run() only, as the stack is not reset. The text must outlive the scanner.
class Scanner {
  public:
    Scanner(std::string_view text, FloorDatabase& database) : text_(text), db_(database) {}

    void run() {
        const size_t declarationEnd = text_.find("?>");
        size_t at = find(text_, '<', declarationEnd == npos ? 1 : declarationEnd + 2);
        while (at != npos) {
            const size_t close = find(text_, '>', at);
            if (close == npos)
                refuse("a '<' without '>'", at);
            // Whatever stands between the brackets is the name, attributes included. An element
            // opened as <A x="1"> is thus refused at </A>, because the names differ.
            const std::string_view tag = text_.substr(at + 1, close - at - 1);
            if (tag.starts_with('/')) {
                if (endTag(tag.substr(1), at))
                    return;  // the top element is done
            } else if (tag.ends_with('/')) {
                if (depth_ == 0)
                    return;  // a self-closing top element holds nothing
                // In other places a self-closing element is passed over and does not set
                // holdsEndTag, so its column stays NULL.
                if (top().role == Role::Head)
                    refuse("a self-closing child of a head element", at);
            } else {
                startTag(tag, close + 1);
            }
            at = find(text_, '<', close + 1);
        }
        if (depth_ > 0)
            refuse("an element without its end tag", text_.size());
    }

  private:
    // Needs depth_ > 0. Frames at depth_ and beyond are leftovers awaiting reuse.
    Frame& top() { return stack_[depth_ - 1]; }

    void startTag(std::string_view name, size_t contentBegin) {
        Role role = Role::Top;
        if (depth_ > 0) {
            switch (top().role) {
                case Role::Top:
                    role = isHead(name) ? Role::Head : Role::Skipped;
                    break;
                case Role::Head:
                    role = Role::Record;
                    break;
                case Role::Skipped:
                    role = Role::Skipped;
                    break;
                case Role::Record:
                case Role::Child:
                    role = Role::Child;
                    break;
            }
        }
        // Frames are kept after their element closes, so their vectors retain capacity. Growing
        // the stack may move them, so no Frame reference may be held across a startTag() call.
        if (depth_ == stack_.size())
            stack_.emplace_back();
        Frame& frame = stack_[depth_++];
        frame.name = name;
        frame.contentBegin = contentBegin;
        frame.role = role;
        frame.holdsEndTag = false;
        // 0 means no Id drawn yet; see idOf().
        frame.id = 0;
        frame.leaves.clear();
        if (role == Role::Head)
            writeHeadRows(frame);
    }

    static bool isHead(std::string_view name) {
        const std::string upper = upperAscii(name);
        return upper == "CONTRACT" || upper == "PAKKET";
    }

    // Each head element gets a Main row of its own, and its own row points to it: if Main gives 7,
    // the CONTRACT row has Id_Owner 7.
    void writeHeadRows(Frame& head) {
        head.headName = upperAscii(head.name);
        const int64_t mainId = db_.nextId("Main");
        db_.insert({"Main", mainId, 0, head.headName, {}, nullptr});
        head.id = db_.nextId(head.headName);
        db_.insert({head.headName, head.id, mainId, head.headName, "MAIN", nullptr});
    }

    // True when the top element ended.
    bool endTag(std::string_view name, size_t at) {
        if (depth_ == 0 || top().name != name)
            refuse("an end tag that does not close the innermost element", at);
        Frame& frame = top();
        const std::string_view content = text_.substr(frame.contentBegin, at - frame.contentBegin);
        // In <A><B>1</B><C><D>2</D></C></A> with A a record, B closes as a leaf of A and D as a
        // leaf of C. D's end tag marks C, so C becomes a row owned by A.
        if (frame.role == Role::Record || (frame.role == Role::Child && frame.holdsEndTag))
            writeRecord(frame);
        else if (frame.role == Role::Child)
            stack_[depth_ - 2].leaves.push_back({frame.name, content});
        --depth_;
        if (depth_ == 0)
            return true;
        top().holdsEndTag = true;
        return false;
    }

    // Draws the Id on first need, either when the element's own row is written or earlier, when a
    // row inside it needs its owner.
    int64_t idOf(Frame& frame) {
        if (frame.id == 0)
            frame.id = db_.nextId(frame.name);
        return frame.id;
    }

    void writeRecord(Frame& frame) {
        Frame& owner = stack_[depth_ - 2];
        const std::string_view ownerType = owner.role == Role::Head ? owner.headName : owner.name;
        // The owner's Id is drawn before the row's own. For an A directly inside another A, with
        // 10 the last Id, the outer gets 11 and the inner 12.
        const int64_t ownerId = idOf(owner);
        db_.insert({frame.name, idOf(frame), ownerId, frame.name, ownerType, &frame.leaves});
    }

    std::string_view text_;
    FloorDatabase& db_;
    std::vector<Frame> stack_;
    size_t depth_ = 0;
};

}  // namespace

// The caller sets the encoding and holds the transaction. When this throws, rows already inserted
// are still uncommitted.
void storeRows(std::string_view text, FloorDatabase& database) {
    Scanner(text, database).run();
}

}  // namespace quandrel::bench
