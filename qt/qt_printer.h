// Prints on the default printer through Qt Print Support; or into a PDF file, for hosts
// without a printer and for tests.
#pragma once

#include <QString>

#include "common/export.h"
#include "platform/printer.h"

namespace quandrel::qt {

class QUANDREL_EXPORT QtPrinter : public platform::Printer {
  public:
    QtPrinter() = default;
    // Prints into this PDF file instead of the default printer.
    explicit QtPrinter(QString pdfFile) : pdfFile_(std::move(pdfFile)) {}
    void printText(const std::string& text) override;

  private:
    QString pdfFile_;
};

}  // namespace quandrel::qt
