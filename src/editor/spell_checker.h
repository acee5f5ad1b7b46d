#pragma once

#include "model/element.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Hunspell;
class QThread;

// One Hunspell dictionary. Hunspell speaks the dictionary's own character set (its SET line:
// usually UTF-8, sometimes ISO8859-1 or another 8-bit set); words are converted both ways here.
// Not thread-safe: one thread at a time.
class SpellDictionary {
public:
    // The dictionary from its two files; null when they cannot be read.
    static std::unique_ptr<SpellDictionary> load(const QString& affPath, const QString& dicPath);
    ~SpellDictionary();

    QString encoding() const { return m_encoding; }
    // Whether `word` is spelt right. A word the dictionary's character set cannot hold is not
    // judged (true). Answers are remembered.
    bool isCorrect(const QString& word) const;
    // At most `max` corrections, best first.
    QStringList suggestions(const QString& word, int max = 6) const;
    // Accepts `word` from now on (not written anywhere).
    void add(const QString& word);

private:
    SpellDictionary() = default;
    std::unique_ptr<Hunspell> m_hunspell;
    QString m_encoding;
    bool m_utf8 = true;
    mutable QHash<QString, bool> m_known;

    std::optional<std::string> encoded(const QString& word) const;
    QString decoded(const std::string& bytes) const;
};

// The rules that say which words of a paragraph are checked, and which words of the script are
// names that are never flagged.
namespace Spelling {

struct WordRange {
    int start = 0;
    int length = 0;
    friend bool operator==(const WordRange&, const WordRange&) = default;
};

// The words of a paragraph to check: letters, apostrophes inside a word; no word with a
// digit, no single letter. In cues and scene headings a parenthesised extension ("(V.O.)",
// "(CONT’D)") is left out, and so is a heading's prefix ("INT.", "EXT.", "I/E.").
QList<WordRange> checkedWords(const QString& text, Element element);

// The words of a cue's name or a heading's location, as `key` gives them: the script's own
// names, never flagged anywhere in it.
QStringList nameWords(const QString& text, Element element);

// How a word is compared with names and ignored words: composed, case-folded, ’ as '.
QString key(QStringView word);

// The checked words of a paragraph that `dictionary` does not know, except those whose key
// `accepted` takes (the script's names, words ignored in the document).
QList<WordRange> misspelt(const QString& text, Element element, const SpellDictionary& dictionary,
                          const std::function<bool(const QString& key)>& accepted);

} // namespace Spelling

struct DictionaryFiles {
    QString name; // "en_US"
    QString affPath;
    QString dicPath;
};

// The dictionary for `locale` ("de_AT", "de", "en_US.UTF-8"): the same language and country,
// else the same language, else en_US; searched in `folders` in order.
std::optional<DictionaryFiles> findDictionary(const QStringList& folders, const QString& locale);
// Where dictionaries are looked for: the folders of DICPATH (Hunspell's own variable) when it
// is set, else the system's (/usr/share/hunspell and the older myspell folders).
QStringList dictionaryFolders();

// The application's spelling: the setting, the dictionary (read once, off the main thread) and
// the personal word list shared by every window.
class SpellService : public QObject {
    Q_OBJECT

public:
    static SpellService* instance();
    ~SpellService() override;

    // Check Spelling While Typing, remembered in the settings (on unless turned off).
    bool isEnabled() const;
    void setEnabled(bool enabled);
    // The dictionary, once read; null while it loads or when none is installed.
    SpellDictionary* dictionary() const { return m_dictionary.get(); }
    // Whether words are being checked: enabled and a dictionary is there.
    bool isActive() const { return isEnabled() && m_dictionary; }
    bool isLoading() const { return m_loader != nullptr; }
    QString dictionaryName() const { return m_name; }
    // Why spelling is off though enabled: no dictionary found. Empty otherwise.
    QString note() const;

    // Adds `word` to the personal word list (one word a line, in the user's data folder) and
    // accepts it at once. The system's reason when the list could not be written.
    std::optional<QString> addToPersonalDictionary(const QString& word);
    static QString personalDictionaryPath();

    // Reads the dictionary for `locale` from `folders` again (tests point it at their own
    // folders); empty arguments mean the system's.
    void reload(const QStringList& folders = {}, const QString& locale = {});
    // Blocks until a dictionary being read is ready.
    void waitUntilLoaded();

signals:
    // The setting, the dictionary or the accepted words changed: every check is stale.
    void changed();

private:
    SpellService();

    struct Loaded {
        std::unique_ptr<SpellDictionary> dictionary;
        QString name;
        bool found = false;
    };
    std::unique_ptr<SpellDictionary> m_dictionary;
    QString m_name;
    bool m_found = false;
    QThread* m_loader = nullptr;
    std::shared_ptr<Loaded> m_loading;
    mutable std::optional<bool> m_enabled;

    void adopt();
};
