/*
 * Keeps the preferences in QSettings and shows them in a dialog that writes each change back at
 * once. The getters read the settings afresh, with no copy held in the object. A setter returns
 * early when the value is already in force; otherwise it stores first and signals afterwards, so a
 * slot that calls the getter sees the new value. The dialog's controls call these setters, or
 * EditorZoom for the zoom, and changes of page colour or zoom come back through showValues().
 */
#include "ui/preferences.h"

#include "editor/spell_checker.h"
#include "theme/brand.h"
#include "ui/editor_zoom.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString pageKey = u"view/pageColour"_s;
const QString autosaveKey = u"files/autosaveSeconds"_s;
const QString languageKey = u"spelling/language"_s;

} // namespace

Preferences& Preferences::instance() {
    // Made on the first call and never deleted, so no destructor of this object runs while the
    // program is shutting down.
    static Preferences* preferences = new Preferences;
    return *preferences;
}

Preferences::PageColour Preferences::pageColour() const {
    // Anything but "paper", a missing key included, reads as dark.
    return QSettings().value(pageKey).toString() == "paper"_L1 ? PageColour::paper
                                                               : PageColour::dark;
}

void Preferences::setPageColour(PageColour colour) {
    if (colour == pageColour())
        return;
    QSettings().setValue(pageKey, colour == PageColour::paper ? u"paper"_s : u"dark"_s);
    emit pageColourChanged(colour);
}

int Preferences::autosaveSeconds() const {
    bool number = false;
    // A stored text that is no number leaves `number` false and gives the default of 2; a number
    // out of range is clamped, so 5000 reads as 600 and 0 as 1.
    const int seconds = QSettings().value(autosaveKey, defaultAutosave).toInt(&number);
    return number ? std::clamp(seconds, minimumAutosave, maximumAutosave) : defaultAutosave;
}

void Preferences::setAutosaveSeconds(int seconds) {
    // Clamped before the comparison, so asking for 900 while 600 is in force counts as no change
    // and sends no signal.
    seconds = std::clamp(seconds, minimumAutosave, maximumAutosave);
    if (seconds == autosaveSeconds())
        return;
    QSettings().setValue(autosaveKey, seconds);
    emit autosaveChanged(seconds);
}

QString Preferences::spellingLanguage() const {
    return QSettings().value(languageKey).toString();
}

void Preferences::setSpellingLanguage(const QString& language) {
    if (language == spellingLanguage())
        return;
    QSettings().setValue(languageKey, language);
    // The new language is stored and the service told to reload before the signal goes out; slots
    // of the signal run after both.
    SpellService::instance()->reload({}, language);
    emit spellingLanguageChanged(language);
}

QStringList Preferences::spellingLanguages() {
    QStringList found;
    // A dictionary counts only when its .dic and .aff stand in the same folder: "en_GB.dic" is cut
    // to "en_GB" and needs "en_GB.aff" beside it. A name found in several folders is listed once.
    for (const QString& folder : dictionaryFolders()) {
        for (const QString& dic : QDir(folder).entryList({u"*.dic"_s}, QDir::Files)) {
            const QString name = dic.chopped(4);
            if (!found.contains(name) && QFileInfo::exists(QDir(folder).filePath(name + u".aff"_s)))
                found.append(name);
        }
    }
    found.sort();
    return found;
}

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"PreferencesWindow"_s);
    setWindowTitle(tr("Preferences"));
    setPalette(Brand::darkPalette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);

    m_page = new QComboBox(this);
    m_page->setObjectName(u"PageColourBox"_s);
    // The order matters: the handler below and showValues() both take index 0 for dark and 1 for
    // paper.
    m_page->addItem(tr("Dark"));
    m_page->addItem(tr("Paper (white page, black text)"));
    form->addRow(tr("Page colour:"), m_page);

    m_zoom = new QSpinBox(this);
    m_zoom->setObjectName(u"ZoomBox"_s);
    m_zoom->setRange(EditorZoom::minimum, EditorZoom::maximum);
    m_zoom->setSingleStep(10);
    m_zoom->setSuffix(u" %"_s);
    form->addRow(tr("Zoom:"), m_zoom);

    m_language = new QComboBox(this);
    m_language->setObjectName(u"LanguageBox"_s);
    // The empty item data is what spellingLanguage() returns when no language was chosen, so this
    // entry stands for that case.
    m_language->addItem(tr("As the desktop (%1)").arg(QLocale::system().name()), QString());
    for (const QString& language : Preferences::spellingLanguages()) {
        const QLocale locale(language);
        // QLocale falls back to the C locale for a name it can't read; such a dictionary is shown
        // by its bare name, others as "English (en_GB)".
        const QString shown =
            locale.language() == QLocale::C
                ? language
                : u"%1 (%2)"_s.arg(QLocale::languageToString(locale.language()), language);
        m_language->addItem(shown, language);
    }
    form->addRow(tr("Spelling language:"), m_language);

    m_autosave = new QSpinBox(this);
    m_autosave->setObjectName(u"AutosaveBox"_s);
    // Set before showValues() fills the box: a spin box starts with a range of 0 to 99 and would
    // cut a stored 120 down to 99.
    m_autosave->setRange(Preferences::minimumAutosave, Preferences::maximumAutosave);
    m_autosave->setSuffix(tr(" s after the last change"));
    form->addRow(tr("Save by itself:"), m_autosave);
    column->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so a click on it arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    showValues();
    Preferences& preferences = Preferences::instance();
    connect(m_page, &QComboBox::activated, this, [](int index) {
        Preferences::instance().setPageColour(index == 1 ? Preferences::PageColour::paper
                                                         : Preferences::PageColour::dark);
    });
    connect(m_zoom, &QSpinBox::valueChanged, this,
            [](int percent) { EditorZoom::instance().setPercent(percent); });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        Preferences::instance().setSpellingLanguage(m_language->itemData(index).toString());
    });
    connect(m_autosave, &QSpinBox::valueChanged, this,
            [](int seconds) { Preferences::instance().setAutosaveSeconds(seconds); });
    // Changed elsewhere (the View menu, the zoom keys): the window shows it.
    connect(&preferences, &Preferences::pageColourChanged, this, &PreferencesWindow::showValues);
    connect(&EditorZoom::instance(), &EditorZoom::changed, this, &PreferencesWindow::showValues);
    resize(sizeHint().expandedTo(QSize(460, 0)));
}

void PreferencesWindow::showValues() {
    const Preferences& preferences = Preferences::instance();
    // The blockers last to the end of the function. Without them setValue() would emit
    // valueChanged and call the setters again from a mere refresh.
    const QSignalBlocker a(m_page), b(m_zoom), c(m_language), d(m_autosave);
    m_page->setCurrentIndex(preferences.pageColour() == Preferences::PageColour::paper ? 1 : 0);
    m_zoom->setValue(EditorZoom::instance().percent());
    const int language = m_language->findData(preferences.spellingLanguage());
    // findData() gives -1 for a language whose dictionary is no longer installed; the box then
    // shows the first entry, while the stored language stays as it is.
    m_language->setCurrentIndex(std::max(0, language));
    m_autosave->setValue(preferences.autosaveSeconds());
}

PreferencesWindow* PreferencesWindow::showShared(QWidget* parent) {
    // Closing deletes the window, and the QPointer then turns null, so the next call builds a new
    // one with a fresh list of dictionaries. While a window exists, `parent` is ignored.
    static QPointer<PreferencesWindow> shared;
    if (!shared) {
        shared = new PreferencesWindow(parent);
        shared->setAttribute(Qt::WA_DeleteOnClose);
    }
    shared->show();
    shared->raise();
    shared->activateWindow();
    return shared;
}
