// The host's Preview ("Voorbeeld"): the plan of the selected files (xmlimport/intake_plan.h),
// shown before the user stores them, file by file: what would become of it, the tables, fields
// and relations it would add, the rows per table, and the boxes a store would show.
#pragma once

#include <QDialog>
#include <vector>

#include "xmlimport/intake_plan.h"

class QTreeWidget;

namespace quandrel::apps {

class PlanPreview : public QDialog {
    Q_OBJECT

  public:
    PlanPreview(const std::vector<xmlimport::FilePlan>& plans, QWidget* parent = nullptr);
    QTreeWidget* tree() const { return tree_; }

  private:
    QTreeWidget* tree_;
};

// Plans the files `names` of `directory` (the entries selected in the control's list) on the
// slot's database. Throws Failure when there is no workspace.
std::vector<xmlimport::FilePlan> planSelected(const dbase::SlotDatabase& slot,
                                              const QString& directory, const QStringList& names);

}  // namespace quandrel::apps
