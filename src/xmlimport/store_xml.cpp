#include "xmlimport/store_xml.h"

#include <vector>

#include "dbase/engine_failures.h"
#include "dbase_logged/recordset_slots.h"
#include "dbase_logged/schema_operations.h"
#include "platform/message_box.h"
#include "xmlimport/cls_value.h"
#include "xmlimport/element_rows.h"
#include "xmlimport/element_schema.h"
#include "xmlimport/get_xml.h"
#include "xmlimport/import_failure.h"

namespace quandrel::xmlimport {
namespace {

bool isHeadName(std::string_view name) {
    return name == "CONTRACT" || name == "PAKKET";
}

// A row refused after its Save: titled after the element whose store wrote the row, which is
// all that is known of where it was written (`ElemName` when the row was written outside any).
StoreFailure refusedRowFailure(const dbase::failures::RowRefused& f, std::string_view ElemName) {
    const std::string writer = f.context() ? *f.context() : std::string(ElemName);
    FailureRecord failure = f.record();
    failure.elementPath = writer;
    return StoreFailure{writer, std::to_string(f.number()) + " - " + f.description(),
                        std::move(failure)};
}

// Runs a step of the store of `ElemName`: its failures become the StoreFailure of that element,
// a row refused after its Save that of the element whose store wrote it.
template <typename Step>
void reported(std::string_view ElemName, const Step& step) {
    try {
        step();
    } catch (const StoreFailure&) {
        throw;  // a nested element's, told as it is
    } catch (const ExtractionFailure&) {
        throw;
    } catch (const dbase::failures::TransactionRetry&) {
        throw;  // the intake carries the file out again
    } catch (const dbase::failures::RowRefused& f) {
        throw refusedRowFailure(f, ElemName);
    } catch (const Failure& f) {
        // The box is titled after the element whose store this is.
        throw StoreFailure{std::string(ElemName),
                           std::to_string(f.number()) + " - " + f.description(), f.record()};
    }
}

// A failure of the store itself: the prompt says it all.
[[noreturn]] void failWith(std::string_view elemName, std::string prompt) {
    FailureRecord failure{0, "StoreXML", prompt, {}, 0};
    throw StoreFailure{std::string(elemName), std::move(prompt), std::move(failure)};
}

// A table whose writer could not be opened: the "0 - " box, the open's report having said why,
// and the failure the open met.
[[noreturn]] void failToOpen(std::string_view elemName, std::string_view table,
                             const dbase::ReportedOpenFailure& met) {
    FailureRecord failure{met.number(), "StoreXML", met.description(), {}, 0};
    failure.table = table;
    throw StoreFailure{std::string(elemName), "0 - ", std::move(failure)};
}

// A table or field that could not be made ends the file: its row could not be written, and
// every later field would only be refused again. Its report is shown already.
[[noreturn]] void failReported(std::string_view elemName, const FailureRecord& failure) {
    throw StoreFailure{std::string(elemName), std::nullopt, failure};
}

// A step that makes a field of `table` (the table itself with its first key field) in the store
// of `ElemName`, with the report of its failure, a lost database `told` as it says.
template <typename Step>
void fieldStep(const messages::Reports& reports, std::string_view ElemName, std::string_view table,
               std::string_view field, dbase::LostDatabase told, const Step& step) {
    try {
        step();
    } catch (const dbase::failures::TransactionRetry&) {
        throw;
    } catch (const Failure& f) {
        dbase::reportFieldFailure(f.record(), Variant(table), Variant(field), told, reports);
        FailureRecord failure = f.record();
        failure.table = table;
        failure.field = field;
        failReported(ElemName, failure);
    }
}

void checkDepth(std::string_view ElemName, int depth) {
    if (depth > kMaxNestingDepth) {
        failWith(ElemName, "Maximale nestingsdiepte van " + std::to_string(kMaxNestingDepth) +
                               " overschreden");
    }
}

// The store of one head element's tree, level by level. A failure ends it by a throw:
// StoreFailure, or ExtractionFailure for a text that cannot be cut.
class TreeStore {
  public:
    TreeStore(dbase::Database& database, FileWalk& walk, const dbase::LockPolicy& onLock,
              const messages::Reports& reports)
        : database_(database), walk_(walk), onLock_(onLock), reports_(reports) {}

    void store(std::string_view ElemName, std::optional<std::string_view> ElemXML, int32_t& OwnerId,
               std::string_view OwnerType, int depth) {
        try {
            reported(ElemName, [&] { storeLevel(ElemName, ElemXML, OwnerId, OwnerType, depth); });
        } catch (StoreFailure& f) {
            nameElement(f.record(), {});
            throw;
        } catch (ExtractionFailure& f) {
            nameElement(f.record(), f.tag());
            throw;
        }
    }

  private:
    // The element table, made when missing, with the relation from a head element that owns it.
    void ensureTable(std::string_view table, std::string_view ElemName) {
        if (tableExists(database_, table, walk_.lostDatabase()))
            return;
        for (const KeyField& key : kKeyFields)
            fieldStep(reports_, ElemName, table, key.name, walk_.lostDatabase(),
                      [&] { addKeyField(database_, table, key, onLock_); });
        if (isHeadName(ElemName))
            ensureRelation(ElemName, table);
    }

    void ensureField(std::string_view table, std::string_view field,
                     std::optional<std::string_view> content, std::string_view ElemName) {
        if (needsField(database_, table, field, content, walk_.lostDatabase(), reports_))
            fieldStep(reports_, ElemName, table, field, walk_.lostDatabase(),
                      [&] { addLeafField(database_, table, field, onLock_); });
    }

    // The relation, made when missing, with its log lines; one that cannot be made is only
    // reported (a lost database left to the caller is thrown on). True when it exists now.
    bool ensureRelation(std::string_view owner, std::string_view child) {
        const Variant name = relationNameOf(owner, child);
        try {
            if (relationExists(database_, owner, child)) {
                dbase::LogRelationExists(name, reports_);
                return true;
            }
            dbase::logAddingRelation(name, Variant(owner), Variant(child), reports_);
            addRelation(database_, owner, child);
            return true;
        } catch (const dbase::failures::TransactionRetry&) {
            throw;
        } catch (const Failure& f) {
            dbase::reportRelationFailure(f.record(), name, walk_.lostDatabase(), reports_);
            if (dbase::leftToCaller(walk_.lostDatabase(), f.number()))
                throw;
            return false;
        }
    }

    // The innermost level a failure passes names the element it was working on (`tag` below
    // it, for one that could not be cut out); the levels above leave that name.
    void nameElement(FailureRecord& failure, std::string_view tag) const {
        if (!failure.elementPath.empty())
            return;
        for (const std::string_view name : path_)
            failure.elementPath += (failure.elementPath.empty() ? "" : "/") + std::string(name);
        if (!tag.empty())
            failure.elementPath += (failure.elementPath.empty() ? "" : "/") + std::string(tag);
    }

    std::optional<Element> next(std::optional<std::string_view> text, std::size_t from) {
        return nextElementOf(text, from, &walk_.endTags());
    }

    void storeLevel(std::string_view ElemName, std::optional<std::string_view> ElemXML,
                    int32_t& OwnerId, std::string_view OwnerType, int depth) {
        // Rows written here that the engine refuses later are this level's to report.
        const dbase::failures::RowContext rowContext(ElemName);
        checkDepth(ElemName, depth);
        // The elements being worked on, the head first. A failure leaves it as it stood, so
        // that it says where the failure arose.
        if (isHeadName(ElemName))
            path_.push_back(ElemName);
        if (isHeadName(ElemName)) {
            try {
                StoreHeadRows(walk_, database_, onLock_, reports_, ElemName, OwnerType, OwnerId);
            } catch (const dbase::ReportedOpenFailure& met) {
                failToOpen(ElemName, {}, met);
            }
        }
        // The row of a record element directly under a head element names the head as owner.
        const std::string_view rowOwnerType = isHeadName(ElemName) ? ElemName : OwnerType;

        for (std::optional<Element> element = next(ElemXML, 0); element;
             element = next(ElemXML, element->end)) {
            const std::string_view elementName = walk_.decoding().name(element->name);
            path_.push_back(elementName);
            TableRows* rows = walk_.provenRows(elementName);
            const bool tableKnown = rows != nullptr;
            if (!tableKnown)
                ensureTable(elementName, ElemName);

            std::vector<clsValue> children;
            std::vector<clsValue> ensured;
            std::size_t leaves = 0;
            for (std::optional<Element> child = next(element->content, 0); child;
                 child = next(element->content, child->end)) {
                const clsValue value =
                    clsValue::of(walk_.decoding().name(child->name), child->content,
                                 element->content->substr(child->begin, child->end - child->begin));
                // A table that exists gives a nested or self-closing child no field.
                const bool known = value.leaf
                                       ? walk_.knowsField(rows, leaves++, elementName, value.Name)
                                       : tableKnown;
                if (!known) {
                    ensureField(elementName, value.Name, child->content, ElemName);
                    ensured.push_back(value);
                }
                children.push_back(value);
            }

            try {
                if (!rows)
                    rows = &walk_.rowsOf(database_, elementName, onLock_, reports_);
            } catch (const dbase::ReportedOpenFailure& met) {
                failToOpen(ElemName, elementName, met);
            }
            int32_t rowId =
                StoreElemRow(*rows, elementName, OwnerId, rowOwnerType, children, walk_.decoding());
            if (!(tableKnown && ensured.empty()))
                walk_.stored(elementName, ensured);
            walk_.passed(element->end - element->begin);
            // Its nested children lie within it, and what follows them after it.
            walk_.doneBefore(ElemXML->data() + element->begin);
            for (const clsValue& value : children) {
                if (!value.nested)
                    continue;
                store(value.Name, value.Text, rowId, elementName, depth + 1);
                if (walk_.knowsRelation(elementName, value.Name))
                    dbase::LogRelationExists(relationNameOf(elementName, value.Name), reports_);
                else if (ensureRelation(elementName, value.Name))
                    walk_.relationExists(elementName, value.Name);
            }
            path_.pop_back();
        }
        if (isHeadName(ElemName))
            path_.pop_back();
    }

    dbase::Database& database_;
    FileWalk& walk_;
    const dbase::LockPolicy& onLock_;
    const messages::Reports reports_;
    std::vector<std::string_view> path_;
};

}  // namespace

void storeElementTree(dbase::Database& database, std::string_view ElemName,
                      std::optional<std::string_view> ElemXML, int32_t& OwnerId,
                      std::string_view OwnerType, FileWalk& walk, const dbase::LockPolicy& onLock,
                      const messages::Reports& reports) {
    TreeStore(database, walk, onLock, reports).store(ElemName, ElemXML, OwnerId, OwnerType, 1);
}

void storeInEmptySlot(const dbase::SlotDatabase& slot, std::string_view ElemName,
                      std::optional<std::string_view> ElemXML, int depth,
                      const dbase::LockPolicy& onLock, const messages::Reports& reports) {
    reported(ElemName, [&] {
        checkDepth(ElemName, depth);
        if (isHeadName(ElemName)) {
            dbase::reportUnopened(slot, "Main", reports, onLock);
            failWith(ElemName, "0 - ");
        }
        const std::optional<Element> element = nextElementOf(ElemXML, 0);
        if (!element)
            return;
        dbase::reportFieldFailure(slot.failure, Variant(element->name), Variant(kKeyFields[0].name),
                                  dbase::LostDatabase::ToldByStep, reports);
        failReported(ElemName, slot.failure);
    });
}

void sendStoredRows(dbase::Database& database, const FileWalk& walk, std::string_view ElemName) {
    if (!walk.rowsWritten().empty())
        reported(ElemName, [&] { database.SendRows(); });
}

void withStoredRowsSent(const std::function<void()>& step) {
    try {
        step();
    } catch (const dbase::failures::RowRefused& f) {
        if (!f.context())
            throw;  // not a store's row
        throw refusedRowFailure(f, *f.context());
    }
}

void reportStoreFailure(const StoreFailure& failure, const messages::Reports& reports) {
    if (failure.prompt()) {
        reports.failureBox(failure.record(), *failure.prompt(), platform::box::kOk,
                           "StoreXML: Foutje " + failure.elemName() + " ");
    }
}

void StoreXML(Variant& DBnr, std::string_view ElemName, std::optional<std::string_view> ElemXML,
              int32_t& OwnerId, std::string_view OwnerType, int depth) {
    const dbase::SlotDatabase slot = dbase::resolveSlot(DBnr);
    const messages::Reports reports;
    const dbase::LockPolicy onLock = dbase::askOnLock;
    try {
        if (!slot.database) {
            storeInEmptySlot(slot, ElemName, ElemXML, depth, onLock, reports);
            return;
        }
        FileWalk walk(ElemXML.value_or(std::string_view{}));
        TreeStore(*slot.database, walk, onLock, reports)
            .store(ElemName, ElemXML, OwnerId, OwnerType, depth);
        sendStoredRows(*slot.database, walk, ElemName);
    } catch (const StoreFailure& failure) {
        XMLFout() = true;
        reportStoreFailure(failure, reports);
    } catch (const ExtractionFailure& failure) {
        XMLFout() = true;
        reportExtractionFailure(failure, reports);
    }
}

}  // namespace quandrel::xmlimport
