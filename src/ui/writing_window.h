#pragma once

#include "document/script_document.h"
#include "model/screenplay.h"

#include <QPointer>
#include <QWidget>

class AlertBox;
class BrandButton;
class FindBar;
class IndexCards;
class QHBoxLayout;
class InfoBar;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class SceneNavigator;
class ScriptEditor;
class TitlePageSheet;

// The content of a document window: toolbar, scene navigator, the page with the editor and the
// status bar, plus the title page sheet and the export alert. It keeps no screenplay data; it
// draws from the document's signals and passes every action on.
class WritingWindow : public QWidget {
    Q_OBJECT
public:
    explicit WritingWindow(ScriptDocument* document, QWidget* parent = nullptr);
    ~WritingWindow() override;

    static constexpr QSize minimumContentSize{790, 510};
    static constexpr int toolbarHeight = 66;
    static constexpr int statusBarHeight = 33;
    static constexpr int navigatorWidth = 205;
    static constexpr int pageMaximumWidth = 630;

    ScriptDocument* document() const { return m_document; }
    // The working copy of the title page that the sheet edits.
    const TitlePage& page() const { return m_page; }

    QWidget* toolbar() const { return m_toolbar; }
    QWidget* logoButton() const { return m_logoButton; }
    QComboBox* picker() const { return m_picker; }
    BrandButton* titlePageButton() const { return m_titleButton; }
    BrandButton* exportButton() const { return m_exportButton; }
    SceneNavigator* navigator() const { return m_navigator; }
    QWidget* pageColumn() const { return m_pageColumn; }
    ScriptEditor* editor() const { return m_editor; }
    QWidget* statusBar() const { return m_statusBar; }
    QLabel* statusElement() const { return m_statusElement; }
    // "Page 12 of 124 · Scene 31 of 192 · about 2 h 4 min", for the caret.
    QLabel* statusPages() const { return m_statusPages; }
    QLabel* statusHint() const { return m_statusHint; }
    // What an import left out, in the status bar until the first edit; its tooltip holds the
    // whole text.
    QLabel* statusNote() const { return m_statusNote; }
    TitlePageSheet* titleSheet() const { return m_sheet; }
    // Find and Replace, under the toolbar; hidden until opened.
    FindBar* findBar() const { return m_findBar; }
    // Under the toolbar: what was recovered after a crash, until dismissed.
    InfoBar* infoBar() const { return m_infoBar; }
    AlertBox* alert() const { return m_alert; }
    // View › Index Cards: the scenes as cards beside the page, hidden until asked for.
    IndexCards* indexCards() const { return m_cards; }
    bool showsIndexCards() const;
    void showIndexCards(bool show);

    // The picker's choice: handed to the editor, never written to the document.
    void choose(int pickerIndex);

    // Go to Page… and Go to Scene…: a small field over the page; Return goes there.
    enum class GoTo { page, scene };
    void showGoTo(GoTo target);
    QFrame* goToBar() const { return m_goToBar; }
    QLineEdit* goToField() const { return m_goToField; }

    // Go › Next Scene and Previous Scene: the caret to the next heading, or to the start of
    // its own scene (from its heading, the one before). False at the end.
    bool goToNextScene();
    bool goToPreviousScene();

    // View › Focus Mode: the toolbar and the navigator hidden, the caret's line kept at the
    // middle, the other paragraphs dimmed.
    bool focusMode() const { return m_focusMode; }
    void setFocusMode(bool on);
    // The page white with black text, or dark (the chrome stays dark either way).
    bool paperPage() const { return m_paper; }
    void setPaperPage(bool paper);

    // A one-line warning in the status bar, in place of the hint, for a while.
    void showWarning(const QString& text);
    QLabel* statusWarning() const { return m_statusWarning; }
    // The zoom in per cent while it is not 100 %.
    QLabel* statusZoom() const { return m_statusZoom; }
    QWidget* toolbarRule() const { return m_toolbarRule; }
    QWidget* navigatorLine() const { return m_navigatorLine; }

signals:
    // The logo was clicked: the application shows its About window.
    void aboutRequested();

private:
    QPointer<ScriptDocument> m_document;
    TitlePage m_page;

    QWidget* m_toolbar = nullptr;
    QWidget* m_logoButton = nullptr;
    QComboBox* m_picker = nullptr;
    BrandButton* m_titleButton = nullptr;
    BrandButton* m_exportButton = nullptr;
    SceneNavigator* m_navigator = nullptr;
    QWidget* m_pageColumn = nullptr;
    ScriptEditor* m_editor = nullptr;
    QWidget* m_statusBar = nullptr;
    QLabel* m_statusElement = nullptr;
    QLabel* m_statusPages = nullptr;
    QFrame* m_goToBar = nullptr;
    QLabel* m_goToLabel = nullptr;
    QLineEdit* m_goToField = nullptr;
    QLabel* m_goToCount = nullptr;
    GoTo m_goTo = GoTo::page;
    QLabel* m_statusHint = nullptr;
    QLabel* m_statusNote = nullptr;
    TitlePageSheet* m_sheet = nullptr;
    AlertBox* m_alert = nullptr;
    FindBar* m_findBar = nullptr;
    InfoBar* m_infoBar = nullptr;
    QWidget* m_editorArea = nullptr;
    IndexCards* m_cards = nullptr;
    QHBoxLayout* m_mainRow = nullptr;
    QWidget* m_toolbarRule = nullptr;
    QWidget* m_navigatorLine = nullptr;
    QLabel* m_statusWarning = nullptr;
    QLabel* m_statusZoom = nullptr;
    QTimer* m_warningTimer = nullptr;
    bool m_focusMode = false;
    // Whether the cards stood beside the page when focus mode put them away.
    bool m_cardsBeforeFocus = false;
    bool m_paper = false;

    void showActiveElement();
    void showPosition();
    void makeGoToBar();
    void finishGoTo();
    // How many pages or scenes the go-to field can reach, and its "of 12".
    int goToCount() const;
    void showGoToCount();
    void showTitleSheet(bool show);
    void showProblem();
    void endImportNote();
    // The page and its text at the writer's zoom (EditorZoom).
    void applyZoom(int percent);
    void followCaret();
};
