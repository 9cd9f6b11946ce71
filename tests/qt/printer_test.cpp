// Printing the messages log: through Qt Print Support into a PDF file, read back as text.
#include "qt_printer.h"

#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <QProcess>
#include <filesystem>

#include "common/failure.h"
#include "messages/alg.h"
#include "platform/services.h"
#include "support/files.h"
#include "support/fixture.h"

namespace quandrel::qt {
namespace {

using Printing = testing::PlatformTest;

// Has pdftotext write to standard output, which "-" asks for, and waits at most 30 seconds. If it
// cannot start or takes too long, the text returned says so and shows up in the message of the
// failing check.
std::string pdfText(const std::filesystem::path& pdf) {
    QProcess process;
    process.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    if (!process.waitForFinished(30000))
        return "(pdftotext did not run)";
    return process.readAllStandardOutput().toStdString();
}

TEST_F(Printing, TheLogOrItsSelectionGoesToThePrinter) {
    testing::ScratchDir scratch;
    const auto whole = scratch / "alles.pdf";
    const auto part = scratch / "selectie.pdf";
    auto& alg = messages::alg();
    alg.AddMelding(Variant("Toevoegen relatie 'CONTRACTPolis' tussen CONTRACT en Polis"),
                   Variant(0));
    alg.AddMelding(Variant("Tweede regel"), Variant(0));
    {
        // This printer serves only until the end of the block, so the second print gets its own
        // printer and its own file.
        platform::ScopedServices printer(
            {nullptr, nullptr, nullptr, nullptr,
             std::make_shared<QtPrinter>(QString::fromStdString(whole))});
        alg.AfdrukkenMeldingen();
    }
    // The first ten characters are "Toevoegen " with its space. The second print must therefore
    // hold that word and nothing of the second line.
    alg.log().setSelection(0, 10);
    {
        platform::ScopedServices printer(
            {nullptr, nullptr, nullptr, nullptr,
             std::make_shared<QtPrinter>(QString::fromStdString(part))});
        alg.AfdrukkenMeldingen();
    }
    const std::string all = pdfText(whole);
    EXPECT_NE(all.find("CONTRACTPolis"), std::string::npos) << all;
    EXPECT_NE(all.find("Tweede regel"), std::string::npos) << all;
    const std::string selected = pdfText(part);
    EXPECT_NE(selected.find("Toevoegen"), std::string::npos) << selected;
    // Absence alone would also hold for an empty PDF, so the check before it first proves that the
    // selection was printed.
    EXPECT_EQ(selected.find("Tweede"), std::string::npos) << selected;
}

TEST_F(Printing, WithoutAPrinterTheFailureReachesTheCaller) {
    // No printer service is put in place here, unlike in the test above.
    messages::alg().AddMelding(Variant("x"), Variant(0));
    EXPECT_THROW(messages::alg().AfdrukkenMeldingen(), Failure);
    // The Qt printer without a default printer fails the same way.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // Tried only without a default printer, since with one the call could really print a page.
        EXPECT_THROW(QtPrinter().printText("x"), Failure);
    }
}

}  // namespace
}  // namespace quandrel::qt
