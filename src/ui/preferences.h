#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QSpinBox;

// The writer's preferences that every window shares, kept in the settings: the page's colour
// and how often an edited script is saved by itself. (The zoom is EditorZoom's, the spelling
// language the spelling service's.)
class Preferences : public QObject {
    Q_OBJECT

public:
    static Preferences& instance();

    enum class PageColour { dark, paper };
    PageColour pageColour() const;
    void setPageColour(PageColour colour);

    // Seconds after the last edit; within the limits whatever the settings hold.
    static constexpr int minimumAutosave = 1;
    static constexpr int maximumAutosave = 600;
    static constexpr int defaultAutosave = 2;
    int autosaveSeconds() const;
    void setAutosaveSeconds(int seconds);

    // The spelling dictionary's language ("en_GB"); empty: the desktop's.
    QString spellingLanguage() const;
    void setSpellingLanguage(const QString& language);
    // The languages of the dictionaries installed, sorted.
    static QStringList spellingLanguages();

signals:
    void pageColourChanged(Preferences::PageColour colour);
    void autosaveChanged(int seconds);
    void spellingLanguageChanged(const QString& language);

private:
    Preferences() = default;
};

// Edit › Preferences…: one window for all of them. Each change takes effect at once.
class PreferencesWindow : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesWindow(QWidget* parent = nullptr);

    QComboBox* pageColourBox() const { return m_page; }
    QSpinBox* zoomBox() const { return m_zoom; }
    QComboBox* languageBox() const { return m_language; }
    QSpinBox* autosaveBox() const { return m_autosave; }

    // Shows the one window of the application, raised.
    static PreferencesWindow* showShared(QWidget* parent);

private:
    QComboBox* m_page;
    QSpinBox* m_zoom;
    QComboBox* m_language;
    QSpinBox* m_autosave;

    void showValues();
};
