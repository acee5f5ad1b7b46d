#include "editor/script_layout.h"
#include "editor/spell_checker.h"
#include "editor/spell_highlighter.h"
#include "editor_fixture.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// A small dictionary in a folder of its own: its words only, no affixes, so the answers do
// not depend on what the system has installed.
struct TestDictionaries {
    QTemporaryDir dir;
    QString utf8Folder;
    QString latin1Folder;
    QString emptyFolder;

    TestDictionaries() {
        utf8Folder = dir.filePath(u"utf8"_s);
        latin1Folder = dir.filePath(u"latin1"_s);
        emptyFolder = dir.filePath(u"empty"_s);
        for (const QString& f : {utf8Folder, latin1Folder, emptyFolder})
            QDir().mkpath(f);
        const QStringList words = {u"the"_s,   u"rain"_s,  u"kitchen"_s, u"night"_s, u"day"_s,
                                   u"pours"_s, u"into"_s,  u"cup"_s,     u"tea"_s,   u"walks"_s,
                                   u"she"_s,   u"well"_s,  u"quietly"_s, u"stop"_s,  u"at"_s,
                                   u"now"_s,   u"don't"_s, u"café"_s,    u"a"_s};
        write(utf8Folder + u"/en_US.aff"_s, "SET UTF-8\nTRY esianrtolcdugmfphbyvkwé'\n");
        write(utf8Folder + u"/en_US.dic"_s,
              (QString::number(words.size()) + u'\n' + words.join(u'\n') + u'\n').toUtf8());
        // ISO8859-1: the bytes of "café" and "naïve" are Latin-1.
        write(latin1Folder + u"/fr_FR.aff"_s, "SET ISO8859-1\nTRY esianrtolcdugmfphbyvkw\xe9\n");
        write(latin1Folder + u"/fr_FR.dic"_s, "2\ncaf\xe9\nna\xefve\n");
        // A Windows code page, named as some dictionaries name it: "кот" in CP1251.
        write(latin1Folder + u"/ru_RU.aff"_s, "SET microsoft-cp1251\n");
        write(latin1Folder + u"/ru_RU.dic"_s, "1\n\xea\xee\xf2\n");
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TestDictionaries& dictionaries() {
    static TestDictionaries d;
    return d;
}

QStringList words(const QString& text, const QList<Spelling::WordRange>& ranges) {
    QStringList result;
    for (const Spelling::WordRange& r : ranges)
        result.append(text.sliced(r.start, r.length));
    return result;
}

} // namespace

TEST(SpellRules, CheckedWords) {
    const struct {
        Element element;
        QString text;
        QStringList expected;
    } cases[] = {
        {Element::action,
         u"Don’t stop at 42 now, 3rd time. J. R. Smith."_s,
         {u"Don’t"_s, u"stop"_s, u"at"_s, u"now"_s, u"time"_s, u"Smith"_s}},
        {Element::character, u"MARY (V.O.)"_s, {u"MARY"_s}},
        {Element::character, u"JOHN (CONT’D)"_s, {u"JOHN"_s}},
        {Element::character, u"ANNA (INTO PHONE"_s, {u"ANNA"_s}}, // unclosed: to the end
        {Element::scene, u"INT. KITCHEN - NIGHT"_s, {u"KITCHEN"_s, u"NIGHT"_s}},
        {Element::scene, u"I/E. CAR - DAY"_s, {u"CAR"_s, u"DAY"_s}},
        {Element::scene, u"int./ext. barn - day"_s, {u"barn"_s, u"day"_s}},
        {Element::scene, u"EXT. PARK - DAY (LATER)"_s, {u"PARK"_s, u"DAY"_s}},
        {Element::scene, u"INTERIOR"_s, {u"INTERIOR"_s}}, // no prefix, nothing left out
        // Outside cues and headings, parentheses are text like any other.
        {Element::dialogue, u"(beat) Well."_s, {u"beat"_s, u"Well"_s}},
        {Element::parenthetical, u"(quietly)"_s, {u"quietly"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(words(c.text, Spelling::checkedWords(c.text, c.element)), c.expected);
    }
}

TEST(SpellRules, NameWords) {
    EXPECT_EQ(Spelling::nameWords(u"MRS. HALVERSEN (O.S.)"_s, Element::character),
              (QStringList{u"mrs"_s, u"halversen"_s}));
    EXPECT_EQ(Spelling::nameWords(u"INT. KRAKÓW FLAT - NIGHT"_s, Element::scene),
              (QStringList{u"kraków"_s, u"flat"_s}));
    // The time of day is no location; a heading without a prefix names nothing.
    EXPECT_EQ(Spelling::nameWords(u"EXT. PIER - DAWN"_s, Element::scene), (QStringList{u"pier"_s}));
    EXPECT_TRUE(Spelling::nameWords(u"ZELDA walks."_s, Element::action).isEmpty());
    EXPECT_EQ(Spelling::key(u"O’Brien"), u"o'brien"_s);
}

TEST(SpellDictionaryTest, ConvertsTheDictionarysCharacterSet) {
    TestDictionaries& d = dictionaries();
    const auto utf8 =
        SpellDictionary::load(d.utf8Folder + u"/en_US.aff"_s, d.utf8Folder + u"/en_US.dic"_s);
    const auto latin1 =
        SpellDictionary::load(d.latin1Folder + u"/fr_FR.aff"_s, d.latin1Folder + u"/fr_FR.dic"_s);
    ASSERT_TRUE(utf8 && latin1);
    EXPECT_EQ(latin1->encoding(), u"ISO8859-1"_s);
    for (SpellDictionary* dictionary : {utf8.get(), latin1.get()}) {
        EXPECT_TRUE(dictionary->isCorrect(u"café"_s));
        EXPECT_TRUE(dictionary->isCorrect(u"Café"_s));
        EXPECT_FALSE(dictionary->isCorrect(u"cafe"_s));
        EXPECT_TRUE(dictionary->suggestions(u"cafe"_s).contains(u"café"_s));
        // An accent typed as a mark of its own is the same letter.
        EXPECT_TRUE(dictionary->isCorrect(u"cafe\u0301"_s));
    }
    EXPECT_EQ(Spelling::key(u"CAFE\u0301"_s), Spelling::key(u"café"_s));
    EXPECT_TRUE(latin1->isCorrect(u"naïve"_s));
    const auto cp1251 =
        SpellDictionary::load(d.latin1Folder + u"/ru_RU.aff"_s, d.latin1Folder + u"/ru_RU.dic"_s);
    ASSERT_TRUE(cp1251);
    EXPECT_TRUE(cp1251->isCorrect(u"кот"_s));
    EXPECT_FALSE(cp1251->isCorrect(u"кит"_s));
    // A word Latin-1 cannot hold is not judged by a Latin-1 dictionary.
    EXPECT_TRUE(latin1->isCorrect(u"Łódź"_s));
    // Both apostrophes.
    EXPECT_TRUE(utf8->isCorrect(u"don’t"_s));
    EXPECT_TRUE(utf8->isCorrect(u"don't"_s));
    EXPECT_LE(utf8->suggestions(u"teaa"_s, 6).size(), 6);
    EXPECT_FALSE(SpellDictionary::load(d.emptyFolder + u"/x.aff"_s, d.emptyFolder + u"/x.dic"_s));
}

TEST(SpellDictionaryTest, AnEightBitDictionaryGoingLeavesTheOthersWhole) {
    TestDictionaries& d = dictionaries();
    auto utf8 = [&] {
        return SpellDictionary::load(d.utf8Folder + u"/en_US.aff"_s,
                                     d.utf8Folder + u"/en_US.dic"_s);
    };
    auto first = utf8();
    {
        auto second = utf8();
        auto latin1 = SpellDictionary::load(d.latin1Folder + u"/fr_FR.aff"_s,
                                            d.latin1Folder + u"/fr_FR.dic"_s);
        auto cp1251 = SpellDictionary::load(d.latin1Folder + u"/ru_RU.aff"_s,
                                            d.latin1Folder + u"/ru_RU.dic"_s);
        ASSERT_TRUE(first && second && latin1 && cp1251);
    }
    // As when a new dictionary takes the place of the one in use.
    auto next = utf8();
    first.reset();
    // Capitalised words need the case table the 8-bit dictionaries must not take along.
    EXPECT_TRUE(next->isCorrect(u"Well"_s));
    EXPECT_TRUE(next->isCorrect(u"KITCHEN"_s));
}

TEST(SpellDictionaryTest, MisspeltSkipsAcceptedWords) {
    TestDictionaries& d = dictionaries();
    const auto dictionary =
        SpellDictionary::load(d.utf8Folder + u"/en_US.aff"_s, d.utf8Folder + u"/en_US.dic"_s);
    ASSERT_TRUE(dictionary);
    const QString text = u"Zelda walks into the kitchn, Zelda’s POV (O.S.); ZELDA'S cup, teas's"_s;
    const auto found = Spelling::misspelt(text, Element::action, *dictionary,
                                          [](const QString& key) { return key == "zelda"_L1; });
    EXPECT_EQ(words(text, found), (QStringList{u"kitchn"_s, u"teas's"_s}));
}

TEST(SpellDictionaryTest, FindsTheLocalesDictionary) {
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
    QDir().mkpath(a);
    QDir().mkpath(b);
    for (const QString& name : {u"a/de_DE"_s, u"b/de_AT"_s, u"b/en_US"_s, u"a/pt_BR"_s}) {
        TestDictionaries::write(dir.filePath(name + u".aff"_s), "SET UTF-8\n");
        TestDictionaries::write(dir.filePath(name + u".dic"_s), "0\n");
    }
    const struct {
        QString locale;
        QString expected;
    } cases[] = {
        {u"de_AT.UTF-8"_s, u"de_AT"_s}, {u"de_DE@euro"_s, u"de_DE"_s}, {u"de_CH"_s, u"de_DE"_s},
        {u"pt"_s, u"pt_BR"_s},          {u"fr_FR"_s, u"en_US"_s},      {u"C"_s, u"en_US"_s},
        {QString(), u"en_US"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.toStdString());
        const auto found = findDictionary({a, b}, c.locale);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, c.expected);
    }
    EXPECT_FALSE(findDictionary({dictionaries().emptyFolder}, u"en_US"_s));
}

// --- In the editor ---------------------------------------------------------------------------

class SpellEditorTest : public EditorTest {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                        .startsWith(QString::fromUtf8(qgetenv("XDG_DATA_HOME"))));
        QFile::remove(SpellService::personalDictionaryPath());
        service()->setEnabled(true);
        service()->reload({dictionaries().utf8Folder}, u"en_US"_s);
        service()->waitUntilLoaded();
        EditorTest::SetUp();
    }

    void TearDown() override {
        EditorTest::TearDown();
        service()->setEnabled(true);
        QFile::remove(SpellService::personalDictionaryPath());
    }

    static SpellService* service() { return SpellService::instance(); }
    SpellHighlighter* spelling() const { return SpellHighlighter::of(view); }

    QStringList misspelt(int index) {
        return words(lines().at(index).text, spelling()->misspellings(index));
    }

    // Text position of `word` in paragraph `index`.
    int at(int index, const QString& word) const {
        return view->paragraphs().at(index).range.location +
               int(lines().at(index).text.indexOf(word));
    }

    const QList<ScriptLine> script = {
        line(Element::scene, u"INT. KITCHN - NIGTH"_s),
        line(Element::action, u"Zelda pours the tae into a cup."_s),
        line(Element::character, u"ZELDA (V.O.)"_s),
        line(Element::dialogue, u"The rian. Well, now."_s),
    };
};

TEST_F(SpellEditorTest, MarksMisspeltWordsButNotNamesOrExtensions) {
    open(script);
    ASSERT_TRUE(spelling());
    EXPECT_EQ(misspelt(0), QStringList{u"NIGTH"_s}); // the location is a name of the script
    EXPECT_EQ(misspelt(1), QStringList{u"tae"_s});   // "Zelda" is a cue's name
    EXPECT_TRUE(misspelt(2).isEmpty());
    EXPECT_EQ(misspelt(3), QStringList{u"rian"_s});

    // Typing checks the paragraph afresh; a new cue's name is accepted everywhere.
    caretAt(at(3, u"now"_s) + 3);
    type(u" Bartholomew"_s);
    EXPECT_EQ(misspelt(3), (QStringList{u"rian"_s, u"Bartholomew"_s}));
    caretAtEnd();
    press(Qt::Key_Return);
    view->apply(Element::character);
    type(u"BARTHOLOMEW"_s);
    ASSERT_EQ(lines().size(), 5);
    ASSERT_EQ(lines()[4].element, Element::character);
    EXPECT_EQ(misspelt(3), QStringList{u"rian"_s});
    // The cue gone, the name is a misspelling again.
    caretAt(view->paragraphs().at(4).range.location, int(lines()[4].text.size()));
    press(Qt::Key_Backspace);
    ASSERT_TRUE(lines()[4].text.isEmpty());
    EXPECT_EQ(misspelt(3), (QStringList{u"rian"_s, u"Bartholomew"_s}));

    // A correction that keeps the paragraph's length is seen as well, and so is its undo.
    caretAt(at(1, u"tae"_s), 3);
    type(u"tea"_s);
    EXPECT_TRUE(misspelt(1).isEmpty());
    document->undoStack()->undo();
    ASSERT_EQ(lines()[1].text, u"Zelda pours the tae into a cup."_s);
    EXPECT_EQ(misspelt(1), QStringList{u"tae"_s});
}

TEST_F(SpellEditorTest, MarksNeverReachTheTextOrTheHistory) {
    open(script);
    const QList<ScriptLine> before = lines();
    const int steps = document->undoStack()->count();
    for (int i = 0; i < int(script.size()); ++i)
        spelling()->misspellings(i);
    spelling()->checkVisible();
    view->viewport()->repaint();
    EXPECT_EQ(lines(), before);
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(document->undoStack()->count(), steps);
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().underlineStyle(), QTextCharFormat::NoUnderline);
    EXPECT_EQ(QString::fromUtf8(document->script().encoded()).contains(u"underline"_s), false);
}

TEST_F(SpellEditorTest, ContextMenuSuggestsAndReplacesAsOneStep) {
    open(script);
    const QPoint where = view->cursorRect(QTextCursor([&] {
                                 QTextCursor c(view->document());
                                 c.setPosition(at(1, u"tae"_s) + 1);
                                 return c;
                             }()))
                             .center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, view->viewport()->mapToGlobal(where));
    QCoreApplication::sendEvent(view->viewport(), &event);
    QMenu* menu = view->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList suggestions;
    QAction* tea = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == "spellSuggestion"_L1) {
            suggestions << a->text();
            if (a->text() == "tea"_L1)
                tea = a;
        }
    EXPECT_LE(suggestions.size(), 6);
    ASSERT_TRUE(tea) << suggestions.join(u", "_s).toStdString();
    EXPECT_TRUE(menu->findChild<QAction*>(u"spellIgnore"_s));
    EXPECT_TRUE(menu->findChild<QAction*>(u"spellAddToDictionary"_s));
    // The standard items stay below.
    EXPECT_TRUE(menu->findChild<QAction*>(u"edit-copy"_s));
    tea->trigger();
    menu->close();
    delete menu;
    EXPECT_EQ(lines()[1].text, u"Zelda pours the tea into a cup."_s);
    EXPECT_EQ(lines()[1].element, Element::action);
    EXPECT_TRUE(misspelt(1).isEmpty());
    document->undoStack()->undo();
    EXPECT_EQ(lines(), script);

    // From the keyboard, the menu is about the word at the caret, wherever the pointer is.
    caretAt(at(3, u"rian"_s) + 2);
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(1, 1),
                               view->viewport()->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(view->viewport(), &keyboard);
    QMenu* fromKeys = view->findChild<QMenu*>();
    ASSERT_TRUE(fromKeys);
    QAction* ignoreItem = fromKeys->findChild<QAction*>(u"spellIgnore"_s);
    ASSERT_TRUE(ignoreItem);
    EXPECT_TRUE(ignoreItem->text().contains(u"rian"_s));
    delete fromKeys;

    // No menu items over a word spelt right.
    QMenu plain;
    spelling()->addToMenu(&plain, at(1, u"pours"_s));
    EXPECT_TRUE(plain.actions().isEmpty());
}

TEST_F(SpellEditorTest, IgnoreHoldsForTheDocumentAddForEveryone) {
    open(script);
    spelling()->ignore(u"TAE"_s);
    EXPECT_TRUE(misspelt(1).isEmpty());
    EXPECT_EQ(misspelt(3), QStringList{u"rian"_s});

    // Added: written to the personal list, one word a line, keeping what is there.
    QDir().mkpath(QFileInfo(SpellService::personalDictionaryPath()).absolutePath());
    TestDictionaries::write(SpellService::personalDictionaryPath(), "Quux\n");
    QMenu menu;
    spelling()->addToMenu(&menu, at(3, u"rian"_s));
    QAction* add = menu.findChild<QAction*>(u"spellAddToDictionary"_s);
    ASSERT_TRUE(add);
    add->trigger();
    EXPECT_TRUE(misspelt(3).isEmpty());
    QFile list(SpellService::personalDictionaryPath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("Quux\nrian\n"));
    EXPECT_FALSE(service()->addToPersonalDictionary(u"rian"_s)); // once only
    list.seek(0);
    EXPECT_EQ(list.readAll(), QByteArray("Quux\nrian\n"));

    // Another document: the ignored word is flagged there, the added one is not; the list is
    // read again with the dictionary.
    open(script);
    EXPECT_EQ(misspelt(1), QStringList{u"tae"_s});
    service()->reload({dictionaries().utf8Folder}, u"en_US"_s);
    service()->waitUntilLoaded();
    EXPECT_TRUE(misspelt(3).isEmpty());
    EXPECT_EQ(misspelt(0), QStringList{u"NIGTH"_s});
}

// The personal list gets the new word after its bytes, in its own encoding and line ends;
// nothing already in it is ever rewritten, however long it is.
TEST_F(SpellEditorTest, AddingAWordKeepsEveryByteOfTheList) {
    QByteArray longList;
    for (int i = 0; i < 520'000; ++i)
        longList += "entries" + QByteArray::number(i) + '\n';
    ASSERT_GT(longList.size(), 6'600'000);
    const struct {
        const char* name;
        QByteArray list;
        QString word;
        QByteArray expected;
    } cases[] = {
        {"a whole language's list", longList, u"rian"_s, longList + "rian\n"},
        {"Latin-1", "Caf\xe9\nna\xefve\n", u"crème"_s, "Caf\xe9\nna\xefve\ncr\xe8me\n"},
        {"CR LF", "Quux\r\n", u"rian"_s, "Quux\r\nrian\r\n"},
        {"no line end at the end", "Quux", u"rian"_s, "Quux\nrian\n"},
        {"a byte order mark", "\xEF\xBB\xBFQuux\n", u"rian"_s, "\xEF\xBB\xBFQuux\nrian\n"},
        {"none yet", QByteArray(), u"crème"_s, "cr\xc3\xa8me\n"},
    };
    const QString path = SpellService::personalDictionaryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (!c.list.isNull())
            TestDictionaries::write(path, c.list);
        EXPECT_EQ(service()->addToPersonalDictionary(c.word), std::nullopt);
        QFile list(path);
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        EXPECT_TRUE(list.readAll() == c.expected);
    }

    // A Latin-1 list is read as Latin-1 with the dictionary.
    TestDictionaries::write(path, "Caf\xe9s\ncr\xe8me\n");
    service()->reload({dictionaries().utf8Folder}, u"en_US"_s);
    service()->waitUntilLoaded();
    EXPECT_TRUE(service()->dictionary()->isCorrect(u"crème"_s));
}

// A list that cannot be read, or cannot hold the word, is left as it is, and the writer is told
// why; the word is accepted until the application ends.
TEST_F(SpellEditorTest, AListThatCannotTakeTheWordIsNeverWrittenOver) {
    const QString path = SpellService::personalDictionaryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray latin1 = "Caf\xe9\n";
    {
        // Larger than any word list: its size is all that is looked at.
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(65 * 1024 * 1024));
    }
    std::optional<QString> failed = service()->addToPersonalDictionary(u"rian"_s);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->contains(u"larger than 64 MB"_s)) << failed->toStdString();
    EXPECT_TRUE(failed->contains(u"left as it is"_s)) << failed->toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 65 * 1024 * 1024);
    EXPECT_TRUE(service()->dictionary()->isCorrect(u"rian"_s));

    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path));
    failed = service()->addToPersonalDictionary(u"quux"_s);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->contains(u"it is a folder"_s)) << failed->toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    ASSERT_TRUE(QDir().rmdir(path));

    TestDictionaries::write(path, latin1);
    failed = service()->addToPersonalDictionary(u"кот"_s);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->contains(u"ISO8859-1"_s)) << failed->toStdString();
    QFile list(path);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll() == latin1);
}

TEST_F(SpellEditorTest, OffWhenTurnedOffOrWithoutADictionary) {
    open(script);
    service()->setEnabled(false);
    EXPECT_FALSE(QSettings().value(u"spelling/checkWhileTyping"_s, true).toBool());
    EXPECT_TRUE(misspelt(1).isEmpty());
    service()->setEnabled(true);
    EXPECT_EQ(misspelt(1), QStringList{u"tae"_s});

    // No dictionary anywhere: nothing marked, a note to show, no error.
    service()->reload({dictionaries().emptyFolder}, u"en_US"_s);
    service()->waitUntilLoaded();
    EXPECT_FALSE(service()->isActive());
    EXPECT_FALSE(service()->note().isEmpty());
    EXPECT_TRUE(misspelt(1).isEmpty());
    QMenu menu;
    spelling()->addToMenu(&menu, at(1, u"tae"_s));
    EXPECT_TRUE(menu.actions().isEmpty());
    service()->reload({dictionaries().utf8Folder}, u"en_US"_s);
    service()->waitUntilLoaded();
    EXPECT_TRUE(service()->note().isEmpty());
    EXPECT_EQ(misspelt(1), QStringList{u"tae"_s});
}

// A paragraph where a page begins holds its page break and its spelling marks side by side:
// neither replaces or misreads the other's data (painting such a paragraph once crashed).
TEST_F(SpellEditorTest, MarksAndPageBreaksShareTheirParagraph) {
    QList<ScriptLine> many;
    for (int i = 0; i < 120; ++i)
        many.append(line(Element::action, u"Zelda pours the tae into a cup, slowly."_s));
    open(many);
    ASSERT_TRUE(spelling());
    int broken = -1;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        view->document()->documentLayout()->blockBoundingRect(b); // laid out now
        if (!ScriptLayout::bandsLaidOut(b).isEmpty()) {
            broken = b.blockNumber();
            break;
        }
    }
    ASSERT_GT(broken, 0) << "no page break in 120 paragraphs";
    const auto bandsOf = [&](int index) {
        return ScriptLayout::bandsLaidOut(view->document()->findBlockByNumber(index));
    };
    // (The test dictionary is small: other words of the line are marked too.)
    EXPECT_TRUE(misspelt(broken).contains(u"tae"_s));
    EXPECT_FALSE(bandsOf(broken).isEmpty());

    view->viewport()->repaint();
    caretAt(at(broken, u"cup"_s) + 3);
    type(u" Quikly"_s);
    view->viewport()->repaint();
    EXPECT_TRUE(misspelt(broken).contains(u"Quikly"_s));
    EXPECT_TRUE(misspelt(broken).contains(u"tae"_s));
    EXPECT_FALSE(bandsOf(broken).isEmpty());
}
