// StoreXML: one head element (CONTRACT or PAKKET) of an input file, with its whole tree, into
// the database, inside the file's transaction.
//
// Every element below the head element becomes a row in the table named after it; the text of
// its leaf children becomes the row's fields; each row carries the Id and the name of the row
// it belongs to (Id_Owner, ElemType_Owner). Missing tables, fields and relations are made on
// the way. The store reports its own failures in a box titled "StoreXML: Foutje " and the
// element's name, sets the import's failure flag and returns; the caller tests the flag. A
// table or field that cannot be made stops the store at once, with only the schema step's own
// report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/variant.h"
#include "dbase_logged/recordset_slots.h"
#include "xmlimport/file_walk.h"

namespace quandrel::xmlimport {

// Documents nested deeper than this are refused rather than exhausting the stack.
inline constexpr int kMaxNestingDepth = 1000;

// `elemXml` is the head element's content (nullopt for a self-closing head element) or, in a
// nested call, the nested element's whole text. For a head element, `ownerId` receives the head
// row's Id. The views point into the file text, which outlives the call.
void StoreXML(Variant& DBnr, std::string_view ElemName, std::optional<std::string_view> ElemXML,
              int32_t& OwnerId, std::string_view OwnerType, int depth = 1);

// What ended a store: its failure, with the path of elements to where it arose and, where
// known, the table and field (for a table that could not be opened the failure its open met; the
// box says "0 - "), and the box titled after the element whose store failed, or none when the
// step below reported its own failure already (a table or field that could not be made).
class StoreFailure : public Failure {
  public:
    StoreFailure(std::string elemName, std::optional<std::string> prompt, FailureRecord failure)
        : Failure(std::move(failure)), elemName_(std::move(elemName)), prompt_(std::move(prompt)) {}

    const std::string& elemName() const noexcept { return elemName_; }
    const std::optional<std::string>& prompt() const noexcept { return prompt_; }

  private:
    std::string elemName_;
    std::optional<std::string> prompt_;
};

// StoreXML of a head element for the intake, a lock answered by `onLock` and the reports of the
// steps below told to `reports`, on the file's walk
// `walk` (so that the store stays
// linear in the text however deep its elements nest, checks the schema for each table and field
// once per file, and writes each table's rows through one writer): reports nothing, but throws
// StoreFailure, or ExtractionFailure for a text that cannot be cut; a database that goes out of
// reach is told as the walk says (FileWalk::lostDatabase). The engine may still hold
// rows back afterwards: sendStoredRows sends them, or they go with what follows the store
// (withStoredRowsSent).
void storeElementTree(dbase::Database& database, std::string_view ElemName,
                      std::optional<std::string_view> ElemXML, int32_t& OwnerId,
                      std::string_view OwnerType, FileWalk& walk, const dbase::LockPolicy& onLock,
                      const messages::Reports& reports);

// The store of an element in a slot that holds no database: reports to `reports` what the store
// meets first (the head tables that cannot be opened, the first table that cannot be made) and
// throws as storeElementTree does; nothing for an element with nothing to store.
void storeInEmptySlot(const dbase::SlotDatabase& slot, std::string_view ElemName,
                      std::optional<std::string_view> ElemXML, int depth,
                      const dbase::LockPolicy& onLock, const messages::Reports& reports);

// Sends the rows of the walk's stores that the engine holds back, so that the file's rows go in
// large batches: a refused one throws the StoreFailure the store of the element that wrote it
// would have thrown; another failure that of `ElemName`.
void sendStoredRows(dbase::Database& database, const FileWalk& walk, std::string_view ElemName);

// Runs `step`, with which the rows of the stores that the engine still holds back go (what the
// intake does after the store: the file's record and its commit, in one round trip): a row of a
// store refused there throws the StoreFailure sendStoredRows would have thrown. The refusal of a
// row written outside every store, and any other failure, goes on as it is.
void withStoredRowsSent(const std::function<void()>& step);

// Shows the failure's box through `reports`, when it has one. XMLFout is the caller's to set.
void reportStoreFailure(const StoreFailure& failure, const messages::Reports& reports);

}  // namespace quandrel::xmlimport
