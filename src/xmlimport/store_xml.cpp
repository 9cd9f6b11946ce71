#include "xmlimport/store_xml.h"

#include <vector>

#include "common/failure.h"
#include "dbase/registry.h"
#include "dbase_logged/recordset_slots.h"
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

bool stillOpen(const Variant& DBnr, const Variant& rsNr) {
    try {
        return dbase::registry().DbaseRSInUse(DBnr.toInteger(), rsNr.toInteger());
    } catch (const Failure&) {
        return false;
    }
}

// The store's failure path: the flag, one box, and the slot closed when it is still open.
void fail(Variant& DBnr, std::string_view elemName, const std::string& prompt, Variant& rsNr) {
    XMLFout() = true;
    platform::messageBox(prompt, platform::box::kOk,
                         "StoreXML: Foutje " + std::string(elemName) + " ");
    // Only a slot that is still open: closing a closed one would only add a second box.
    if (rsNr.toLong() > 0 && stillOpen(DBnr, rsNr))
        dbase::CloseRecordset(DBnr, rsNr);
}

// A table or field that could not be made ends the file: its row could not be written, and
// every later field would only be refused again. The schema step has shown its box already.
void stopAfterSchemaFailure() {
    XMLFout() = true;
}

}  // namespace

void StoreXML(Variant& DBnr, std::string_view ElemName, std::optional<std::string_view> ElemXML,
              int32_t& OwnerId, std::string_view OwnerType, int depth, FileWalk* walk) {
    Variant rsNr = int16_t(0);
    EndTagFinder* const endTags = walk ? &walk->endTags() : nullptr;
    try {
        if (depth > kMaxNestingDepth) {
            fail(
                DBnr, ElemName,
                "Maximale nestingsdiepte van " + std::to_string(kMaxNestingDepth) + " overschreden",
                rsNr);
            return;
        }
        if (isHeadName(ElemName) && !StoreHeadRows(DBnr, ElemName, OwnerType, OwnerId, rsNr)) {
            fail(DBnr, ElemName, "0 - ", rsNr);
            return;
        }
        // The row of a record element directly under a head element names the head as owner.
        const std::string_view rowOwnerType = isHeadName(ElemName) ? ElemName : OwnerType;

        std::optional<Element> element = cutElement(ElemXML, 0, endTags);
        if (XMLFout())
            return;
        while (element) {
            const bool tableKnown = walk && walk->knowsTable(element->name);
            if (!tableKnown && !EnsureElemTable(DBnr, element->name, ElemName)) {
                stopAfterSchemaFailure();
                return;
            }

            std::vector<clsValue> children;
            std::vector<clsValue> ensured;
            std::optional<Element> child = cutElement(element->content, 0, endTags);
            if (XMLFout())
                return;
            while (child) {
                const clsValue value{child->name, child->content};
                // A table that exists gives a nested or self-closing child no field.
                const bool known =
                    walk && (isLeaf(value.Value) ? walk->knowsField(element->name, value.Name)
                                                 : tableKnown);
                if (!known) {
                    if (!EnsureElemField(DBnr, element->name, child->name, child->content)) {
                        stopAfterSchemaFailure();
                        return;
                    }
                    ensured.push_back(value);
                }
                children.push_back(value);
                child = cutElement(element->content, child->end, endTags);
                if (XMLFout())
                    return;
            }

            const std::optional<int32_t> newId =
                StoreElemRow(DBnr, element->name, OwnerId, rowOwnerType, children, rsNr);
            if (!newId) {
                fail(DBnr, ElemName, "0 - ", rsNr);
                return;
            }
            if (walk && !(tableKnown && ensured.empty()))
                walk->stored(element->name, ensured);
            int32_t rowId = *newId;
            for (const clsValue& value : children) {
                if (!isNested(value.Value))
                    continue;
                StoreXML(DBnr, value.Name, wholeElementText(value), rowId, element->name, depth + 1,
                         walk);
                if (XMLFout())
                    return;
                EnsureElemRelation(DBnr, element->name, value.Name);
            }
            element = cutElement(ElemXML, element->end, endTags);
            if (XMLFout())
                return;
        }
    } catch (const Failure& f) {
        fail(DBnr, ElemName, std::to_string(f.number()) + " - " + f.description(), rsNr);
    }
}

}  // namespace quandrel::xmlimport
