/*
 * Copies a failure record into JSON whose keys keep the order of assignment; failureJson writes
 * the general keys and leaves the subject to addSubject, which also serves objects with other
 * leading keys.
 */
#include "failure_json.h"

namespace quandrel::apps {

nlohmann::ordered_json failureJson(const FailureRecord& failure) {
    nlohmann::ordered_json json;
    json["number"] = failure.number;
    json["description"] = failure.description;
    json["file"] = failure.file;
    addSubject(json, failure);
    return json;
}

void addSubject(nlohmann::ordered_json& object, const FailureRecord& failure) {
    object["element"] = failure.elementPath;
    object["table"] = failure.table;
    object["field"] = failure.field;
    object["line"] = failure.line;
    object["column"] = failure.column;
}

}  // namespace quandrel::apps
