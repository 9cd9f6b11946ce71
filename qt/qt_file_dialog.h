// The common file dialog as a QFileDialog: title, filter ("desc|pattern|..."), initial name and
// directory, and the flags' meanings (overwrite question, path and file must exist).
#pragma once

#include <QString>
#include <QWidget>

#include "common/export.h"
#include "platform/file_dialog.h"

namespace quandrel::qt {

class QUANDREL_EXPORT QtFileDialog : public platform::FileDialogService {
  public:
    explicit QtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> show(platform::FileDialogKind kind,
                                    const platform::FileDialogProperties& properties) override;

    // "Logfiles (*.log)|*.log|All (*.*)|*.*" -> "Logfiles (*.log) (*.log);;All (*.*) (*.*)".
    static QString nameFilters(const std::string& filter);

  private:
    QWidget* parent_;
};

}  // namespace quandrel::qt
