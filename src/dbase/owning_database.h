// The database a table definition or a recordset belongs to, as they see it: the few things they
// ask of it. The database core (core_database.h) makes them and is their database; they know it
// only by this face, so that they stand below it.
#pragma once

#include <memory>

namespace quandrel::dbase {

class Backend;
class CoreTableDef;
class FieldDefinition;

class OwningDatabase {
  public:
    virtual Backend& backend() = 0;
    // Fails when the database was closed.
    virtual void checkOpen() const = 0;
    // Adds a field to an appended table: ALTER TABLE and the catalog, as one operation, or to
    // the CREATE TABLE of a deferred table.
    virtual void addField(CoreTableDef& table, const std::shared_ptr<FieldDefinition>& field) = 0;
    // Before a row is written: the workspace transaction is open in the engine.
    virtual void prepareRowWrite() = 0;
    // After a statement failed: notices a transaction that the engine ended by itself.
    virtual void noticeEndedTransaction() = 0;

  protected:
    ~OwningDatabase() = default;
};

}  // namespace quandrel::dbase
