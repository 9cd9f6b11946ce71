// The database a service works on: opened once, registered as the host's (the workspace and
// slot 40, as the control's SetWS and SetDatabase do), and opened anew when it was lost. The
// intake rolled the lost file back already; opening anew releases the old connection, and the
// journal entries of deleted sources that waited on it move to the new one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/failure.h"
#include "common/variant.h"
#include "hosting/database_location.h"

namespace quandrel::apps {

class DatabaseLink {
  public:
    DatabaseLink(std::string location, const OpenedDatabase& opened);

    // The database number the intake is given.
    Variant& number() { return number_; }
    // Opens and registers the database anew; the failure when it cannot be opened (the old
    // one is released all the same).
    std::optional<FailureRecord> reopen();
    const std::string& location() const { return location_; }

  private:
    void registerOpened(const OpenedDatabase& opened);

    std::string location_;
    Variant number_;
    // The database registered last, known after its release until another takes its place.
    std::weak_ptr<dbase::Database> registered_;
};

}  // namespace quandrel::apps
