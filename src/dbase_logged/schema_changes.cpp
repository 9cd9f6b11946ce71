#include "dbase_logged/schema_changes.h"

#include "dbase/engine.h"

namespace quandrel::dbase {
namespace {

SchemaChangeListener*& current() {
    thread_local SchemaChangeListener* listener = nullptr;
    return listener;
}

}  // namespace

ScopedSchemaListener::ScopedSchemaListener(SchemaChangeListener& listener) : previous_(current()) {
    current() = &listener;
}

ScopedSchemaListener::~ScopedSchemaListener() {
    current() = previous_;
}

void tellSchemaChange(const SchemaChange& change) {
    if (current())
        current()->changed(change);
}

std::string fieldTypeName(int16_t type) {
    switch (type) {
        case field_type::kLong:
            return "Long";
        case field_type::kDouble:
            return "Double";
        case field_type::kText:
            return "Text";
        case field_type::kMemo:
            return "Memo";
        default:
            return std::to_string(type);
    }
}

}  // namespace quandrel::dbase
