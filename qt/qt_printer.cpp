/*
 * Prints plain text without a dialog, into the PDF file when one is named and otherwise on the
 * default printer, failing with kPrinterError when there is none.
 */
#include "qt_printer.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::qt {

void QtPrinter::printText(const std::string& text) {
    QPrinter printer;
    if (!pdfFile_.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile_);
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        throw Failure(failures::kPrinterError,
                      "Er is geen standaardprinter: stel een printer in en probeer opnieuw",
                      "Printer");
    }
    QTextDocument document;
    // Set as plain text, so characters such as < print literally.
    document.setPlainText(QString::fromStdString(text));
    document.print(&printer);
}

}  // namespace quandrel::qt
