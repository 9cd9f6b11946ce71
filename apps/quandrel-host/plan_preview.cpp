/*
 * Builds a two-column tree in a dialog from intake plans: a top-level row per file with its
 * outcome, and below it rows for schema changes, row counts and message boxes, in that order.
 * planSelected gets the plans from xmlimport::PlanIntake, and the PlanPreview constructor words
 * them with outcomeText and changeText. The constructor copies what it shows into the tree, so the
 * plans need not outlive it.
 */
#include "plan_preview.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "hosting/schema_diagram.h"

namespace quandrel::apps {
namespace {

using xmlimport::IntakeOutcome;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Both stored kinds share one text. A refusal leaves the switch by break, and a failure number of
// 0 then leaves the reason out; number 5 with description X reads "wordt niet opgeslagen: fout 5 -
// X".
QString outcomeText(const xmlimport::FilePlan& plan) {
    switch (plan.outcome.kind) {
        case IntakeOutcome::Kind::Stored:
        case IntakeOutcome::Kind::StoredNotDeleted:
            return QStringLiteral("wordt opgeslagen");
        case IntakeOutcome::Kind::AlreadyStored:
            return QStringLiteral("is al opgeslagen");
        case IntakeOutcome::Kind::StoredElsewhere:
            return QStringLiteral("is van een andere importeur");
        case IntakeOutcome::Kind::DatabaseLost:
            return QStringLiteral("database niet bereikbaar");
        case IntakeOutcome::Kind::Refused:
            break;
    }
    QString text = QStringLiteral("wordt niet opgeslagen");
    if (plan.outcome.failure.number != 0) {
        text += QStringLiteral(": fout ") + QString::number(plan.outcome.failure.number) +
                QStringLiteral(" - ") + q(plan.outcome.failure.description);
    }
    return text;
}

QString changeText(const dbase::SchemaChange& change) {
    using Kind = dbase::SchemaChange::Kind;
    switch (change.kind) {
        case Kind::Table:
            return QStringLiteral("nieuwe tabel ") + q(change.table);
        case Kind::Field:
            return QStringLiteral("nieuw veld ") + q(change.table + "." + change.field) +
                   QStringLiteral(" ") +
                   q(fieldTypeText({change.field, change.type, change.size, {}}));
        case Kind::Relation: {
            std::string pairs;
            // The separator is added from the second pair on: (a, b) and (c, d) give "a = b, c =
            // d".
            for (const auto& [field, foreign] : change.fieldPairs)
                pairs += (pairs.empty() ? "" : ", ") + field + " = " + foreign;
            return QStringLiteral("nieuwe relatie ") +
                   q(change.relation + ": " + change.table + " -> " + change.foreignTable + " (" +
                     pairs + ")");
        }
    }
    // A kind without a case above gives an empty text; its row in the tree is added all the same.
    return {};
}

}  // namespace

PlanPreview::PlanPreview(const std::vector<xmlimport::FilePlan>& plans, QWidget* parent)
    : QDialog(parent), tree_(new QTreeWidget) {
    setWindowTitle(QStringLiteral("Voorbeeld: wat verwerken zou doen"));
    tree_->setHeaderLabels({QStringLiteral("Bestand"), QStringLiteral("Uitkomst")});
    tree_->header()->setStretchLastSection(true);
    for (const auto& plan : plans) {
        // Passing tree_ as the parent both adds the row and makes the tree its owner. The rows
        // below hang from `file` in the same way.
        auto* file =
            new QTreeWidgetItem(tree_, {QFileInfo(q(plan.path)).fileName(), outcomeText(plan)});
        for (const auto& change : plan.schema)
            new QTreeWidgetItem(file, {QStringLiteral("schema"), changeText(change)});
        for (const auto& [table, rows] : plan.outcome.rowsPerTable) {
            new QTreeWidgetItem(file, {QStringLiteral("rijen"),
                                       q(table) + QStringLiteral(": ") + QString::number(rows)});
        }
        for (const auto& box : plan.boxes) {
            // simplified() turns line breaks and runs of spaces into single spaces, so a prompt of
            // several lines fits on one row. A box without a title starts with ": ".
            new QTreeWidgetItem(
                file, {QStringLiteral("melding"), q(box.title.value_or("")) + QStringLiteral(": ") +
                                                      q(box.prompt).simplified()});
        }
        file->setExpanded(true);
    }
    // Done after the loop, because the width is measured from the rows present.
    tree_->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so a click on it emits rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // tree_ was created without a parent; adding it to a layout installed on the dialog makes the
    // dialog its owner.
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    resize(760, 480);
}

// The paths keep the order of `names`, and an empty list is still handed to PlanIntake.
std::vector<xmlimport::FilePlan> planSelected(const dbase::SlotDatabase& slot,
                                              const QString& directory, const QStringList& names) {
    std::vector<std::string> paths;
    for (const QString& name : names)
        paths.push_back((directory + QStringLiteral("/") + name).toStdString());
    return xmlimport::PlanIntake(slot, paths);
}

}  // namespace quandrel::apps
