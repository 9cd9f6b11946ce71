/*
 * Puts the upload control on screen and ties it to its logic in core_. Host calls, the button and
 * the double click go down into core_, with QVariants converted on the way. core_ in turn reads
 * and changes the list and status box through the FileListView functions implemented here, and its
 * callbacks leave as Qt signals. The layout is reckoned from twips at the current logical dpi and
 * redone when the screen changes.
 */
#include "upload_data_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "platform/message_box.h"
#include "variant_conversion.h"

namespace quandrel::qt {
namespace {

// A failure in one of the control's own events has no caller to go to: show it.
template <typename Action>
void reportingFailures(Action&& action) {
    // A Failure ends here, so the calling slot goes on and can still emit batchFinished. Other
    // exception types pass through.
    try {
        action();
    } catch (const Failure& f) {
        platform::messageBox(std::to_string(f.number()) + " - " + f.description(),
                             platform::box::kCritical, "UploadData");
    }
}

}  // namespace

UploadData::UploadData(QWidget* parent)
    : QWidget(parent),
      cmdQuandrel_(new QPushButton(QStringLiteral("Verwerk geselecteerde bestanden"), this)),
      lstFilenames_(new QListWidget(this)),
      txtStatus_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("UploadData"));
    cmdQuandrel_->setObjectName(QStringLiteral("cmdQuandrel"));
    lstFilenames_->setObjectName(QStringLiteral("lstFilenames"));
    txtStatus_->setObjectName(QStringLiteral("txtStatus"));

    // Needs all three children to exist, since it places each of them and measures the status box
    // and the button.
    placeChildren();
    lstFilenames_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every entry is one line of the same font: the view need not lay out all entries anew
    // each time one is removed.
    lstFilenames_->setUniformItemSizes(true);
    txtStatus_->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 192);"));
    resize(twipsToPixels(9720, logicalDpiX()), twipsToPixels(3120, logicalDpiY()));

    connect(cmdQuandrel_, &QPushButton::clicked, this, &UploadData::onCmdQuandrelClicked);
    connect(lstFilenames_, &QListWidget::itemDoubleClicked, this,
            &UploadData::onLstFilenamesDoubleClicked);

    // Made after the children, because core_ reaches them through this widget. The cast stands
    // here because FileListView is a private base, which make_unique could not convert to from
    // outside the class.
    core_ = std::make_unique<control::UploadData>(static_cast<control::FileListView&>(*this));
    // The callbacks may hold this: core_ is a member and does not outlive the widget.
    core_->onFileStarting = [this](const std::string& path) {
        emit fileStarting(QString::fromStdString(path));
    };
    core_->onFileDone = [this](const std::string& path, const xmlimport::IntakeOutcome& outcome) {
        emit fileDone(QString::fromStdString(path), outcome);
    };
    txtStatus_->setVisible(true);
}

// Each axis uses its own dpi, and the integer division drops fractions: 345 twips are 23 pixels at
// 96 dpi and 28 at 120.
QRect UploadData::twipsRect(int left, int top, int width, int height) const {
    const int x = logicalDpiX(), y = logicalDpiY();
    return {twipsToPixels(left, x), twipsToPixels(top, y), twipsToPixels(width, x),
            twipsToPixels(height, y)};
}

void UploadData::placeChildren() {
    cmdQuandrel_->setGeometry(twipsRect(120, 120, 2775, 375));
    txtStatus_->setGeometry(twipsRect(0, 2850, 4095, 345));
    placeFileList();  // after the status box: the designed size reaches to its lower edge
    setMinimumSize(sizeHint());
    fitButtonCaption();
}

void UploadData::placeFileList() {
    QRect designed = twipsRect(4080, 0, 5535, 3180);
    if (fileListGrows_) {
        const QSize designedSize = sizeHint();
        // Only the room beyond the designed size is added: at 96 dpi a widget 748 pixels wide is
        // 100 over its 648, so the list goes from 369 to 469. The max keeps a smaller widget from
        // shrinking the list.
        designed.setWidth(designed.width() + std::max(0, width() - designedSize.width()));
        designed.setHeight(designed.height() + std::max(0, height() - designedSize.height()));
    }
    lstFilenames_->setGeometry(designed);
}

void UploadData::setFileListGrows(bool on) {
    fileListGrows_ = on;
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                  on ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    // Applies the new setting at once; otherwise the list would keep its old size until the next
    // resize.
    placeFileList();
}

void UploadData::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fileListGrows_)
        placeFileList();
}

// Starts from the widget's font, not the button's, so a caption shrunk earlier can grow back. A
// font sized in pixels reports -1 points and is used unshrunk.
void UploadData::fitButtonCaption() {
    // The text is in the application's font; only where the caption would not fit the designed
    // button does the button's own face shrink, by half points, to no less than 6 points.
    QFont face = font();
    const int room = cmdQuandrel_->width() - 8;
    while (face.pointSizeF() > 6 &&
           QFontMetrics(face).horizontalAdvance(cmdQuandrel_->text()) > room) {
        face.setPointSizeF(face.pointSizeF() - 0.5);
    }
    cmdQuandrel_->setFont(face);
}

// fitButtonCaption sets the font on the button, not on this widget, so handling FontChange here
// does not raise it again.
void UploadData::changeEvent(QEvent* event) {
    // Moved to a screen of another dpi: the twips stay, the pixels follow.
    if (event->type() == QEvent::ScreenChangeInternal)
        placeChildren();
    else if (event->type() == QEvent::FontChange)
        fitButtonCaption();
    QWidget::changeEvent(event);
}

// core_ is declared last and so destroyed first, while the children it works on still exist;
// QWidget's destructor deletes those.
UploadData::~UploadData() = default;

QVariant UploadData::scaleWidth() const {
    return toQVariant(core_->ScaleWidth);
}
// The setters and invokables do not catch Failure: a value that fromQVariant refuses is reported
// to the host as an exception.
void UploadData::setScaleWidth(const QVariant& value) {
    core_->ScaleWidth = fromQVariant(value);
}
QVariant UploadData::scaleHeight() const {
    return toQVariant(core_->ScaleHeight);
}
void UploadData::setScaleHeight(const QVariant& value) {
    core_->ScaleHeight = fromQVariant(value);
}
QVariant UploadData::version() const {
    return toQVariant(core_->Version);
}
void UploadData::setVersion(const QVariant& value) {
    core_->Version = fromQVariant(value);
}
QVariant UploadData::dbMain() const {
    return toQVariant(core_->DbMain);
}
void UploadData::setDbMain(const QVariant& value) {
    core_->DbMain = fromQVariant(value);
}

void UploadData::Online(const QVariant& vData) {
    core_->setOnline(fromQVariant(vData));
}

QVariant UploadData::SetWS(const QVariant& Ws) {
    // Whatever core_ does to its argument stays in this local copy; the host sees only the return
    // value.
    Variant workspace = fromQVariant(Ws);
    return toQVariant(core_->SetWS(workspace));
}

QVariant UploadData::SetDatabase(const QVariant& Database) {
    Variant database = fromQVariant(Database);
    return toQVariant(core_->SetDatabase(database));
}

void UploadData::InputDirectory(const QVariant& InputDir) {
    Variant directory = fromQVariant(InputDir);
    core_->InputDirectory(directory);
}

// Valid only once the status box has been placed. QRect::bottom() is the last row inside, hence
// the + 1: at 96 dpi the box covers rows 190 to 212, so the height is 213.
QSize UploadData::sizeHint() const {
    return {twipsToPixels(9720, logicalDpiX()), txtStatus_->geometry().bottom() + 1};
}

// A null pixmap takes the picture away again.
void UploadData::setBackgroundPicture(const QPixmap& picture) {
    background_ = picture;
    update();
}

// The temporary QPainter ends with its statement, so it is no longer active on the widget when the
// base class handles the event.
void UploadData::paintEvent(QPaintEvent* event) {
    if (!background_.isNull())
        QPainter(this).drawPixmap(0, 0, background_);
    QWidget::paintEvent(event);
}

void UploadData::onCmdQuandrelClicked() {
    // Counted before the command runs, as entries removed along the way would no longer be
    // selected.
    emit batchStarting(static_cast<int>(lstFilenames_->selectedItems().size()));
    reportingFailures([this] { core_->cmdQuandrelClick(); });
    emit batchFinished();
}

void UploadData::onLstFilenamesDoubleClicked() {
    processCurrentEntry();
}

void UploadData::processCurrentEntry() {
    // Remembered up front, because the command may remove the entry and change the current row,
    // while batchStarting and batchFinished must stay paired. Without a current row core_ is still
    // called, but no batch is announced.
    const bool current = lstFilenames_->currentRow() >= 0;
    if (current)
        emit batchStarting(1);
    reportingFailures([this] { core_->lstFilenamesDblClick(); });
    if (current)
        emit batchFinished();
}

void UploadData::appendEntry(const std::string& text) {
    lstFilenames_->addItem(QString::fromStdString(text));
}

int16_t UploadData::entryCount() const {
    return static_cast<int16_t>(lstFilenames_->count());
}

// The index check shared by entryText, isSelected and removeEntry: a negative index, or one at or
// past the count, raises kInvalidIndex. With three entries, 0 to 2 are accepted.
QListWidgetItem* UploadData::itemAt(int16_t index) const {
    QListWidgetItem* item = index >= 0 ? lstFilenames_->item(index) : nullptr;
    if (!item) {
        throw Failure(failures::kInvalidIndex,
                      "Ongeldige index in de lijst: " + std::to_string(index), "lstFilenames");
    }
    return item;
}

std::string UploadData::entryText(int16_t index) const {
    return itemAt(index)->text().toStdString();
}

bool UploadData::isSelected(int16_t index) const {
    return itemAt(index)->isSelected();
}

// Gives -1 when no entry is current.
int16_t UploadData::currentIndex() const {
    return static_cast<int16_t>(lstFilenames_->currentRow());
}

void UploadData::removeEntry(int16_t index) {
    // Deleting the item also takes it out of the list. Later entries move up one place, so indexes
    // read earlier no longer fit them.
    delete itemAt(index);
}

void UploadData::setStatusText(const std::string& text) {
    txtStatus_->setText(QString::fromStdString(text));
}

void UploadData::propertyChanged(const std::string& name) {
    emit propertyChangedByName(QString::fromStdString(name));
}

// The reverse of twipsToPixels, but in floating point: 648 pixels at 96 dpi give 9720 twips.
float UploadData::innerWidth() const {
    return static_cast<float>(width()) * 1440.0f / static_cast<float>(logicalDpiX());
}
float UploadData::innerHeight() const {
    return static_cast<float>(height()) * 1440.0f / static_cast<float>(logicalDpiY());
}

}  // namespace quandrel::qt
