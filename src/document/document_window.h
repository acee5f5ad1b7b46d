#pragma once

#include <QMainWindow>
#include <QPointer>

class ScriptDocument;

// The one window of a document. Its content comes from the factory the application registers
// on the document controller.
class DocumentWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DocumentWindow(ScriptDocument* document, QWidget* content);
    ~DocumentWindow() override;

    ScriptDocument* document() const;

    // Content size, and the smallest the content can be made.
    static constexpr QSize contentSize{1060, 755};
    static constexpr QSize minimumContentSize{790, 510};

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<ScriptDocument> m_document;
    void updateTitle();
};
