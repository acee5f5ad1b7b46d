/*
 * Pins down the project file format: what is read, what is refused and in which words, and what is
 * written back. Small helpers assemble raw JSON text, so a case can hold values that a JSON writer
 * would not produce, and decoded() answers with a Screenplay or an error whose code and message
 * are compared. Structural faults give readerError, well-formed files that break the rules for
 * paragraphs or title pages give fileReadCorruptFile, and newer versions give fileReadUnknown. In
 * the other direction, encoded() is checked by round trips, against Qt's own JSON writer and
 * against the size that encodedSize() counts beforehand.
 */
#include "model/screenplay.h"

#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Joins the pieces as plain bytes without checking them, so the version can be 1.5 or a quoted
// string and the lines can be an object. The members stand in sorted order on a single line. The
// columns expected in the test of raw control characters are counted from this layout, so a blank
// added here would shift them.
QByteArray
project(const QByteArray& lines, const QByteArray& version = "1",
        const QByteArray& page = R"({"author":"","contact":"","enabled":true,"title":""})") {
    return R"({"lines":)" + lines + R"(,"titlePage":)" + page + R"(,"version":)" + version + "}";
}

// The text goes between the quotes unescaped: a raw literal such as R"(a\nb)" reaches the parser
// as a JSON escape, an ordinary one as the control character itself. With the default element, the
// first byte of the text stands at column 39.
QByteArray oneLine(const QByteArray& text, const QByteArray& element = "action") {
    return project(R"([{"element":")" + element + R"(","text":")" + text + R"("}])");
}

const QString newer = u"This project needs a newer version of OrlithScripts."_s;
// The fixed start of the message. The test of structural faults uses it alone, as a prefix that
// must not appear there.
const QString invalid = u"The project contains invalid screenplay paragraphs"_s;

// The message for paragraphs that break the rules, saying which and why.
QString invalidBecause(const QString& why) {
    return invalid + u": "_s + why + u'.';
}

} // namespace

TEST(Screenplay, Defaults) {
    const Screenplay s;
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.titlePage, (TitlePage{u""_s, u""_s, u""_s, true}));
    // A new screenplay is not empty: it holds one scene heading without text, since a project
    // without paragraphs is refused on reading. The ASSERT stops the test before lines[0] could be
    // read from an empty list.
    ASSERT_EQ(s.lines.size(), 1);
    EXPECT_EQ(s.lines[0], (ScriptLine{Element::scene, u""_s}));
    EXPECT_EQ(Screenplay::identifier, u"tools.orlithtools.orlithscripts.project"_s);
    EXPECT_EQ(Screenplay::fileExtension, u"orlithscript"_s);
}

TEST(Screenplay, EqualityIsFieldByFieldUnderCanonicalEquivalence) {
    // The composed é is one code unit and e with U+0301 is two, so equal paragraphs can differ in
    // length and in their units. A test that cares about the exact units has to compare the
    // strings themselves.
    EXPECT_EQ((ScriptLine{Element::action, u"caf\u00E9"_s}),
              (ScriptLine{Element::action, u"cafe\u0301"_s}));
    EXPECT_NE((ScriptLine{Element::action, u"cafe"_s}),
              (ScriptLine{Element::action, u"caf\u00E9"_s}));
    EXPECT_NE((ScriptLine{Element::action, u"x"_s}), (ScriptLine{Element::dialogue, u"x"_s}));
    EXPECT_EQ((TitlePage{u"\u00C5"_s, u""_s, u""_s}), (TitlePage{u"A\u030A"_s, u""_s, u""_s}));
    EXPECT_NE((TitlePage{u"T"_s, u""_s, u""_s, true}), (TitlePage{u"T"_s, u""_s, u""_s, false}));
    Screenplay a, b;
    b.lines.append(ScriptLine{Element::action, u""_s});
    EXPECT_NE(a, b);
    // Copying a back first removes the extra paragraph, so the version is the only difference
    // left.
    b = a;
    b.version = 2;
    EXPECT_NE(a, b);
}

TEST(Screenplay, EncodedIsSortedPrettyJsonThatRoundTrips) {
    const QByteArray bytes = Screenplay().encoded();
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(u'\n'));
    // The search keeps the quotes around each name, so "title" is not found inside "titlePage".
    // Comparing the first place of each name shows the sorted order within the root, the title
    // page and the paragraph.
    const auto at = [&](const char* key) { return text.indexOf(QLatin1StringView(key)); };
    EXPECT_LT(at("\"lines\""), at("\"titlePage\""));
    EXPECT_LT(at("\"titlePage\""), at("\"version\""));
    EXPECT_LT(at("\"author\""), at("\"contact\""));
    EXPECT_LT(at("\"contact\""), at("\"enabled\""));
    EXPECT_LT(at("\"enabled\""), at("\"title\""));
    EXPECT_LT(at("\"element\""), at("\"text\""));
    auto back = Screenplay::decoded(bytes);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), Screenplay());

    Screenplay s;
    s.titlePage = {u"The \"Quiet\" Hour"_s, u"Ana \u00C5berg"_s, u"ana@example.org\n555-0100"_s,
                   false};
    s.lines.clear();
    // Every element kind gets the same text, which holds characters that need an escape
    // (backslash, quote, tab, U+0001), one that takes two bytes of UTF-8 and one that takes a
    // surrogate pair. The paragraph appended after the loop adds an empty text.
    for (Element e : Element::allCases())
        s.lines.append({e, u"Text with \\ and \" and \t tab, \u00DF, \U0001F3AC and \u0001"_s});
    s.lines.append({Element::dialogue, u""_s});
    auto again = Screenplay::decoded(s.encoded());
    ASSERT_TRUE(again.ok()) << again.error().message.toStdString();
    EXPECT_EQ(again.value(), s);
    // No normalisation on the way: the code units come back as written.
    EXPECT_EQ(again.value().lines[0].text, s.lines[0].text);
}

// The codes are part of what earlier readers and writers of project files reported; their
// values stay.
TEST(FileError, CodesKeepTheirValues) {
    EXPECT_EQ(FileError::fileReadUnknown, 256);
    EXPECT_EQ(FileError::fileReadCorruptFile, 259);
    EXPECT_EQ(FileError::fileWriteUnknown, 512);
    EXPECT_EQ(FileError::readerError, 4864);
}

TEST(Screenplay, VersionAndParagraphFailures) {
    struct Case {
        const char* name;
        QByteArray data;
        int code;
        QString message;
    };
    // The version is judged before the paragraphs, so version 4 with an empty list is called
    // newer, not empty. Messages count paragraphs from 1. A line break is refused whether it comes
    // as a JSON escape or as raw UTF-8 such as C2 85. Those raw literals are split before the b
    // because b is a hex digit and would be taken into the \x escape.
    const Case cases[] = {
        {"version 4", project(R"([{"element":"scene","text":""}])", "4"),
         FileError::fileReadUnknown, newer},
        // Not newer: no version before the first exists.
        {"version 0", project(R"([{"element":"scene","text":""}])", "0"), FileError::readerError,
         u"The file is not a valid project: its version is 0, and project versions start at 1."_s},
        {"version -1", project(R"([{"element":"scene","text":""}])", "-1"), FileError::readerError,
         u"The file is not a valid project: its version is -1, and project versions start at 1."_s},
        {"version wins over paragraphs", project("[]", "4"), FileError::fileReadUnknown, newer},
        {"version wins over production members",
         project(R"([{"element":"action","text":"x","dualDialogue":true}])", "4"),
         FileError::fileReadUnknown, newer},
        {"no paragraphs", project("[]"), FileError::fileReadCorruptFile,
         invalidBecause(u"it has none, and a screenplay has at least one"_s)},
        {"line feed", oneLine(R"(a\nb)"), FileError::fileReadCorruptFile,
         invalidBecause(u"paragraph 1 holds a line break"_s)},
        {"carriage return in the third paragraph",
         project(R"([{"element":"scene","text":""},{"element":"action","text":"b"},)"
                 R"({"element":"action","text":"a\rb"}])"),
         FileError::fileReadCorruptFile, invalidBecause(u"paragraph 3 holds a line break"_s)},
        {"cr lf", oneLine(R"(a\r\nb)"), FileError::fileReadCorruptFile,
         invalidBecause(u"paragraph 1 holds a line break"_s)},
        {"vertical tab", oneLine(R"(a\u000bb)"), FileError::fileReadCorruptFile,
         invalidBecause(u"paragraph 1 holds a line break"_s)},
        {"form feed", oneLine(R"(a\fb)"), FileError::fileReadCorruptFile,
         invalidBecause(u"paragraph 1 holds a line break"_s)},
        {"next line",
         oneLine("a\xC2\x85"
                 "b"),
         FileError::fileReadCorruptFile, invalidBecause(u"paragraph 1 holds a line break"_s)},
        {"line separator",
         oneLine("a\xE2\x80\xA8"
                 "b"),
         FileError::fileReadCorruptFile, invalidBecause(u"paragraph 1 holds a line break"_s)},
        {"paragraph separator", oneLine(R"(a\u2029b)"), FileError::fileReadCorruptFile,
         invalidBecause(u"paragraph 1 holds a line break"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Screenplay::decoded(c.data);
        // An ASSERT leaves the whole test and not just this case, so one file that is wrongly
        // accepted keeps the later rows from being tried. It stands before error(), which belongs
        // to a failed result.
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(Screenplay, AcceptsTabsControlsWholeNumberVersionsAndExtraMembers) {
    // In the raw literal these are JSON escapes, which may stand for control characters that are
    // refused as raw bytes. NUL does not end the text either: the c behind it has to come back.
    auto tab = Screenplay::decoded(oneLine(R"(a\tb\u0001\u0000c)"));
    ASSERT_TRUE(tab.ok()) << tab.error().message.toStdString();
    EXPECT_EQ(tab.value().lines[0].text, (u"a\tb\u0001"_s + QChar(0) + u"c"_s));

    // The members come in another order, with blanks around the tokens, a version written as 1.0
    // and an unknown member in the paragraph; none of this is a fault.
    auto spaced = Screenplay::decoded(
        "\n  " + project(R"([ { "text" : "x", "element" : "shot" , "note": 5} ])", "1.0") + "  \n");
    ASSERT_TRUE(spaced.ok()) << spaced.error().message.toStdString();
    EXPECT_EQ(spaced.value().lines[0], (ScriptLine{Element::shot, u"x"_s}));

    QByteArray extra = project(R"([{"element":"scene","text":""}])");
    // Position 1 is just behind the opening brace, so the unknown member becomes the first of the
    // root. It is passed over on reading and not kept, so saving the project drops it.
    extra.insert(1, R"("notes":{"deep":[1,2,3]},)");
    auto withExtra = Screenplay::decoded(extra);
    ASSERT_TRUE(withExtra.ok());
    EXPECT_FALSE(QString::fromUtf8(withExtra.value().encoded()).contains(u"notes"_s));
}

// Every structural fault is the reader's own error: its code, and a message that says where.
TEST(Screenplay, ReaderErrorsSayWhatAndWhere) {
    struct Case {
        const char* name;
        QByteArray data;
        QString mentions;
    };
    // Each message has to contain the last column, a path, a name or a position. Some rows have no
    // paragraphs either, yet must report the version: structure is checked before the rules for
    // paragraphs. The truncated row loses its last three bytes, ":1}", and so breaks off right
    // after the name "version".
    const Case cases[] = {
        {"empty file", "", u"not valid JSON"_s},
        {"truncated", project(R"([{"element":"scene","text":""}])").chopped(3), u"line 1"_s},
        {"bad token on line 3", "{\n\"lines\": [],\n  nope\n}", u"line 3"_s},
        {"top level array", "[1,2]", u"top level"_s},
        {"top level string", "\"x\"", u"not"_s},
        {"capitalised element", oneLine("x", "Scene"), u"\"Scene\""_s},
        {"unknown element", oneLine("x", "notes"), u"lines[0].element"_s},
        {"element not a string", project(R"([{"element":3,"text":""}])"), u"lines[0].element"_s},
        {"missing text", project(R"([{"element":"scene"}])"), u"\"text\""_s},
        {"line not an object", project(R"(["scene"])"), u"lines[0]"_s},
        {"lines not an array", project(R"({"element":"scene"})"), u"lines"_s},
        {"missing lines",
         R"({"titlePage":{"author":"","contact":"","enabled":true,"title":""},"version":1})",
         u"\"lines\""_s},
        {"missing version", R"({"lines":[],"titlePage":{}})", u"\"version\""_s},
        {"version as string", project("[]", "\"1\""), u"version"_s},
        {"fractional version", project("[]", "1.5"), u"version"_s},
        {"huge version", project("[]", "123456789012345678901234567890"), u"version"_s},
        {"version overflows double", project("[]", "1e400"), u""_s},
        {"no enabled",
         project(R"([{"element":"scene","text":""}])", "1",
                 R"({"author":"","contact":"","title":""})"),
         u"\"enabled\""_s},
        {"enabled as number",
         project(R"([{"element":"scene","text":""}])", "1",
                 R"({"author":"","contact":"","enabled":1,"title":""})"),
         u"titlePage.enabled"_s},
        {"title null",
         project(R"([{"element":"scene","text":""}])", "1",
                 R"({"author":"","contact":"","enabled":true,"title":null})"),
         u"titlePage.title"_s},
        {"malformed utf-8", oneLine("caf\xC3"), u"not valid JSON"_s},
        {"overlong utf-8", oneLine("\xC0\xAF"), u"not valid JSON"_s},
        {"lone surrogate escape is kept as text", oneLine(R"(\ud800)"), u""_s},
        {"trailing garbage", project(R"([{"element":"scene","text":""}])") + "x",
         u"not valid JSON"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Screenplay::decoded(c.data);
        if (QByteArrayView(c.name).startsWith("lone surrogate") ||
            QByteArrayView(c.name).startsWith("version overflows")) {
            // Either outcome is sound as long as it is not a crash and a failure is a reader
            // error.
            if (!r.ok()) {
                EXPECT_EQ(r.error().code, FileError::readerError);
            }
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, FileError::readerError);
        // A structural fault must not be worded as a newer version or as broken paragraphs, since
        // each of those tells the user something different about the file.
        EXPECT_NE(r.error().message, newer);
        EXPECT_FALSE(r.error().message.startsWith(invalid));
        EXPECT_TRUE(r.error().message.contains(c.mentions)) << r.error().message.toStdString();
    }
}

// JSON forbids raw control characters inside strings; Qt's parser would take them.
TEST(Screenplay, RawControlCharactersInStringsAreMalformedJson) {
    struct Case {
        const char* name;
        QByteArray data;
        QString position; // empty: the file reads
    };
    // Columns count from 1 and name the control character itself. In oneLine 38 bytes come before
    // the text, so the tab in "a\tb" is at 40, and behind 200 letters U+0002 is at 239. Fifty
    // groups of an escaped quote and an escaped backslash also make 200 bytes and lead to 239
    // again: an escape counts with all its written bytes, and an escaped quote does not end the
    // string.
    const Case cases[] = {
        {"tab in a text", oneLine("a\tb"), u"line 1, column 40"_s},
        {"line feed in a text", oneLine("a\nb"), u"line 1, column 40"_s},
        {"carriage return in the title",
         project(R"([{"element":"scene","text":""}])", "1",
                 "{\"author\":\"\",\"contact\":\"\",\"enabled\":true,\"title\":\"\r\"}"),
         u"line 1, column 104"_s},
        {"U+0001 on line 3 of an unknown member",
         "{\n\"x\": 1,\n\"note\": \"ok \x01\",\n" + project("[]").mid(1), u"line 3, column 13"_s},
        {"tab in a key", oneLine("x").replace("\"text\"", "\"te\txt\""), u"line 1, column 34"_s},
        {"before a later syntax error", oneLine("\x1F").replace("\"version\"", "version"),
         u"line 1, column 39"_s},
        {"past the first blocks", oneLine(QByteArray(200, 'a') + "\x02"), u"line 1, column 239"_s},
        {"after escapes, past the first blocks", oneLine(QByteArray(R"(\"\\)").repeated(50) + "\t"),
         u"line 1, column 239"_s},
        {"in a duplicate member that Qt drops",
         project(R"([{"element":"scene","text":"a)" + QByteArray(100, ' ') +
                 "\t\",\"text\":\"b\"}]"),
         u"line 1, column 139"_s},
        {"escaped controls read", oneLine(R"(a\tb\b\u0001\"\\)"), QString()},
        {"long texts with quotes read",
         oneLine(QByteArray(R"(a\"b\\c)").repeated(40) + QByteArray(300, 'd')), QString()},
        {"whitespace between tokens reads",
         "{\t\"lines\" :\r\n[ {\"element\":\"action\",\"text\":\"\\\\\"}],\n\"titlePage\":"
         "{\"author\":\"\",\"contact\":\"\",\"enabled\":true,\"title\":\"\"},\"version\":1}\r\n",
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Screenplay> r = Screenplay::decoded(c.data);
        if (c.position.isEmpty()) {
            EXPECT_TRUE(r.ok()) << r.error().message.toStdString();
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, FileError::readerError);
        EXPECT_EQ(r.error().message.toStdString(),
                  QString(u"The project file is not valid JSON: unescaped control character "
                          "in string at "_s +
                          c.position + u'.')
                      .toStdString());
    }
    // A syntax error before a control character is the one reported.
    const Result<Screenplay> first = Screenplay::decoded("{\"lines\" 1, \"x\": \"\t\"}");
    ASSERT_FALSE(first.ok());
    EXPECT_FALSE(first.error().message.contains(u"control"_s))
        << first.error().message.toStdString();
}

TEST(Screenplay, HostileInputsFailCleanly) {
    // Nesting far deeper than any parser's stack should take.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    auto r = Screenplay::decoded(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, FileError::readerError);

    // Here the nesting sits in a member that would otherwise be passed over, so being unknown does
    // not exempt a member from the limit on depth.
    const QByteArray deepInside = project(R"([{"element":"scene","text":"","x":)" +
                                          QByteArray(5000, '[') + QByteArray(5000, ']') + "}]");
    r = Screenplay::decoded(deepInside);
    EXPECT_FALSE(r.ok());

    // A 50 MB project with one enormous paragraph holding a newline at the very end.
    QByteArray big = oneLine(QByteArray(50 * 1024 * 1024, 'a') + R"(\n)");
    r = Screenplay::decoded(big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, invalidBecause(u"paragraph 1 holds a line break"_s));

    // A 50 MB project of many paragraphs is read through, and refused: saved again it would
    // not open.
    QByteArray many = "[";
    const QByteArray item = R"({"element":"action","text":"The rain comes down."},)";
    // An item takes 51 bytes, so the loop adds about 1,028,000 paragraphs. The comma behind the
    // last one is then cut off, as JSON allows none before the closing bracket.
    while (many.size() < 50 * 1024 * 1024)
        many += item;
    many.chop(1);
    many += "]";
    r = Screenplay::decoded(project(many));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
    EXPECT_EQ(r.error().message, Screenplay::tooLarge());
}

// Whatever is read can be saved and read again: a project is bounded by the size its file
// takes once written, and a reader's limit is never below what the writer writes.
TEST(Screenplay, WhatIsReadFitsAProjectFile) {
    // Written without the indentation this program adds, a project under the limit can hold
    // more than a saved one can.
    const QByteArray item = R"({"element":"action","text":"a"},)";
    // Each of these paragraphs takes 78 bytes once saved.
    const qsizetype fit = (Screenplay::maxFileSize - 300) / 78;
    const auto compact = [&](qsizetype n) {
        // Each item ends in a comma, and the last one is overwritten with the closing bracket. n
        // must be at least 1, or the opening bracket would be overwritten instead.
        QByteArray lines = "[" + item.repeated(n);
        lines.back() = ']';
        return project(lines);
    };
    // An item takes 32 bytes here but 78 once saved, so a file below the limit can describe a
    // project above it. The count is exactly the most allowed, so it passes that check and the
    // refusal comes from the saved size, which the message can then name.
    const QByteArray over = compact(Screenplay::maxParagraphs);
    ASSERT_LT(over.size(), Screenplay::maxFileSize);
    Result<Screenplay> r = Screenplay::decoded(over);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
    EXPECT_EQ(r.error().message, u"The screenplay is too large: saved as a project it would take "
                                 "33.3 MB, and a project can hold at most 32 MB."_s);

    r = Screenplay::decoded(compact(fit));
    ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    const QByteArray saved = r.value().encoded();
    EXPECT_LE(saved.size(), Screenplay::maxFileSize);
    EXPECT_EQ(saved.size(), r.value().encodedSize());
    EXPECT_FALSE(r.value().sizeProblem());
    EXPECT_TRUE(Screenplay::decoded(saved).ok());

    // More paragraphs than any saved project holds are refused before they are converted.
    r = Screenplay::decoded(compact(Screenplay::maxParagraphs + 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, Screenplay::tooLarge());
    Screenplay smallest;
    // A shot without text takes 75 bytes once saved, three fewer than the items above: two for the
    // shorter element name and one for the missing letter. If even these overflow the file at one
    // paragraph past the maximum, refusing by count alone turns away nothing that could have been
    // saved.
    smallest.lines = QList<ScriptLine>(Screenplay::maxParagraphs + 1, ScriptLine{Element::shot});
    EXPECT_GT(smallest.encoded().size(), Screenplay::maxFileSize);
}

// Typesetting lays out a paragraph whole, so no paragraph or title page field may be longer than
// what it can lay out in bounded memory, however small the rest.
TEST(Screenplay, NoParagraphOrTitleFieldIsLongerThanTheLimit) {
    const qsizetype most = Screenplay::maxParagraphLength;
    Screenplay s;
    // Paragraph 2 and the contact both stand exactly at the limit, which is still allowed. The
    // copies below go one character past it in a single place, so only that place can be reported.
    s.lines = {{Element::scene, u"INT. A"_s}, {Element::action, QString(most, u'a')}};
    s.titlePage.contact = QString(most, u'c');
    EXPECT_FALSE(s.sizeProblem());
    const Result<Screenplay> atTheLimit = Screenplay::decoded(s.encoded());
    ASSERT_TRUE(atTheLimit.ok()) << atTheLimit.error().message.toStdString();

    Screenplay paragraph = s;
    paragraph.lines[1].text += u'a';
    const QString longParagraph = u"The screenplay is too large: paragraph 2 holds 1000001 "
                                  "characters, and a paragraph can hold at most 1000000."_s;
    // Paragraph 2 of the message is lines[1]. sizeProblem() finds the excess in memory, and
    // decoding the written file has to give the same words, so that saving and opening agree on
    // what is too large.
    EXPECT_EQ(paragraph.sizeProblem(), longParagraph);
    Result<Screenplay> r = Screenplay::decoded(paragraph.encoded());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
    EXPECT_EQ(r.error().message, longParagraph);

    Screenplay title = s;
    title.titlePage.title = QString(most + 1, u't');
    r = Screenplay::decoded(title.encoded());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message,
              u"The screenplay is too large: the title of its title page holds 1000001 "
              "characters, and a field of the title page can hold at most 1000000."_s);
}

// The size is counted without writing, so it must agree with the writer on every kind of
// content: escapes, every width of UTF-8, lone surrogates, style runs and production marks.
TEST(Screenplay, EncodedSizeIsTheWrittenSize) {
    Screenplay plain;
    Screenplay escapes;
    escapes.titlePage = {u"\"Q\" \\ \u00E9"_s, u"\u0001\u001F\t"_s, u"a\nb\r\b\f"_s, false};
    // The letter between the two surrogates keeps them from forming a pair, so each must be
    // counted the way the writer puts out a lone one. The first paragraph has the ordinary widths
    // instead: the emoji takes four bytes of UTF-8, the euro sign three and ß two.
    escapes.lines = {{Element::action, u"\U0001F3AC\u20AC\u00DF\u007F x"_s},
                     {Element::dialogue, QString(QChar(0xD800)) + u"a"_s + QChar(0xDC00)},
                     {Element::parenthetical, QString(QChar(0)) + u"\uFFFF"_s}};
    Screenplay produced;
    produced.showSceneNumbers = true;
    // The shot is longer than a paragraph may be, which concerns sizeProblem() but not this test:
    // counting and writing apply no limits. The digits of its run's start, 1234560, are part of
    // the size as well. Style 7 is bold, italic and underline together.
    produced.lines = {
        {Element::scene, u"INT. HALL"_s, {}, false, u"12\u00C9"_s},
        {Element::transition, u"CUT TO:"_s, {{0, 3, TextStyle::bold}, {4, 3, 7}}},
        {Element::character, u"ANA"_s, {}, true},
        {Element::shot, QString(1234567, u'w'), {{1234560, 7, TextStyle::italic}}},
        {Element::character, u"BO"_s},
    };
    for (const Screenplay* s : {&plain, &escapes, &produced}) {
        EXPECT_EQ(s->encodedSize(), s->encoded().size());
        // The appended paragraph puts a comma behind the former last one and brings a style run,
        // which raises the plain screenplay from version 1 to 2. Flipping the two switches then
        // trades true for false in one member and adds or removes the other altogether, since
        // showSceneNumbers is written only when it is true.
        Screenplay last = *s;
        last.lines.append({Element::action, u"end"_s, {{0, 1, TextStyle::underline}}});
        EXPECT_EQ(last.encodedSize(), last.encoded().size());
        last.titlePage.enabled = !last.titlePage.enabled;
        last.showSceneNumbers = !last.showSceneNumbers;
        EXPECT_EQ(last.encodedSize(), last.encoded().size());
    }
    // One unit past the limit is too large, and says by how much, rounded up.
    Screenplay edge;
    // Thirty-three paragraphs at the length limit come close to the file limit, and the empty one
    // behind them takes up the rest. This works only while room lies between 0 and 1,000,000; with
    // more, the last paragraph would break its own limit and sizeProblem() would not be empty. If
    // either limit changes, the 33 has to be worked out again.
    edge.lines = QList<ScriptLine>(33, {Element::action, QString(1000000, u'x')});
    edge.lines.append({Element::action, QString()});
    const qsizetype room = Screenplay::maxFileSize - edge.encodedSize();
    edge.lines.last().text = QString(room, u'x');
    EXPECT_EQ(edge.encodedSize(), Screenplay::maxFileSize);
    EXPECT_FALSE(edge.sizeProblem());
    // é is one code unit but two bytes of UTF-8, hence the limit plus 2. Rounding up makes these
    // two bytes show as 32.1 MB; rounded to the nearest tenth, the message would set 32 MB against
    // a limit of 32 MB.
    edge.lines.last().text += u'\u00E9';
    EXPECT_EQ(edge.sizeProblem(), Screenplay::tooLarge(Screenplay::maxFileSize + 2));
    EXPECT_EQ(*edge.sizeProblem(), u"The screenplay is too large: saved as a project it would "
                                   "take 32.1 MB, and a project can hold at most 32 MB."_s);
}

namespace {

// One screenplay that uses each member of version 2. The first two runs of the action touch at 6
// but differ in style, so they must stay apart. The third ends at 14 + 10 = 24, exactly the length
// of the text, in which ß counts as one unit although it takes two bytes in the file.
Screenplay productionScreenplay() {
    Screenplay s;
    s.showSceneNumbers = true;
    s.lines = {
        {Element::scene, u"INT. HALL - NIGHT"_s, {}, false, u"12A"_s},
        {Element::action,
         u"A BANG, then under\u00DFcore."_s,
         {{2, 4, TextStyle::bold},
          {6, 2, TextStyle::bold | TextStyle::italic},
          {14, 10, TextStyle::underline}}},
        {Element::character, u"BOB"_s},
        {Element::dialogue, u"Now!"_s, {{0, 4, TextStyle::emphasis}}},
        {Element::character, u"ALICE"_s, {}, true},
        {Element::dialogue, u"Now!"_s},
    };
    return s;
}

// The value Qt's own writer is given for the same screenplay.
QJsonObject asJson(const Screenplay& s) {
    QJsonArray lines;
    for (const ScriptLine& l : s.lines) {
        QJsonObject o{{u"element"_s, l.element.rawValue()}, {u"text"_s, l.text}};
        if (l.dualDialogue)
            o[u"dualDialogue"_s] = true;
        if (!l.sceneNumber.isEmpty())
            o[u"sceneNumber"_s] = l.sceneNumber;
        if (l.centred)
            o[u"centred"_s] = true;
        if (l.level != 0)
            o[u"level"_s] = l.level;
        if (l.colour != 0)
            o[u"colour"_s] = l.colour;
        if (!l.styles.isEmpty()) {
            QJsonArray runs;
            for (const StyleRun& r : l.styles)
                runs.append(QJsonObject{
                    {u"start"_s, r.start}, {u"length"_s, r.length}, {u"style"_s, r.styles}});
            o[u"styles"_s] = runs;
        }
        lines.append(o);
    }
    auto runsOf = [](const QList<StyleRun>& list) {
        QJsonArray runs;
        for (const StyleRun& r : list)
            runs.append(QJsonObject{
                {u"start"_s, r.start}, {u"length"_s, r.length}, {u"style"_s, r.styles}});
        return runs;
    };
    QJsonObject page{{u"title"_s, s.titlePage.title},
                     {u"author"_s, s.titlePage.author},
                     {u"contact"_s, s.titlePage.contact},
                     {u"enabled"_s, s.titlePage.enabled}};
    // Indexed by TitleField, so the names have to follow the order of that enumeration and there
    // must be titleFieldCount of them.
    const char* const names[] = {"title",  "author",    "contact",   "credit",
                                 "source", "draftDate", "copyright", "notes"};
    QJsonObject styles;
    // Title, author and contact are in the file even when empty; the fields behind contact appear
    // only with text. The runs of all fields are gathered in one object under the field names, and
    // that object is left out when no field has a run.
    for (int f = 0; f < titleFieldCount; ++f) {
        if (f > int(TitleField::contact) && !s.titlePage.text(TitleField(f)).isEmpty())
            page[QLatin1StringView(names[f])] = s.titlePage.text(TitleField(f));
        if (!s.titlePage.styles[size_t(f)].isEmpty())
            styles[QLatin1StringView(names[f])] = runsOf(s.titlePage.styles[size_t(f)]);
    }
    if (!styles.isEmpty())
        page[u"styles"_s] = styles;
    QJsonArray others;
    for (const TitleEntry& e : s.titlePage.others) {
        QJsonObject o{{u"key"_s, e.key}, {u"text"_s, e.text}};
        if (!e.styles.isEmpty())
            o[u"styles"_s] = runsOf(e.styles);
        others.append(o);
    }
    if (!others.isEmpty())
        page[u"others"_s] = others;
    // The version follows from what the screenplay uses and not from s.version, which stays at its
    // default in these tests.
    QJsonObject root{{u"lines"_s, lines},
                     {u"titlePage"_s, page},
                     {u"version"_s, ProductionMarks::requiredVersion(s)}};
    if (s.showSceneNumbers)
        root[u"showSceneNumbers"_s] = true;
    return root;
}

} // namespace

// A project that was written before styles, dual dialogue and scene numbers existed is written
// back exactly as it was.
TEST(Screenplay, AVersionOneFileIsWrittenBackByteForByte) {
    // Opened without QIODevice::Text, so line ends are not converted and the bytes can be compared
    // as they are. The version is searched for together with its line feed: as the last member in
    // sorted order it has no comma behind it.
    QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/examples/the-lighthouse-keeper.orlithscript"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.contains("\"version\": 1\n"));
    const Result<Screenplay> read = Screenplay::decoded(bytes);
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(ProductionMarks::requiredVersion(read.value()), 1);
    EXPECT_EQ(read.value().encoded(), bytes);
}

TEST(Screenplay, ProductionMembersMakeVersionTwoAndRoundTrip) {
    const Screenplay s = productionScreenplay();
    const QByteArray bytes = s.encoded();
    // Byte for byte what Qt's writer gives for the same value: sorted keys, four spaces.
    EXPECT_EQ(bytes, QJsonDocument(asJson(s)).toJson(QJsonDocument::Indented));
    EXPECT_TRUE(bytes.contains("\"version\": 2\n"));
    Result<Screenplay> back = Screenplay::decoded(bytes);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    // s.version is still the default 1 although the file says 2, and the version is part of
    // equality. So this holds only if the reader does not carry the file's number over into the
    // screenplay.
    EXPECT_EQ(back.value(), s);

    // Each member alone is enough for version 2; without any, version 1 and no new member.
    struct Case {
        const char* name;
        void (*change)(Screenplay&);
    };
    // The lambdas capture nothing, so they convert to plain function pointers. The scene number
    // lands on a character cue, which decoded() would refuse; these screenplays are only written,
    // and encoded() does not apply the rules for paragraphs.
    const Case cases[] = {
        {"a style run",
         [](Screenplay& p) {
             p.lines[0].styles = {{0, 1, TextStyle::italic}};
         }},
        {"a dual mark", [](Screenplay& p) { p.lines[0].dualDialogue = true; }},
        {"a scene number", [](Screenplay& p) { p.lines[0].sceneNumber = u"1"_s; }},
        {"printed scene numbers", [](Screenplay& p) { p.showSceneNumbers = true; }},
    };
    Screenplay plain;
    plain.lines = {{Element::character, u"BOB"_s}};
    const QByteArray plainBytes = plain.encoded();
    EXPECT_TRUE(plainBytes.contains("\"version\": 1\n"));
    for (const char* member : {"styles", "dualDialogue", "sceneNumber", "showSceneNumbers"})
        EXPECT_FALSE(plainBytes.contains(member)) << member;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay p = plain;
        c.change(p);
        EXPECT_EQ(ProductionMarks::requiredVersion(p), 2);
        EXPECT_TRUE(p.encoded().contains("\"version\": 2\n"));
    }
    // A version-2 file that uses none of them is written as version 1 again.
    QByteArray v2 = plainBytes;
    // Only the number in the file changes. The version is worked out anew from the contents on
    // writing, so reading and saving brings it back to 1.
    v2.replace("\"version\": 1", "\"version\": 2");
    const Result<Screenplay> fromV2 = Screenplay::decoded(v2);
    ASSERT_TRUE(fromV2.ok());
    EXPECT_EQ(fromV2.value().encoded(), plainBytes);
}

// The title page beyond a plain title, author and contact: version 3, only where it is used.
TEST(Screenplay, TitlePageMembersMakeVersionThreeAndRoundTrip) {
    Screenplay s = productionScreenplay();
    TitlePage& page = s.titlePage;
    page.title = u"Night"_s;
    page.credit = u"Screenplay by"_s;
    page.source = u"Based on the novel by\n\u00C9mile \"Z\""_s;
    page.draftDate = u"May 1"_s;
    page.copyright = u"\u00A9 2026"_s;
    page.notes = u"line one\nline two"_s;
    page.stylesOf(TitleField::title) = {{0, 2, TextStyle::bold | TextStyle::underline}};
    // Runs in a field of several lines count the line break as a unit. "line one" takes 0 to 7 and
    // the break is 8, so {9, 4} is the word that opens the second line. Paragraphs may not hold a
    // break, but these fields may.
    page.stylesOf(TitleField::notes) = {{5, 3, TextStyle::italic}, {9, 4, TextStyle::bold}};
    // The second entry has neither text nor runs. It must still be written, with an empty text and
    // no styles member, and come back as an entry.
    page.others = {{u"Revision"_s, u"Blue"_s, {{0, 4, TextStyle::italic}}},
                   {u"Format"_s, QString()}};
    const QByteArray bytes = s.encoded();
    // Byte for byte what Qt's writer gives for the same value.
    EXPECT_EQ(bytes, QJsonDocument(asJson(s)).toJson(QJsonDocument::Indented));
    EXPECT_TRUE(bytes.contains("\"version\": 3\n"));
    EXPECT_EQ(s.encodedSize(), bytes.size());
    const Result<Screenplay> back = Screenplay::decoded(bytes);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), s);

    // Each alone is enough for version 3; the plain page stays as version 1 wrote it.
    struct Case {
        const char* name;
        void (*change)(TitlePage&);
    };
    const Case cases[] = {
        {"a credit", [](TitlePage& p) { p.credit = u"by"_s; }},
        {"a source", [](TitlePage& p) { p.source = u"s"_s; }},
        {"a draft date", [](TitlePage& p) { p.draftDate = u"d"_s; }},
        {"a copyright", [](TitlePage& p) { p.copyright = u"c"_s; }},
        {"notes", [](TitlePage& p) { p.notes = u"n"_s; }},
        {"emphasis on the title",
         [](TitlePage& p) {
             p.stylesOf(TitleField::title) = {{0, 1, TextStyle::italic}};
         }},
        {"an entry of its own",
         [](TitlePage& p) {
             p.others = {{u"Revision"_s, u"Pink"_s}};
         }},
    };
    Screenplay plain;
    plain.titlePage = {u"T"_s, u"A"_s, u"C"_s, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay p = plain;
        c.change(p.titlePage);
        const QByteArray b = p.encoded();
        EXPECT_EQ(ProductionMarks::requiredVersion(p), 3);
        EXPECT_EQ(b, QJsonDocument(asJson(p)).toJson(QJsonDocument::Indented));
        EXPECT_EQ(p.encodedSize(), b.size());
        // With true, a version 2 member of the root stands beside a version 3 member of the title
        // page, and the counted size has to take in both.
        for (const bool numbers : {false, true}) {
            Screenplay q = p;
            q.showSceneNumbers = numbers;
            EXPECT_EQ(q.encodedSize(), q.encoded().size());
        }
        const Result<Screenplay> r = Screenplay::decoded(b);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        EXPECT_EQ(r.value(), p);
        // Without it again, the file is version 1 and holds no new member.
        Screenplay undone = r.value();
        // The rest of this screenplay comes from the decoded file, so equal bytes also show that
        // reading a version 3 file leaves no trace of the later version behind.
        undone.titlePage = plain.titlePage;
        EXPECT_EQ(undone.encoded(), plain.encoded());
    }
    const QByteArray plainBytes = plain.encoded();
    EXPECT_TRUE(plainBytes.contains("\"version\": 1\n"));
    // The plain title page holds only single capital letters, so none of these names can turn up
    // by way of its contents.
    for (const char* member : {"credit", "source", "draftDate", "copyright", "notes", "others"})
        EXPECT_FALSE(plainBytes.contains(member)) << member;
}

TEST(Screenplay, TitlePageMembersThatBreakTheRules) {
    // The members are placed behind the title and its comma, so they bring none of their own. The
    // title is "Night", five units long, and the first row counts on that: its run {3, 3} would
    // end at 6.
    const auto page = [](const QByteArray& members) {
        return project(R"([{"element":"scene","text":""}])", "3",
                       R"({"author":"","contact":"","enabled":true,"title":"Night",)" + members +
                           "}");
    };
    const QString invalidPage = u"The project contains an invalid title page: "_s;
    struct Case {
        const char* name;
        QByteArray data;
        int code;
        QString message;
    };
    // A member of the wrong type, a missing one or a name that is no field is a structural fault,
    // reported with its path. A run with an impossible value, even a fractional start, and an
    // entry whose name is only a blank break the rules instead. All three faulty runs here share
    // one message, whereas those of a paragraph are told apart.
    const Case cases[] = {
        {"a run past the title", page(R"("styles":{"title":[{"start":3,"length":3,"style":1}]})"),
         FileError::fileReadCorruptFile,
         invalidPage + u"the emphasis of the title on the title page reaches outside its text "
                       "or has no style."_s},
        {"a run of no style", page(R"("styles":{"title":[{"start":0,"length":1,"style":0}]})"),
         FileError::fileReadCorruptFile,
         invalidPage + u"the emphasis of the title on the title page reaches outside its text "
                       "or has no style."_s},
        {"a fractional run", page(R"("styles":{"title":[{"start":0.5,"length":1,"style":1}]})"),
         FileError::fileReadCorruptFile,
         invalidPage + u"the emphasis of the title on the title page reaches outside its text "
                       "or has no style."_s},
        {"styles of no field", page(R"("styles":{"colour":[]})"), FileError::readerError,
         u"The project file is not in the right format: titlePage.styles names \"colour\", "
         "which is no field of the title page."_s},
        {"a credit that is no string", page(R"("credit":1)"), FileError::readerError,
         u"The project file is not in the right format: titlePage.credit should be a string but "
         "is a number."_s},
        {"an entry without text", page(R"("others":[{"key":"Revision"}])"), FileError::readerError,
         u"The project file is not in the right format: titlePage.others[0] has no member "
         "\"text\"."_s},
        {"an entry without a name", page(R"("others":[{"key":" ","text":"x"}])"),
         FileError::fileReadCorruptFile,
         invalidPage +
             u"a field of the title page has an empty name or one that holds a line break."_s},
        {"others that are no list", page(R"("others":{})"), FileError::readerError,
         u"The project file is not in the right format: titlePage.others should be an array but "
         "is an object."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Screenplay> r = Screenplay::decoded(c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().message, c.message);
    }
    // Read from an older version too, as the paragraphs' later members are.
    const Result<Screenplay> old = Screenplay::decoded(
        project(R"([{"element":"scene","text":""}])", "1",
                R"({"author":"","contact":"","credit":"by","enabled":true,"title":""})"));
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(old.value().titlePage.credit, u"by"_s);
}

// The outline, notes and omitted text need version 3, each on its own; the file is what Qt's
// writer gives, its size is known before it is written, and it reads back the same.
TEST(Screenplay, OutlineMakesVersionThreeAndRoundTrips) {
    Screenplay s;
    s.lines = {
        {Element::section, u"ACT ONE"_s},
        {Element::synopsis, u"Anna comes home."_s},
        {Element::scene, u"INT. HALL - NIGHT"_s},
        {Element::note, u"Shorter?"_s},
        {Element::action, u"THE END"_s},
        {Element::pageBreak, QString()},
        {Element::character, u"ANNA"_s},
        {Element::lyric, u"Home again, home again"_s},
        {Element::action,
         u"Rain falls. check"_s,
         {{0, 4, TextStyle::bold}, {12, 5, TextStyle::note}}},
        {Element::action, u"Gone."_s, {{0, 5, TextStyle::omitted | TextStyle::italic}}},
    };
    s.lines[0].level = 2;
    s.lines[0].colour = 3;
    // The section has a colour from the middle of the range and the scene has the count itself.
    // Both have to be read back, so colours run from 1 up to and including cardColourCount.
    s.lines[2].colour = cardColourCount;
    s.lines[4].centred = true;
    const QByteArray bytes = s.encoded();
    EXPECT_EQ(bytes, QJsonDocument(asJson(s)).toJson(QJsonDocument::Indented));
    EXPECT_EQ(s.encodedSize(), bytes.size());
    EXPECT_TRUE(bytes.contains("\"version\": 3\n"));
    const Result<Screenplay> back = Screenplay::decoded(bytes);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), s);
    // Looked at one by one, so that a lost mark is named and the test does not depend on
    // operator== comparing these fields.
    EXPECT_EQ(back.value().lines[0].level, 2);
    EXPECT_TRUE(back.value().lines[4].centred);
    EXPECT_EQ(back.value().lines[0].colour, 3);
    EXPECT_EQ(back.value().lines[2].colour, cardColourCount);

    struct Case {
        const char* name;
        void (*change)(ScriptLine&);
    };
    // The paragraph to be changed is a character cue, and these files are read back, unlike those
    // for version 2 above. So a level, a centring or a card colour comes together with an element
    // that may carry it, or decoded() would refuse the file. The omitted run {0, 3} covers all of
    // "BOB", and a paragraph omitted whole is still written and read.
    const Case cases[] = {
        {"a section", [](ScriptLine& l) { l.element = Element::section; }},
        {"a section's level",
         [](ScriptLine& l) {
             l.element = Element::section;
             l.level = 6;
         }},
        {"a synopsis", [](ScriptLine& l) { l.element = Element::synopsis; }},
        {"a note paragraph", [](ScriptLine& l) { l.element = Element::note; }},
        {"a lyric", [](ScriptLine& l) { l.element = Element::lyric; }},
        {"a page break", [](ScriptLine& l) { l.element = Element::pageBreak; }},
        {"a centred line",
         [](ScriptLine& l) {
             l.element = Element::action;
             l.centred = true;
         }},
        {"a coloured card of a scene",
         [](ScriptLine& l) {
             l.element = Element::scene;
             l.colour = 1;
         }},
        {"a coloured card of a section",
         [](ScriptLine& l) {
             l.element = Element::section;
             l.colour = 6;
         }},
        {"a note inside",
         [](ScriptLine& l) {
             l.styles = {{1, 2, TextStyle::note}};
         }},
        {"omitted text",
         [](ScriptLine& l) {
             l.styles = {{0, 3, TextStyle::omitted}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay p;
        p.lines = {{Element::character, u"BOB"_s}};
        c.change(p.lines[0]);
        EXPECT_EQ(ProductionMarks::requiredVersion(p), 3);
        const QByteArray written = p.encoded();
        EXPECT_TRUE(written.contains("\"version\": 3\n"));
        EXPECT_EQ(p.encodedSize(), written.size());
        const Result<Screenplay> read = Screenplay::decoded(written);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        EXPECT_EQ(read.value(), p);
        EXPECT_EQ(read.value().encoded(), written);
    }

    // Marks that break the rules are invalid paragraphs, said as such.
    const std::pair<QByteArray, QString> bad[] = {
        {project(R"([{"element":"action","text":"x","level":2}])", "3"),
         u"paragraph 1 has a level, which only a section can have"_s},
        {project(R"([{"element":"section","text":"x","level":7}])", "3"),
         u"paragraph 1 has a level that is not a whole number from 1 to 6"_s},
        {project(R"([{"element":"section","text":"x","level":1.5}])", "3"),
         u"paragraph 1 has a level that is not a whole number from 1 to 6"_s},
        {project(R"([{"element":"scene","text":"x","centred":true}])", "3"),
         u"paragraph 1 is marked as centred, which only action can be"_s},
        {project(R"([{"element":"action","text":"x","colour":2}])", "3"),
         u"paragraph 1 has a card colour, which only a scene heading or a section can have"_s},
        {project(R"([{"element":"scene","text":"x","colour":7}])", "3"),
         u"paragraph 1 has a card colour that is not a whole number from 1 to 6"_s},
        {project(R"([{"element":"scene","text":"x","colour":0}])", "3"),
         u"paragraph 1 has a card colour that is not a whole number from 1 to 6"_s},
    };
    for (const auto& [data, why] : bad) {
        SCOPED_TRACE(why.toStdString());
        const Result<Screenplay> r = Screenplay::decoded(data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
        EXPECT_EQ(r.error().message, invalidBecause(why));
    }
}

// Members a version-1 reader would ignore are read from a version-1 file too, and touching
// runs of the same styles are merged.
TEST(Screenplay, ProductionMembersReadFromEitherVersion) {
    for (const QByteArray version : {"1", "2"}) {
        SCOPED_TRACE(version.toStdString());
        const Result<Screenplay> r = Screenplay::decoded(
            project(R"([{"element":"scene","text":"INT. A","sceneNumber":"7"},)"
                    R"({"element":"character","text":"BOB","dualDialogue":false},)"
                    R"({"element":"dialogue","text":"Hello there","styles":[)"
                    R"({"start":0,"length":2,"style":1},{"start":2,"length":3,"style":1.0},)"
                    R"({"start":6,"length":5,"style":6}]}])",
                    version)
                .insert(1, R"("showSceneNumbers":true,)"));
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        const Screenplay& s = r.value();
        EXPECT_TRUE(s.showSceneNumbers);
        EXPECT_EQ(s.lines[0].sceneNumber, u"7"_s);
        EXPECT_FALSE(s.lines[1].dualDialogue);
        // The first two runs touch at 2 and are both bold, as a style of 1.0 counts as the whole
        // number 1, so they become {0, 5}. The third does not touch them, because unit 5 lies
        // between. Its style 6 is italic (2) and underline (4).
        EXPECT_EQ(s.lines[2].styles,
                  (QList<StyleRun>{{0, 5, TextStyle::bold}, {6, 5, TextStyle::italic | 4}}));
        // Whichever number the file had, the members in use decide the one that is written.
        EXPECT_TRUE(s.encoded().contains("\"version\": 2\n"));
    }
}

// Files whose runs end between the two halves of a surrogate pair were always taken, so they
// are still: each such run takes the whole character.
TEST(Screenplay, RunsThatSplitACharacterTakeAllOfIt) {
    struct Case {
        QByteArray runs;
        QList<StyleRun> read;
    };
    // "a😀b😀c": the pairs are units 1–2 and 4–5.
    const QList<Case> cases = {
        {R"({"start":0,"length":2,"style":1})", {{0, 3, TextStyle::bold}}},
        {R"({"start":2,"length":2,"style":2})", {{1, 3, TextStyle::italic}}},
        {R"({"start":0,"length":2,"style":1},{"start":2,"length":3,"style":2})",
         {{0, 1, TextStyle::bold},
          {1, 2, TextStyle::bold | TextStyle::italic},
          {3, 3, TextStyle::italic}}},
        {R"({"start":0,"length":1,"style":1},{"start":3,"length":1,"style":4})",
         {{0, 1, TextStyle::bold}, {3, 1, TextStyle::underline}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs.toStdString());
        const Result<Screenplay> r = Screenplay::decoded(
            project(R"([{"element":"action","text":"a\ud83d\ude00b\ud83d\ude00c","styles":[)" +
                        c.runs + "]}]",
                    "2"));
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        EXPECT_EQ(r.value().lines[0].styles, c.read);
        // The widened runs are what gets saved, and reading them again must change nothing.
        EXPECT_EQ(Screenplay::decoded(r.value().encoded()).value(), r.value());
    }
}

TEST(Screenplay, ProductionMembersThatBreakTheRulesAreInvalidParagraphs) {
    // The runs are pasted in as JSON source, so they can overlap, stand out of order or hold
    // numbers that fit no integer.
    const auto run = [](const char* text, const char* runs, const char* element = "action") {
        return project(QByteArray(R"([{"element":")") + element + R"(","text":")" + text +
                       R"(","styles":[)" + runs + "]}]");
    };
    struct Case {
        const char* name;
        QByteArray data;
        const char* why;
    };
    // Numbers are first checked for being whole and in range, then against the text. Style 257 has
    // to fail the first check, because cut down to a byte it would become 1, which is bold. The
    // greatest 64-bit length fails there too; added to a start of 2 it would overflow. Lengths are
    // in UTF-16 units: the emoji has four bytes of UTF-8 but two units, so a run of 3 reaches past
    // it. Runs must also be sorted, so {0, 3} followed by {2, 2} is refused at run 2.
    const Case cases[] = {
        {"run past the end", run("abc", R"({"start":1,"length":3,"style":1})"),
         "style run 1 of paragraph 1 is empty or reaches outside its text"},
        {"run after the end", run("abc", R"({"start":3,"length":1,"style":1})"),
         "style run 1 of paragraph 1 is empty or reaches outside its text"},
        {"negative start", run("abc", R"({"start":-1,"length":2,"style":1})"),
         "style run 1 of paragraph 1 is empty or reaches outside its text"},
        {"negative length", run("abc", R"({"start":2,"length":-1,"style":1})"),
         "style run 1 of paragraph 1 is empty or reaches outside its text"},
        {"zero length", run("abc", R"({"start":1,"length":0,"style":1})"),
         "style run 1 of paragraph 1 is empty or reaches outside its text"},
        {"no style", run("abc", R"({"start":0,"length":1,"style":0})"),
         "style run 1 of paragraph 1 has no style or one that does not exist"},
        {"unknown style bit", run("abc", R"({"start":0,"length":1,"style":32})"),
         "style run 1 of paragraph 1 has no style or one that does not exist"},
        {"style out of byte range", run("abc", R"({"start":0,"length":1,"style":257})"),
         "style run 1 of paragraph 1 has a start, length or style that is not a whole number in "
         "range"},
        {"fractional start", run("abc", R"({"start":0.5,"length":1,"style":1})"),
         "style run 1 of paragraph 1 has a start, length or style that is not a whole number in "
         "range"},
        {"huge length", run("abc", R"({"start":0,"length":1e30,"style":1})"),
         "style run 1 of paragraph 1 has a start, length or style that is not a whole number in "
         "range"},
        {"length that overflows",
         run("abc", R"({"start":2,"length":9223372036854775807,"style":1})"),
         "style run 1 of paragraph 1 has a start, length or style that is not a whole number in "
         "range"},
        {"overlapping runs",
         run("abcdef", R"({"start":0,"length":3,"style":1},{"start":2,"length":2,"style":2})"),
         "style run 2 of paragraph 1 starts before the run before it ends"},
        {"unsorted runs",
         run("abcdef", R"({"start":3,"length":1,"style":1},{"start":0,"length":2,"style":2})"),
         "style run 2 of paragraph 1 starts before the run before it ends"},
        {"run on surrogate-counted text past the end",
         run("\xF0\x9F\x8E\xAC", R"({"start":0,"length":3,"style":1})"),
         "style run 1 of paragraph 1 is empty or reaches outside its text"},
        {"dual mark on dialogue",
         project(R"([{"element":"dialogue","text":"x","dualDialogue":true}])"),
         "paragraph 1 is marked as dual dialogue, which only a character cue can be"},
        {"dual mark on a heading",
         project(R"([{"element":"scene","text":"x","dualDialogue":true}])"),
         "paragraph 1 is marked as dual dialogue, which only a character cue can be"},
        {"scene number on action",
         project(R"([{"element":"action","text":"x","sceneNumber":"1"}])"),
         "paragraph 1 has a scene number, which only a scene heading can have"},
        {"scene number too long",
         project(R"([{"element":"scene","text":"x","sceneNumber":"12345678901234567"}])"),
         "the scene number of paragraph 1 is longer than 16 characters"},
        {"scene number with a line break",
         project(R"([{"element":"scene","text":"x","sceneNumber":"1\n2"}])"),
         "the scene number of paragraph 1 holds a line break"},
        {"scene number with a paragraph separator",
         project(R"([{"element":"scene","text":"x","sceneNumber":"1\u20292"}])"),
         "the scene number of paragraph 1 holds a line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Screenplay> r = Screenplay::decoded(c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
        EXPECT_EQ(r.error().message, invalidBecause(QString::fromUtf8(c.why)));
    }
    // The limits themselves read.
    EXPECT_TRUE(Screenplay::decoded(run("abc", R"({"start":0,"length":3,"style":7})")).ok());
    EXPECT_TRUE(Screenplay::decoded(
                    project(R"([{"element":"scene","text":"x","sceneNumber":"1234567890123456"}])"))
                    .ok());
    // An empty scene number reads as well, although the writer itself leaves such a member out.
    EXPECT_TRUE(
        Screenplay::decoded(project(R"([{"element":"scene","text":"x","sceneNumber":""}])")).ok());
}

// Wrong types in the new members are structural faults, named like any other.
TEST(Screenplay, ProductionMembersOfTheWrongTypeAreReaderErrors) {
    struct Case {
        const char* name;
        QByteArray data;
        QString mentions;
    };
    // Paths count from 0, so lines[0] here is the paragraph that messages about broken rules call
    // paragraph 1. The last row has no paragraphs at all, and the wrong type is still what gets
    // reported.
    const Case cases[] = {
        {"dual mark as number", project(R"([{"element":"character","text":"x","dualDialogue":1}])"),
         u"lines[0].dualDialogue"_s},
        {"scene number as number", project(R"([{"element":"scene","text":"x","sceneNumber":12}])"),
         u"lines[0].sceneNumber"_s},
        {"styles as object", project(R"([{"element":"action","text":"x","styles":{}}])"),
         u"lines[0].styles"_s},
        {"run as number", project(R"([{"element":"action","text":"x","styles":[1]}])"),
         u"lines[0].styles[0]"_s},
        {"run without style",
         project(R"([{"element":"action","text":"x","styles":[{"start":0,"length":1}]}])"),
         u"\"style\""_s},
        {"start as string",
         project(
             R"([{"element":"action","text":"x","styles":[{"start":"0","length":1,"style":1}]}])"),
         u"lines[0].styles[0].start"_s},
        {"printed numbers as string", project("[]").insert(1, R"("showSceneNumbers":"yes",)"),
         u"showSceneNumbers"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Screenplay> r = Screenplay::decoded(c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, FileError::readerError);
        EXPECT_TRUE(r.error().message.contains(c.mentions)) << r.error().message.toStdString();
    }
}
