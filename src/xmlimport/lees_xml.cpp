#include "xmlimport/lees_xml.h"

#include "common/failure.h"
#include "common/text.h"
#include "dbase/registry.h"
#include "platform/message_box.h"
#include "xmlimport/file_text.h"
#include "xmlimport/get_xml.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/source_file.h"
#include "xmlimport/store_xml.h"

namespace quandrel::xmlimport {
namespace {

constexpr const char* kFailureTitle = "LeesXML: Er is iets foutgegaan in de verwerking";

// Where the top element is looked for: after the declaration's "?>", or from the second
// character on when there is none.
size_t topElementStart(std::string_view text) {
    const size_t declarationEnd = text.find("?>");
    return declarationEnd == std::string_view::npos ? 1 : declarationEnd + 2;
}

// Stores every CONTRACT or PAKKET child of the top element; false when a step failed (the step
// reported it and set XMLFout).
bool storeHeadElements(Variant& DBnr, std::string_view text) {
    const size_t start = topElementStart(text);
    if (start > text.size() || text.find('<', start) == std::string_view::npos) {
        // No top element: the extraction works on the text from the start, as it always did.
        (void)cutElement(text, 0);
        return !XMLFout() && false;
    }
    const std::optional<Element> top = cutElement(text, text.find('<', start));
    if (XMLFout() || !top)
        return !XMLFout();
    for (std::optional<Element> child = cutElement(top->content, 0); !XMLFout() && child;
         child = cutElement(top->content, child->end)) {
        const std::string name = toUpperAscii(child->name);
        if (name == "CONTRACT" || name == "PAKKET") {
            int32_t ownerId = 0;
            StoreXML(DBnr, name, child->content, ownerId, "MAIN");
            if (XMLFout())
                return false;
        }
    }
    return !XMLFout();
}

}  // namespace

std::string processedPathOf(const std::string& path) {
    return replaceAll(path, "ontvangen", "verwerkt");
}

bool LeesXML(Variant& DBnr, const Variant& Filenaam) {
    XMLFout() = false;
    std::string path;
    try {
        path = Filenaam.toText();
        dbase::Workspace& workspace = dbase::workspace();
        workspace.BeginTrans();
        const std::string processed = processedPathOf(path);
        if (processed == path) {
            platform::messageBox("Bestand staat in een niet bekende directory",
                                 platform::box::kCritical, "Plaats bestand niet correct");
            workspace.Rollback();
            return false;
        }
        const std::string bytes = readSourceFile(path);
        writeProcessedCopy(processed, bytes);
        const std::string text = decodeFileText(bytes);
        if (!storeHeadElements(DBnr, text))
            throw StoreFailed();
        workspace.CommitTrans();
    } catch (const StoreFailed&) {
        return failurePath(path, std::nullopt);
    } catch (const Failure& f) {
        return failurePath(path, f.record());
    }
    // Stored and committed: only now may the source go, and only then is success told.
    try {
        deleteSourceFile(path);
    } catch (const Failure& f) {
        platform::messageBox(std::to_string(f.number()) + " - " + f.description() + "\r\n\r\n" +
                                 path +
                                 "\r\nHet bestand is verwerkt maar kon niet worden verwijderd.",
                             platform::box::kExclamation, kFailureTitle);
        return true;
    }
    platform::messageBox("Bestand " + path + " is verwerkt", platform::box::kInformation,
                         "Verwerking");
    return true;
}

}  // namespace quandrel::xmlimport
