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
        // Refused after its Save: titled after the element whose store wrote the row.
        throw StoreFailure{f.context() ? *f.context() : std::string(ElemName),
                           std::to_string(f.number()) + " - " + f.description(), f.record()};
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
        reported(ElemName, [&] { storeLevel(ElemName, ElemXML, OwnerId, OwnerType, depth); });
    }

  private:
    [[noreturn]] static void failWith(std::string_view elemName, std::string prompt) {
        throw StoreFailure{std::string(elemName), std::move(prompt), {}};
    }
    // A table or field that could not be made ends the file: its row could not be written, and
    // every later field would only be refused again. The schema step has shown its box already.
    [[noreturn]] static void failReported(std::string_view elemName) {
        throw StoreFailure{std::string(elemName), std::nullopt, dbase::LastFieldFailure()};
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
        if (isHeadName(ElemName) && !StoreHeadRows(walk_, DBnr_, ElemName, OwnerType, OwnerId))
            failWith(ElemName, "0 - ");
        // The row of a record element directly under a head element names the head as owner.
        const std::string_view rowOwnerType = isHeadName(ElemName) ? ElemName : OwnerType;

        for (std::optional<Element> element = next(ElemXML, 0); element;
             element = next(ElemXML, element->end)) {
            const std::string_view elementName = walk_.decoding().name(element->name);
            TableRows* rows = walk_.provenRows(elementName);
            const bool tableKnown = rows != nullptr;
            if (!tableKnown && !EnsureElemTable(DBnr_, elementName, ElemName))
                failReported(ElemName);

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
                    if (!EnsureElemField(DBnr_, elementName, value.Name, child->content))
                        failReported(ElemName);
                    ensured.push_back(value);
                }
                children.push_back(value);
            }

            if (!rows)
                rows = walk_.rowsOf(DBnr_, elementName);
            if (!rows)
                failWith(ElemName, "0 - ");
            int32_t rowId =
                StoreElemRow(*rows, elementName, OwnerId, rowOwnerType, children, walk_.decoding());
            if (!(tableKnown && ensured.empty()))
                walk_.stored(elementName, ensured);
            walk_.passed(element->end - element->begin);
            for (const clsValue& value : children) {
                if (!value.nested)
                    continue;
                store(value.Name, value.Text, rowId, elementName, depth + 1);
                if (walk_.knowsRelation(elementName, value.Name))
                    LogKnownElemRelation(elementName, value.Name);
                else if (EnsureElemRelation(DBnr_, elementName, value.Name))
                    walk_.relationExists(elementName, value.Name);
            }
        }
    }

    Variant& DBnr_;
    FileWalk& walk_;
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
        platform::messageBox(*failure.prompt, platform::box::kOk,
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
