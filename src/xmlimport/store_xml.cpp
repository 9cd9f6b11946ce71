#include "xmlimport/store_xml.h"

#include <vector>

#include "dbase/engine_failures.h"
#include "dbase/registry.h"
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

// Runs a step of the store of `ElemName`: its failures become the StoreFailure of that element,
// a row refused after its Save that of the element whose store wrote it.
template <typename Step>
void reported(std::string_view ElemName, const Step& step) {
    try {
        step();
    } catch (const ExtractionFailure&) {
        throw;
    } catch (const dbase::failures::TransactionRetry&) {
        throw;  // the intake carries the file out again
    } catch (const dbase::failures::RowRefused& f) {
        // Refused after its Save: titled after the element whose store wrote the row, which is
        // all that is known of where it was written.
        const std::string writer = f.context() ? *f.context() : std::string(ElemName);
        FailureRecord failure = f.record();
        failure.elementPath = writer;
        throw StoreFailure{writer, std::to_string(f.number()) + " - " + f.description(),
                           std::move(failure)};
    } catch (const Failure& f) {
        // The box is titled after the element whose store this is.
        throw StoreFailure{std::string(ElemName),
                           std::to_string(f.number()) + " - " + f.description(), f.record()};
    }
}

// The store of one head element's tree, level by level. A failure ends it by a throw:
// StoreFailure, or ExtractionFailure for a text that cannot be cut.
class TreeStore {
  public:
    TreeStore(Variant& DBnr, FileWalk& walk) : DBnr_(DBnr), walk_(walk) {}

    void store(std::string_view ElemName, std::optional<std::string_view> ElemXML, int32_t& OwnerId,
               std::string_view OwnerType, int depth) {
        try {
            reported(ElemName, [&] { storeLevel(ElemName, ElemXML, OwnerId, OwnerType, depth); });
        } catch (StoreFailure& f) {
            nameElement(f.failure, {});
            throw;
        } catch (ExtractionFailure& f) {
            nameElement(f.record(), f.tag());
            throw;
        }
    }

  private:
    // A failure of the store itself: the prompt says it all.
    [[noreturn]] static void failWith(std::string_view elemName, std::string prompt) {
        FailureRecord failure{0, "StoreXML", prompt, {}, 0};
        throw StoreFailure{std::string(elemName), std::move(prompt), std::move(failure)};
    }
    // A table or field that could not be made ends the file: its row could not be written, and
    // every later field would only be refused again. The schema step has shown its box already.
    [[noreturn]] static void failReported(std::string_view elemName, std::string_view table,
                                          std::string_view field = {}) {
        FailureRecord failure = dbase::LastFieldFailure();
        failure.table = table;
        failure.field = field;
        throw StoreFailure{std::string(elemName), std::nullopt, std::move(failure)};
    }
    // A table whose writer could not be opened: the "0 - " box, the slot's report having said
    // why, and the failure the slot kept.
    [[noreturn]] static void failToOpen(std::string_view elemName, std::string_view table) {
        const dbase::Registry& slots = dbase::registry();
        FailureRecord failure{slots.DbaseErrNr(), "StoreXML", slots.DbaseErrDesc(), {}, 0};
        failure.table = table;
        throw StoreFailure{std::string(elemName), "0 - ", std::move(failure)};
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
        if (depth > kMaxNestingDepth) {
            failWith(ElemName, "Maximale nestingsdiepte van " + std::to_string(kMaxNestingDepth) +
                                   " overschreden");
        }
        // The elements being worked on, the head first. A failure leaves it as it stood, so
        // that it says where the failure arose.
        if (isHeadName(ElemName))
            path_.push_back(ElemName);
        if (isHeadName(ElemName) && !StoreHeadRows(walk_, DBnr_, ElemName, OwnerType, OwnerId))
            failToOpen(ElemName, {});
        // The row of a record element directly under a head element names the head as owner.
        const std::string_view rowOwnerType = isHeadName(ElemName) ? ElemName : OwnerType;

        for (std::optional<Element> element = next(ElemXML, 0); element;
             element = next(ElemXML, element->end)) {
            path_.push_back(element->name);
            TableRows* rows = walk_.provenRows(element->name);
            const bool tableKnown = rows != nullptr;
            if (!tableKnown && !EnsureElemTable(DBnr_, element->name, ElemName))
                failReported(ElemName, element->name);

            std::vector<clsValue> children;
            std::vector<clsValue> ensured;
            std::size_t leaves = 0;
            for (std::optional<Element> child = next(element->content, 0); child;
                 child = next(element->content, child->end)) {
                const clsValue value = clsValue::of(child->name, child->content);
                // A table that exists gives a nested or self-closing child no field.
                const bool known = value.leaf
                                       ? walk_.knowsField(rows, leaves++, element->name, value.Name)
                                       : tableKnown;
                if (!known) {
                    if (!EnsureElemField(DBnr_, element->name, child->name, child->content))
                        failReported(ElemName, element->name, child->name);
                    ensured.push_back(value);
                }
                children.push_back(value);
            }

            if (!rows)
                rows = walk_.rowsOf(DBnr_, element->name);
            if (!rows)
                failToOpen(ElemName, element->name);
            int32_t rowId = StoreElemRow(*rows, element->name, OwnerId, rowOwnerType, children);
            if (!(tableKnown && ensured.empty()))
                walk_.stored(element->name, ensured);
            walk_.passed(element->end - element->begin);
            for (const clsValue& value : children) {
                if (!value.nested)
                    continue;
                store(value.Name, wholeElementText(value), rowId, element->name, depth + 1);
                if (walk_.knowsRelation(element->name, value.Name))
                    LogKnownElemRelation(element->name, value.Name);
                else if (EnsureElemRelation(DBnr_, element->name, value.Name))
                    walk_.relationExists(element->name, value.Name);
            }
            path_.pop_back();
        }
        if (isHeadName(ElemName))
            path_.pop_back();
    }

    Variant& DBnr_;
    FileWalk& walk_;
    std::vector<std::string_view> path_;
};

}  // namespace

void storeElementTree(Variant& DBnr, std::string_view ElemName,
                      std::optional<std::string_view> ElemXML, int32_t& OwnerId,
                      std::string_view OwnerType, FileWalk& walk) {
    TreeStore(DBnr, walk).store(ElemName, ElemXML, OwnerId, OwnerType, 1);
}

void sendStoredRows(const Variant& DBnr, const FileWalk& walk, std::string_view ElemName) {
    if (!walk.rowsWritten().empty())
        reported(ElemName, [&] { dbase::registry().DbaseDB(DBnr.toInteger())->SendRows(); });
}

void reportStoreFailure(const StoreFailure& failure) {
    XMLFout() = true;
    if (failure.prompt) {
        platform::failureBox(failure.failure, *failure.prompt, platform::box::kOk,
                             "StoreXML: Foutje " + failure.elemName + " ");
    }
}

void StoreXML(Variant& DBnr, std::string_view ElemName, std::optional<std::string_view> ElemXML,
              int32_t& OwnerId, std::string_view OwnerType, int depth) {
    FileWalk walk(ElemXML.value_or(std::string_view{}));
    try {
        TreeStore(DBnr, walk).store(ElemName, ElemXML, OwnerId, OwnerType, depth);
        sendStoredRows(DBnr, walk, ElemName);
    } catch (const StoreFailure& failure) {
        reportStoreFailure(failure);
    } catch (const ExtractionFailure& failure) {
        reportExtractionFailure(failure);
    }
}

}  // namespace quandrel::xmlimport
