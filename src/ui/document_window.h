#pragma once

#include "document/document_prompter.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class ScriptDocument;

// The one window of a document. Its content comes from the factory the application registers
// on the document controller; closing the window closes the document. It answers the
// document's questions.
class DocumentWindow : public QMainWindow, public DocumentPrompter {
    Q_OBJECT

public:
    explicit DocumentWindow(ScriptDocument* document, QWidget* content);
    ~DocumentWindow() override;

    ScriptDocument* document() const;
    // The window showing `document`, if it was made.
    static DocumentWindow* of(const ScriptDocument* document);
    // A name from a file as a title or menu shows it: control characters become their visible
    // pictures (␁) and the marks that reorder or hide text (bidirectional overrides, line
    // separators, C1 controls) become U+FFFD, so a name cannot disguise itself or what follows;
    // so does a byte of a file name that is no character.
    static QString shownName(const QString& name);

    void askExportPath(const QString& caption, const QString& proposed, const QString& filter,
                       const QString& extension, std::function<void(QString)> done) override;
    // A sheet of three switches (notes, sections, synopses), each off until ticked.
    void askPrintOptions(std::function<void(std::optional<PrintOptions>)> done) override;

    // Content size, and the smallest the content can be made.
    static constexpr QSize contentSize{1060, 755};
    static constexpr QSize minimumContentSize{790, 510};

    // Sizes the window so its content area has `contentSize`, above any menu bar, and centres
    // it on its screen (its top left kept on the screen when it is larger).
    void fitToContent();
    // Places the window a step down and right of `previous`, so that neither hides the other's
    // title; once a step would take it past the screen's edge it starts again at the top left.
    void cascadeFrom(const QWidget* previous);
    // How far each window steps from the one before: about a title bar.
    static constexpr int cascadeStep = 28;

    // Asked when the user closes the window: true lets it close (the document has been closed
    // with it). Without one the window just closes.
    void setCloseRequest(std::function<bool()> request) { m_closeRequest = std::move(request); }

signals:
    // The window became the active one.
    void activated();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<ScriptDocument> m_document;
    std::function<bool()> m_closeRequest;
    void updateTitle();
};
