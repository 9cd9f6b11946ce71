#include "xmlimport/file_walk.h"

namespace quandrel::xmlimport {

bool FileWalk::knowsChild(std::string_view table, const clsValue& child) const {
    if (!isLeaf(child.Value))
        return knowsTable(table);
    return fields_.contains({table, child.Name});
}

void FileWalk::stored(std::string_view table, const std::vector<clsValue>& children) {
    tables_.insert(table);
    for (const clsValue& child : children) {
        if (isLeaf(child.Value))
            fields_.insert({table, child.Name});
    }
}

}  // namespace quandrel::xmlimport
