// `quandrel-upload plan` (what run would do, done and taken back) and `schema` (the database's
// tables, fields and relations as a diagram).
#pragma once

#include <string>
#include <vector>

namespace quandrel::apps {

struct PlanOptions {
    std::string database;
    std::string input;
    std::vector<std::string> only;  // empty: every listed file
    std::string format = "text";    // text or json
};

struct SchemaOptions {
    std::string database;
    std::string format = "text";  // dot, svg, mermaid or text
};

int runPlan(const PlanOptions& options);
int runSchema(const SchemaOptions& options);

}  // namespace quandrel::apps
