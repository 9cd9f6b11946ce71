/*
 * Keeps a chain of listener scopes for each thread and walks it from the newest scope outwards for
 * every change told. A scope links itself in front when made and puts its predecessor back when
 * destroyed, so scopes must end in reverse order of their making, on the thread that made them.
 */
#include "dbase_logged/schema_changes.h"

#include "dbase/engine.h"

namespace quandrel::dbase {
namespace {

// The innermost scope installed on this thread.
ScopedSchemaListener*& innermost() {
    thread_local ScopedSchemaListener* scope = nullptr;
    return scope;
}

}  // namespace

ScopedSchemaListener::ScopedSchemaListener(SchemaChangeListener& listener)
    : listener_(listener), outer_(innermost()) {
    innermost() = this;
}

ScopedSchemaListener::~ScopedSchemaListener() {
    innermost() = outer_;
}

void tellSchemaChange(const SchemaChange& change) {
    for (ScopedSchemaListener* scope = innermost(); scope; scope = scope->outer_)
        scope->listener_.changed(change);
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
