#pragma once

#include "base/file_error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class BrandWindow;
class DocumentController;
class DocumentWindow;
class QAction;
class QMenu;
class QWidget;
class WindowActions;

// The application shell: the welcome and About windows, file-open requests from the command
// line and from later launches, and the application's own commands (New, Open, Open Recent,
// About, Welcome Screen, Hide, Quit, the list of windows) from every window's actions. Each
// window's menu bar and its own commands are its WindowActions'.
class ScriptsAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit ScriptsAppDelegate(DocumentController* documents, QObject* parent = nullptr);
    ~ScriptsAppDelegate() override;

    // The delegate of the running application, if one exists.
    static ScriptsAppDelegate* instance();

    // Launch: raises the open counter for `files`, shows the welcome window when nothing is open
    // or opening, then opens the files one after the other from the event loop.
    void applicationDidFinishLaunching(const QStringList& files = {});
    // A request to open files (from the command line or from a later launch).
    void openFiles(const QStringList& files);
    // A later launch without files: bring the application forward.
    void reopen();
    // What a later launch sent: files to open, or none.
    void handleRequest(const QStringList& files);

    // Opens a project from the recent list; a file that is gone gets a message instead.
    void openRecent(const QString& path);

    void showWelcome();
    void hideWelcome();
    void showAbout();
    // The Format items: the item's tag is the element's position; for the editor of
    // `window`, else of the current document's window.
    void format(QAction* item, QWidget* window = nullptr);
    // Hides the application: every window is minimised.
    void hide();
    void quit();

    int opening() const { return m_opening; }
    bool quitting() const { return m_quitting; }

    // How a file that failed to open is shown; the controller's message box unless replaced
    // (tests replace it).
    using ErrorPresenter = std::function<void(const FileError&)>;
    void setErrorPresenter(ErrorPresenter presenter) { m_presentError = std::move(presenter); }
    BrandWindow* welcomeWindow() const { return m_welcome.get(); }
    BrandWindow* aboutWindow() const { return m_about.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<DocumentController> m_documents;
    std::unique_ptr<BrandWindow> m_welcome;
    std::unique_ptr<BrandWindow> m_about;
    int m_opening = 0;
    bool m_lastWindowCheckQueued = false;
    bool m_quitting = false;
    ErrorPresenter m_presentError;

    // The files of one open request, while they are being opened.
    struct OpenBatch {
        int left = 0;
        QList<FileError> failures;
    };

    void installOn(DocumentWindow* window);
    void openBatch(const QStringList& files);
    void openOne(const QString& path, OpenBatch& batch);
    // One message for what failed in a request: the error itself when it is the only one.
    static FileError summary(const QList<FileError>& failures);
    std::unique_ptr<BrandWindow> makeBrandWindow(bool about);
    // The application's own commands among a window's actions come here.
    void connectApplicationActions(WindowActions* actions);
    // The open project windows, below the Window menu's own items; `front` is checked.
    void listWindows(QMenu* windowMenu, QWidget* front);
    void addRecentList(BrandWindow* welcome);
    void present(QWidget* window, bool centre);
    bool anyWindowVisible() const;
    void queueLastWindowCheck();
    void lastWindowCheck();
};
