#include "model/screenplay.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray
project(const QByteArray& lines, const QByteArray& version = "1",
        const QByteArray& page = R"({"author":"","contact":"","enabled":true,"title":""})") {
    return R"({"lines":)" + lines + R"(,"titlePage":)" + page + R"(,"version":)" + version + "}";
}

QByteArray oneLine(const QByteArray& text, const QByteArray& element = "action") {
    return project(R"([{"element":")" + element + R"(","text":")" + text + R"("}])");
}

const QString newer = u"This project needs a newer version of OrlithScripts."_s;
const QString invalid = u"The project contains invalid screenplay paragraphs."_s;

} // namespace

TEST(Screenplay, Defaults) {
    const Screenplay s;
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.titlePage, (TitlePage{u""_s, u""_s, u""_s, true}));
    ASSERT_EQ(s.lines.size(), 1);
    EXPECT_EQ(s.lines[0], (ScriptLine{Element::scene, u""_s}));
    EXPECT_EQ(Screenplay::identifier, u"tools.orlithtools.orlithscripts.project"_s);
    EXPECT_EQ(Screenplay::fileExtension, u"orlithscript"_s);
}

TEST(Screenplay, EqualityIsFieldByFieldUnderCanonicalEquivalence) {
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
    b = a;
    b.version = 2;
    EXPECT_NE(a, b);
}

TEST(Screenplay, EncodedIsSortedPrettyJsonThatRoundTrips) {
    const QByteArray bytes = Screenplay().encoded();
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(u'\n'));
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
    const Case cases[] = {
        {"version 2", project(R"([{"element":"scene","text":""}])", "2"),
         FileError::fileReadUnknown, newer},
        {"version 0", project(R"([{"element":"scene","text":""}])", "0"),
         FileError::fileReadUnknown, newer},
        {"version -1", project(R"([{"element":"scene","text":""}])", "-1"),
         FileError::fileReadUnknown, newer},
        {"version wins over paragraphs", project("[]", "2"), FileError::fileReadUnknown, newer},
        {"no paragraphs", project("[]"), FileError::fileReadCorruptFile, invalid},
        {"line feed", oneLine(R"(a\nb)"), FileError::fileReadCorruptFile, invalid},
        {"carriage return", oneLine(R"(a\rb)"), FileError::fileReadCorruptFile, invalid},
        {"cr lf", oneLine(R"(a\r\nb)"), FileError::fileReadCorruptFile, invalid},
        {"vertical tab", oneLine(R"(a\u000bb)"), FileError::fileReadCorruptFile, invalid},
        {"form feed", oneLine(R"(a\fb)"), FileError::fileReadCorruptFile, invalid},
        {"next line",
         oneLine("a\xC2\x85"
                 "b"),
         FileError::fileReadCorruptFile, invalid},
        {"line separator",
         oneLine("a\xE2\x80\xA8"
                 "b"),
         FileError::fileReadCorruptFile, invalid},
        {"paragraph separator", oneLine(R"(a\u2029b)"), FileError::fileReadCorruptFile, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Screenplay::decoded(c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(Screenplay, AcceptsTabsControlsWholeNumberVersionsAndExtraMembers) {
    auto tab = Screenplay::decoded(oneLine(R"(a\tb\u0001\u0000c)"));
    ASSERT_TRUE(tab.ok()) << tab.error().message.toStdString();
    EXPECT_EQ(tab.value().lines[0].text, (u"a\tb\u0001"_s + QChar(0) + u"c"_s));

    auto spaced = Screenplay::decoded(
        "\n  " + project(R"([ { "text" : "x", "element" : "shot" , "note": 5} ])", "1.0") + "  \n");
    ASSERT_TRUE(spaced.ok()) << spaced.error().message.toStdString();
    EXPECT_EQ(spaced.value().lines[0], (ScriptLine{Element::shot, u"x"_s}));

    QByteArray extra = project(R"([{"element":"scene","text":""}])");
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
    const Case cases[] = {
        {"empty file", "", u"not valid JSON"_s},
        {"truncated", project(R"([{"element":"scene","text":""}])").chopped(3), u"line 1"_s},
        {"bad token on line 3", "{\n\"lines\": [],\n  nope\n}", u"line 3"_s},
        {"top level array", "[1,2]", u"top level"_s},
        {"top level string", "\"x\"", u"not"_s},
        {"capitalised element", oneLine("x", "Scene"), u"\"Scene\""_s},
        {"unknown element", oneLine("x", "note"), u"lines[0].element"_s},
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
        EXPECT_NE(r.error().message, newer);
        EXPECT_NE(r.error().message, invalid);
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

    const QByteArray deepInside = project(R"([{"element":"scene","text":"","x":)" +
                                          QByteArray(5000, '[') + QByteArray(5000, ']') + "}]");
    r = Screenplay::decoded(deepInside);
    EXPECT_FALSE(r.ok());

    // A 50 MB project with one enormous paragraph holding a newline at the very end.
    QByteArray big = oneLine(QByteArray(50 * 1024 * 1024, 'a') + R"(\n)");
    r = Screenplay::decoded(big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, invalid);

    // And a 50 MB project of many paragraphs reads whole.
    QByteArray many = "[";
    const QByteArray item = R"({"element":"action","text":"The rain comes down."},)";
    while (many.size() < 50 * 1024 * 1024)
        many += item;
    many.chop(1);
    many += "]";
    auto ok = Screenplay::decoded(project(many));
    ASSERT_TRUE(ok.ok()) << ok.error().message.toStdString();
    EXPECT_GT(ok.value().lines.size(), 1000000);
}
