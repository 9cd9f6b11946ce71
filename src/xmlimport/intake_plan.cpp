#include "xmlimport/intake_plan.h"

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "dbase/registry.h"
#include "messages/reports.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::xmlimport {
namespace {

namespace box = platform::box;

// Keeps the boxes instead of showing them, answering each as an unattended run would: a
// question with No (a lock is then given up, not waited for), OK/Cancel with Cancel.
class KeptBoxes : public platform::MessageBoxService {
  public:
    int32_t show(const platform::MessageBoxRequest& request) override {
        kept.push_back(request);
        switch (box::buttonsOf(request.code)) {
            case box::kYesNo:
            case 3:  // Yes, No and Cancel
                return box::kAnswerNo;
            case box::kOkCancel:
                return box::kAnswerCancel;
            default:
                return box::kAnswerOk;
        }
    }
    std::vector<platform::MessageBoxRequest> kept;
};

class KeptChanges : public dbase::SchemaChangeListener {
  public:
    void changed(const dbase::SchemaChange& change) override { kept.push_back(change); }
    std::vector<dbase::SchemaChange> kept;
};

}  // namespace

std::vector<FilePlan> PlanIntake(const dbase::SlotDatabase& slot,
                                 const std::vector<std::string>& paths,
                                 const std::function<void(const FilePlan&)>& onFile) {
    const std::shared_ptr<dbase::Workspace> workspace = dbase::registry().DbaseWs();
    if (!workspace) {
        throw Failure(failures::kObjectVariableNotSet,
                      "Er is geen werkruimte: de host moet eerst SetWS aanroepen", "PlanIntake");
    }
    // The steps report to the plan, never to the host: boxes kept, lines in the window's log
    // only, never its file.
    KeptBoxes boxes;
    const messages::Reports reports{&boxes, nullptr, false};
    const dbase::LockPolicy onLock = dbase::askingThrough(reports);

    std::vector<FilePlan> plans;
    workspace->BeginTrans();
    try {
        for (const std::string& path : paths) {
            KeptChanges changes;
            FilePlan plan;
            plan.path = path;
            boxes.kept.clear();
            {
                const dbase::ScopedSchemaListener listening(changes);
                intakeFile(slot, Variant(path), plan.outcome, IntakeMode::Rehearse, onLock,
                           reports);
            }
            if (plan.wouldStore())
                plan.schema = std::move(changes.kept);
            plan.boxes = std::move(boxes.kept);
            plans.push_back(std::move(plan));
            if (onFile)
                onFile(plans.back());
            if (plans.back().outcome.kind == IntakeOutcome::Kind::DatabaseLost)
                break;
        }
    } catch (...) {
        try {
            workspace->Rollback();
        } catch (const Failure&) {
        }
        throw;
    }
    try {
        workspace->Rollback();
    } catch (const Failure&) {
        // The engine ended the transaction by itself: nothing of it stays either way.
    }
    return plans;
}

}  // namespace quandrel::xmlimport
