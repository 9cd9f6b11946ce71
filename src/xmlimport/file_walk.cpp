#include "xmlimport/file_walk.h"

namespace quandrel::xmlimport {

void FileWalk::stored(std::string_view table, const std::vector<clsValue>& children) {
    tables_.insert(table);
    for (const clsValue& child : children) {
        if (isLeaf(child.Value))
            fields_.insert({table, child.Name});
    }
}

}  // namespace quandrel::xmlimport
