#include "editor/spell_checker.h"

#include "base/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QThread>

#include <hunspell.hxx>
#include <iconv.h>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

const QString enabledKey = u"spelling/checkWhileTyping"_s;
// The language the writer chose in the preferences; empty or absent: the desktop's.
const QString languageKey = u"spelling/language"_s;
// More distinct words than a feature script holds; past it the answers are forgotten.
constexpr qsizetype knownLimit = 200'000;

// `in` converted from the character set `from` to `to`; nothing when a character has no place
// in `to` or the sets are unknown.
std::optional<std::string> convert(const QByteArray& to, const QByteArray& from,
                                   const std::string& in) {
    iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string out(in.size() * 4 + 8, '\0');
    char* source = const_cast<char*>(in.data());
    size_t sourceLeft = in.size();
    char* target = out.data();
    size_t targetLeft = out.size();
    const size_t done = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    iconv_close(cd);
    if (done == size_t(-1) || sourceLeft != 0)
        return std::nullopt;
    out.resize(out.size() - targetLeft);
    return out;
}

// A word as dictionaries spell it: composed (an accent typed apart is the accented letter)
// and with a straight apostrophe.
QString plainWord(QStringView word) {
    QString plain = word.toString().normalized(QString::NormalizationForm_C);
    plain.replace(u'’', u'\'');
    return plain;
}

bool hasDigit(QStringView word) {
    return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

bool hasLetter(QStringView word) {
    return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

// A heading's prefix: INT., EXT., INT./EXT., EXT./INT., I/E., EST. (the dot may be missing).
const QRegularExpression& headingPrefix() {
    static const QRegularExpression prefix(
        uR"(^\s*(?:INT\.?\s*/\s*EXT|EXT\.?\s*/\s*INT|INT|EXT|EST|I\s*/\s*E)\.?(?=\s|$))"_s,
        QRegularExpression::CaseInsensitiveOption);
    return prefix;
}

// Where a paragraph's parenthesised parts lie, an unclosed one to the end.
QList<std::pair<int, int>> parenthesised(const QString& text) {
    QList<std::pair<int, int>> spans;
    int depth = 0;
    int from = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'(') {
            if (depth++ == 0)
                from = i;
        } else if (text[i] == u')' && depth > 0 && --depth == 0) {
            spans.append({from, i + 1});
        }
    }
    if (depth > 0)
        spans.append({from, int(text.size())});
    return spans;
}

} // namespace

// --- The dictionary --------------------------------------------------------------------------

std::unique_ptr<SpellDictionary> SpellDictionary::load(const QString& affPath,
                                                       const QString& dicPath) {
    if (!QFileInfo(affPath).isReadable() || !QFileInfo(dicPath).isReadable() ||
        !SafeFile::isRegularFile(affPath) || !SafeFile::isRegularFile(dicPath))
        return nullptr;
    std::unique_ptr<SpellDictionary> dictionary(new SpellDictionary);
    dictionary->m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(),
                                                        QFile::encodeName(dicPath).constData());
    dictionary->m_encoding =
        QString::fromLatin1(dictionary->m_hunspell->get_dict_encoding()).trimmed();
    if (dictionary->m_encoding.isEmpty())
        dictionary->m_encoding = u"ISO8859-1"_s; // Hunspell's own default without a SET line
    const QString name = dictionary->m_encoding.toUpper().remove(u'-');
    dictionary->m_utf8 = name == "UTF8"_L1;
    // Some dictionaries name Windows code pages as "microsoft-cp1251"; iconv knows "CP1251".
    if (name.startsWith("MICROSOFTCP"_L1))
        dictionary->m_encoding = u"CP"_s + name.sliced(11);
    return dictionary;
}

SpellDictionary::~SpellDictionary() {
    // Hunspell shares one Unicode case table among its UTF-8 dictionaries, counted up only by
    // them but down by every dictionary it destroys: an 8-bit one going would take the table
    // from the UTF-8 dictionaries still in use, and their capitalised words would all be
    // wrong. An 8-bit dictionary is therefore kept until the program ends.
    if (!m_utf8)
        static_cast<void>(m_hunspell.release());
}

std::optional<std::string> SpellDictionary::encoded(const QString& word) const {
    const QByteArray utf8 = word.toUtf8();
    if (m_utf8)
        return utf8.toStdString();
    return convert(m_encoding.toLatin1(), "UTF-8", utf8.toStdString());
}

QString SpellDictionary::decoded(const std::string& bytes) const {
    if (m_utf8)
        return QString::fromStdString(bytes);
    const auto utf8 = convert("UTF-8", m_encoding.toLatin1(), bytes);
    return utf8 ? QString::fromStdString(*utf8) : QString();
}

bool SpellDictionary::isCorrect(const QString& word) const {
    if (const auto known = m_known.constFind(word); known != m_known.cend())
        return *known;
    const QString plain = plainWord(word);
    const auto bytes = encoded(plain);
    const bool correct = !bytes || m_hunspell->spell(*bytes);
    if (m_known.size() >= knownLimit)
        m_known.clear();
    m_known.insert(word, correct);
    return correct;
}

QStringList SpellDictionary::suggestions(const QString& word, int max) const {
    const QString plain = plainWord(word);
    const auto bytes = encoded(plain);
    if (!bytes)
        return {};
    QStringList result;
    for (const std::string& suggestion : m_hunspell->suggest(*bytes)) {
        const QString text = decoded(suggestion);
        if (!text.isEmpty() && !result.contains(text))
            result.append(text);
        if (result.size() >= max)
            break;
    }
    return result;
}

void SpellDictionary::add(const QString& word) {
    const QString plain = plainWord(word);
    if (const auto bytes = encoded(plain))
        m_hunspell->add(*bytes);
    m_known.clear();
}

// --- Which words ----------------------------------------------------------------------------

QList<Spelling::WordRange> Spelling::checkedWords(const QString& text, Element element) {
    QList<std::pair<int, int>> skipped;
    int begin = 0;
    if (element == Element::character || element == Element::scene)
        skipped = parenthesised(text);
    if (element == Element::scene) {
        const QRegularExpressionMatch prefix = headingPrefix().match(text);
        if (prefix.hasMatch())
            begin = int(prefix.capturedEnd());
    }
    QList<WordRange> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(begin);
    int from = begin;
    for (int to = int(finder.toNextBoundary()); to != -1; to = int(finder.toNextBoundary())) {
        const QStringView word = QStringView(text).sliced(from, to - from);
        const bool inside = std::any_of(skipped.cbegin(), skipped.cend(), [&](const auto& span) {
            return from < span.second && to > span.first;
        });
        // One letter is an initial or a letter named ("the J", "V.O." split up), not a word.
        if (!inside && word.size() > 1 && hasLetter(word) && !hasDigit(word))
            words.append(WordRange{from, to - from});
        from = to;
    }
    return words;
}

QStringList Spelling::nameWords(const QString& text, Element element) {
    QString part;
    if (element == Element::character) {
        const qsizetype paren = text.indexOf(u'(');
        part = paren < 0 ? text : text.first(paren);
    } else if (element == Element::scene) {
        const QRegularExpressionMatch prefix = headingPrefix().match(text);
        if (!prefix.hasMatch())
            return {};
        part = text.sliced(prefix.capturedEnd());
        // The time of day after the last " - " is no name.
        const qsizetype dash = part.lastIndexOf(u" - "_s);
        if (dash >= 0)
            part.truncate(dash);
    } else {
        return {};
    }
    QStringList keys;
    for (const WordRange& word : checkedWords(part, element))
        keys.append(key(QStringView(part).sliced(word.start, word.length)));
    return keys;
}

QString Spelling::key(QStringView word) {
    return plainWord(word).toCaseFolded();
}

QList<Spelling::WordRange> Spelling::misspelt(const QString& text, Element element,
                                              const SpellDictionary& dictionary,
                                              const std::function<bool(const QString&)>& accepted) {
    // The trade's own abbreviations, which general dictionaries lack.
    static const QSet<QString> terms = {
        u"pov"_s, u"int"_s, u"ext"_s, u"est"_s, u"cont'd"_s, u"v.o"_s, u"o.s"_s, u"o.c"_s,
        u"sfx"_s, u"vfx"_s, u"mos"_s, u"b.g"_s, u"f.g"_s,    u"ecu"_s, u"ots"_s, u"intercut"_s};
    auto isAccepted = [&](const QString& k) {
        return terms.contains(k) || (accepted && accepted(k));
    };
    QList<WordRange> result;
    for (const WordRange& word : checkedWords(text, element)) {
        const QString spelt = text.sliced(word.start, word.length);
        if (dictionary.isCorrect(spelt))
            continue;
        // A name's possessive is the name: "Maren's", "TOBIAH’S".
        const QString k = key(spelt);
        if (isAccepted(k) || (k.endsWith("'s"_L1) && isAccepted(k.chopped(2))))
            continue;
        result.append(word);
    }
    return result;
}

// --- Finding a dictionary -------------------------------------------------------------------

QStringList dictionaryFolders() {
    const QString path = qEnvironmentVariable("DICPATH");
    if (!path.isEmpty())
        return path.split(u':', Qt::SkipEmptyParts);
    return {u"/usr/share/hunspell"_s, u"/usr/share/myspell"_s, u"/usr/share/myspell/dicts"_s};
}

std::optional<DictionaryFiles> findDictionary(const QStringList& folders, const QString& locale) {
    // "en_US.UTF-8@euro" → "en_US"; "C" and "POSIX" name no language.
    QString name = locale.section(u'.', 0, 0).section(u'@', 0, 0);
    name.replace(u'-', u'_');
    const QString language = name.section(u'_', 0, 0);
    auto files = [](const QString& folder, const QString& base) -> std::optional<DictionaryFiles> {
        const QString aff = QDir(folder).filePath(base + ".aff"_L1);
        const QString dic = QDir(folder).filePath(base + ".dic"_L1);
        if (QFileInfo(aff).isFile() && QFileInfo(dic).isFile())
            return DictionaryFiles{base, aff, dic};
        return std::nullopt;
    };
    if (!name.isEmpty() && name != "C"_L1 && name != "POSIX"_L1) {
        for (const QString& folder : folders)
            if (auto found = files(folder, name))
                return found;
        // The same language from another country, the plainest name first.
        for (const QString& folder : folders) {
            QStringList names = QDir(folder).entryList(
                {language + "_*.dic"_L1, language + ".dic"_L1}, QDir::Files, QDir::Name);
            for (const QString& dic : std::as_const(names))
                if (auto found = files(folder, dic.chopped(4)))
                    return found;
        }
    }
    for (const QString& folder : folders)
        if (auto found = files(folder, u"en_US"_s))
            return found;
    return std::nullopt;
}

// --- The service ----------------------------------------------------------------------------

SpellService* SpellService::instance() {
    static SpellService* service = [] {
        auto* made = new SpellService;
        // Gone with the application, after its last window.
        if (QCoreApplication::instance())
            made->setParent(QCoreApplication::instance());
        made->reload();
        return made;
    }();
    return service;
}

SpellService::SpellService() = default;

SpellService::~SpellService() {
    if (m_loader)
        m_loader->wait();
}

bool SpellService::isEnabled() const {
    if (!m_enabled)
        m_enabled = QSettings().value(enabledKey, true).toBool();
    return *m_enabled;
}

void SpellService::setEnabled(bool enabled) {
    if (enabled == isEnabled())
        return;
    m_enabled = enabled;
    QSettings().setValue(enabledKey, enabled);
    emit changed();
}

QString SpellService::note() const {
    if (m_loader || m_found)
        return {};
    return tr("No spelling dictionary is installed; spelling is not checked.");
}

QString SpellService::personalDictionaryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           "/personal-dictionary.txt"_L1;
}

namespace {

// Far more than any personal list grows to; a whole language's word list (half a million
// words) is a few MB.
constexpr qsizetype wordListLimit = 64 * 1024 * 1024;

// A personal word list as it lies on disk. Its bytes are never rewritten: a new word goes after
// them in the list's own encoding, UTF-8 or, for a list made elsewhere, an 8-bit set.
struct WordList {
    QByteArray bytes;
    QByteArray encoding = "UTF-8";
    QStringList words;
    // Why the list could not be read; a list that is not there yet is no failure.
    std::optional<QString> failure;
};

QString listReason(const SafeFile::ReadFailure& failure) {
    if (failure.kind == SafeFile::ReadFailure::Kind::tooLarge)
        return SpellService::tr("it is larger than %1 MB").arg(wordListLimit / (1024 * 1024));
    return failure.reason;
}

// `bytes` as text in `encoding`; nothing when they are not.
std::optional<QString> decodedList(const QByteArray& bytes, const QByteArray& encoding) {
    if (encoding == "UTF-8") {
        QStringDecoder decoder(QStringConverter::Utf8);
        QString text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    if (encoding == "ISO8859-1")
        return QString::fromLatin1(bytes);
    const auto utf8 = convert("UTF-8", encoding, bytes.toStdString());
    if (!utf8)
        return std::nullopt;
    return QString::fromStdString(*utf8);
}

// The list at `path`. One that is not UTF-8 is read in `eightBit`, the dictionary's own 8-bit
// set when it has one, else in Latin-1, which every byte is valid in.
WordList readWordList(const QString& path, const QByteArray& eightBit) {
    WordList list;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return list;
    const SafeFile::ReadResult read = SafeFile::read(path, wordListLimit);
    if (!read) {
        list.failure = listReason(*read.failure);
        return list;
    }
    list.bytes = read.data;
    std::optional<QString> text = decodedList(list.bytes, list.encoding);
    for (const QByteArray& encoding : {eightBit, QByteArray("ISO8859-1")}) {
        if (text)
            break;
        list.encoding = encoding;
        text = decodedList(list.bytes, encoding);
    }
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    for (const QString& line : text->split(u'\n')) {
        const QString word = line.trimmed();
        if (!word.isEmpty())
            list.words.append(word);
    }
    return list;
}

// The 8-bit set a list not in UTF-8 is taken to be in.
QByteArray eightBitSet(const SpellDictionary* dictionary) {
    if (dictionary) {
        const QString name = dictionary->encoding().toUpper().remove(u'-');
        if (name != "UTF8"_L1)
            return dictionary->encoding().toLatin1();
    }
    return "ISO8859-1";
}

} // namespace

std::optional<QString> SpellService::addToPersonalDictionary(const QString& word) {
    const QString trimmed = word.trimmed().normalized(QString::NormalizationForm_C);
    if (trimmed.isEmpty() || trimmed.contains(u'\n'))
        return std::nullopt;
    if (m_dictionary)
        m_dictionary->add(trimmed);
    emit changed();
    // What another instance added meanwhile stays, and so does every byte already there.
    const QString path = personalDictionaryPath();
    const WordList list = readWordList(path, eightBitSet(m_dictionary.get()));
    if (list.failure)
        return tr("%1 could not be read (%2), so it was left as it is.")
            .arg(QDir::toNativeSeparators(path), *list.failure);
    if (list.words.contains(trimmed))
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (list.encoding == "UTF-8")
        bytes = trimmed.toUtf8();
    else if (const auto converted = convert(list.encoding, "UTF-8", trimmed.toUtf8().toStdString()))
        bytes = QByteArray::fromStdString(*converted);
    if (!bytes)
        return tr("%1 is written in %2, which has no letters for “%3”, so it was left as it is.")
            .arg(QDir::toNativeSeparators(path), QString::fromLatin1(list.encoding), trimmed);
    const QByteArray newline = list.bytes.contains("\r\n") ? "\r\n" : "\n";
    QByteArray out = list.bytes;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += newline;
    out += *bytes + newline;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return tr("The folder %1 could not be made.").arg(QFileInfo(path).absolutePath());
    return SafeFile::write(path, out);
}

void SpellService::reload(const QStringList& folders, const QString& locale) {
    waitUntilLoaded();
    const QStringList where = folders.isEmpty() ? dictionaryFolders() : folders;
    const QString chosen = QSettings().value(languageKey).toString();
    const QString language = !locale.isEmpty()  ? locale
                             : chosen.isEmpty() ? QLocale::system().name()
                                                : chosen;
    const QString personal = personalDictionaryPath();
    auto loading = std::make_shared<Loaded>();
    m_loading = loading;
    // Reading a dictionary takes tens of milliseconds: the windows open meanwhile.
    m_loader = QThread::create([loading, where, language, personal] {
        const auto files = findDictionary(where, language);
        if (!files)
            return;
        loading->dictionary = SpellDictionary::load(files->affPath, files->dicPath);
        if (!loading->dictionary)
            return;
        loading->found = true;
        loading->name = files->name;
        const WordList list = readWordList(personal, eightBitSet(loading->dictionary.get()));
        for (const QString& word : list.words)
            loading->dictionary->add(word);
    });
    // Only this reading's end: an earlier one's may still be on its way through the event loop
    // when it was waited for.
    QThread* loader = m_loader;
    connect(loader, &QThread::finished, this, [this, loader] {
        if (loader == m_loader)
            adopt();
    });
    m_loader->start();
}

void SpellService::waitUntilLoaded() {
    if (!m_loader)
        return;
    m_loader->wait();
    adopt();
}

void SpellService::adopt() {
    if (!m_loader)
        return;
    m_loader->deleteLater();
    m_loader = nullptr;
    m_dictionary = std::move(m_loading->dictionary);
    m_name = m_loading->name;
    m_found = m_loading->found && m_dictionary;
    m_loading.reset();
    emit changed();
}
