/*
 * Draws the shared message log in a text edit and keeps the two in step. The constructor renders
 * the log once and then listens; applyChange queues a plain append or marks the whole text stale,
 * and flushChanges later draws whichever applies. Sizes travel the other way: the window reports
 * its state and size to the log's model in twips and lays out the text edit from the geometry it
 * gets back.
 */
#include "alg_window.h"

#include <QEvent>
#include <QTextCursor>

#include "upload_data_widget.h"

namespace quandrel::qt {
namespace {

// Red sits in the lowest byte: 0x0000FF gives red, 0xFF0000 gives blue.
QColor colourOf(int32_t rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The log ends its lines with CR LF; the text document takes LF for a line break.
QString documentText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.remove(QChar('\r'));
    return s;
}

QRect pixels(const messages::TwipsRect& r) {
    return {twipsToPixels(r.left), twipsToPixels(r.top), twipsToPixels(r.width),
            twipsToPixels(r.height)};
}

// Minimized is tested first because a Qt window can carry the minimized and maximized flags
// together.
messages::WindowState stateOf(const QWidget& w) {
    if (w.isMinimized())
        return messages::WindowState::Minimized;
    if (w.isMaximized())
        return messages::WindowState::Maximized;
    return messages::WindowState::Normal;
}

}  // namespace

AlgWindow::AlgWindow(QWidget* parent)
    : QWidget(parent),
      algText_(new QTextEdit(this)),
      frameCheckVragen_(
          new QGroupBox(QStringLiteral("Geef aan welke opties van toepassing zijn"), this)),
      checkVraag_(new QCheckBox(QStringLiteral("Dummy"), frameCheckVragen_)),
      vragenKlaar_(new QPushButton(QStringLiteral("Ok"), frameCheckVragen_)) {
    namespace design = messages::design;
    setWindowTitle(QStringLiteral("Meldingen"));
    setObjectName(QStringLiteral("Alg"));
    algText_->setObjectName(QStringLiteral("AlgText"));
    algText_->setReadOnly(true);
    frameCheckVragen_->setGeometry(pixels(design::kFrameCheckVragen));
    checkVraag_->setGeometry(pixels(design::kCheckVraag));
    vragenKlaar_->setGeometry(pixels(design::kVragenKlaar));
    frameCheckVragen_->setVisible(false);  // the system never uses the options
    resize(twipsToPixels(design::kInnerWidth), twipsToPixels(design::kInnerHeight));
    connect(vragenKlaar_, &QPushButton::clicked, this,
            [] { messages::alg().onVragenKlaarClicked(); });

    // The timer runs once per batch, and applyChange starts it only when it is idle. The delay
    // therefore counts from the first change, and a steady stream of messages cannot keep
    // postponing the drawing.
    refresh_.setSingleShot(true);
    refresh_.setInterval(100);
    connect(&refresh_, &QTimer::timeout, this, [this] { flushChanges(); });
    auto& log = messages::alg().log();
    renderWholeLog();
    // Both counts start equal, so that the first append after this is recognised as one instead of
    // forcing a full render.
    expectedCharacters_ = renderedCharacters_;
    log.setListener([this](const messages::MessageLog::Change& change) { applyChange(change); });
    applyColours();
    reportGeometry();
}

AlgWindow::~AlgWindow() {
    // The listener holds a pointer to this window, so it has to be gone before the window is; a
    // later message would otherwise call into a destroyed object.
    messages::alg().log().setListener({});
}

void AlgWindow::renderWholeLog() {
    algText_->clear();
    QTextCursor cursor(algText_->document());
    messages::alg().log().forEachRun([&cursor](std::string_view text, int32_t colour) {
        QTextCharFormat format;
        format.setForeground(colourOf(colour));
        cursor.insertText(documentText(text), format);
    });
    renderedCharacters_ = messages::alg().log().characterCount();
}

void AlgWindow::applyChange(const messages::MessageLog::Change& change) {
    // Changes are gathered and drawn at most every 100 ms: the import logs a line per stored
    // nested element, and laying the text out for each one costs more than the store itself.
    if (!wholeStale_ && change.removed == 0 && change.start == expectedCharacters_) {
        // A change counts as an append when it removes nothing and starts where the previous one
        // ended. With 120 characters expected, an insertion at 120 is queued, while one at 50
        // makes the whole text stale.
        pending_.push_back({documentText(change.inserted), change.colour});
    } else {
        // Once stale, the text stays so until the next flush. The queued pieces can go, since a
        // full render reads everything from the log itself.
        wholeStale_ = true;
        pending_.clear();
    }
    // This follows the log, not the screen, so that several appends can queue up between two
    // flushes.
    expectedCharacters_ = messages::alg().log().characterCount();
    if (!refresh_.isActive())
        refresh_.start();
}

void AlgWindow::flushChanges() {
    if (wholeStale_) {
        renderWholeLog();
    } else {
        QTextCursor cursor(algText_->document());
        // A cursor of its own appends at the end and leaves the reader's cursor in the text edit
        // alone.
        cursor.movePosition(QTextCursor::End);
        for (const auto& [text, colour] : pending_) {
            QTextCharFormat format;
            format.setForeground(colourOf(colour));
            cursor.insertText(text, format);
        }
        renderedCharacters_ = messages::alg().log().characterCount();
    }
    // After a direct call the timer may still fire; it then finds nothing queued and nothing
    // stale, and draws nothing.
    pending_.clear();
    wholeStale_ = false;
}

void AlgWindow::applyColours() {
    const auto& alg = messages::alg();
    // The selector relies on the object name set in the constructor and keeps this colour from
    // spreading to the child widgets.
    setStyleSheet(QStringLiteral("QWidget#Alg { background-color: %1; }")
                      .arg(colourOf(alg.BackColorMain).name()));
    algText_->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(colourOf(alg.BackColorText).name()));
}

void AlgWindow::reportGeometry() {
    auto& alg = messages::alg();
    // The model must hear of the new size before its geometry is read below, or the text edit
    // would be laid out for the old one.
    alg.onResize(stateOf(*this), width() * messages::kTwipsPerPixel,
                 height() * messages::kTwipsPerPixel);
    const messages::TwipsRect text = alg.geometry().algText();
    // An empty rectangle is not applied; the text edit keeps its last geometry.
    if (text.width > 0 && text.height > 0)
        algText_->setGeometry(pixels(text));
}

void AlgWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportGeometry();
}

void AlgWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        reportGeometry();
}

}  // namespace quandrel::qt
