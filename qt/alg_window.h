// The messages window `Alg` as a Qt window: caption "Meldingen", the log rendered in colour in
// a QTextEdit, the options frame with its check box and button, and the geometry of the log
// model applied. The component never shows it; a host may, as its own "Meldingen" view.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "common/export.h"
#include "messages/alg.h"

namespace quandrel::qt {

class QUANDREL_EXPORT AlgWindow : public QWidget {
    Q_OBJECT

  public:
    // Renders the shared window of this thread (messages::alg()) and follows its changes.
    explicit AlgWindow(QWidget* parent = nullptr);
    ~AlgWindow() override;

    QTextEdit* algText() const { return algText_; }
    // Draws the log's changes gathered so far at once; a timer does it 100 ms after the first.
    void flushChanges();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void renderWholeLog();
    void applyChange(const messages::MessageLog::Change& change);
    void reportGeometry();
    void applyColours();

    QTextEdit* algText_;
    QGroupBox* frameCheckVragen_;
    QCheckBox* checkVraag_;
    QPushButton* vragenKlaar_;
    size_t renderedCharacters_ = 0;
    size_t expectedCharacters_ = 0;
    QTimer refresh_;
    std::vector<std::pair<QString, int32_t>> pending_;
    bool wholeStale_ = false;
};

}  // namespace quandrel::qt
