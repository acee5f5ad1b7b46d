/*
 * Checks how a file on disk becomes a Screenplay: the extension picks the format, the bytes are
 * decoded to text, and files that are missing, of the wrong kind or too large are refused with an
 * exact code and message. The tests that need files share a fixture whose write() puts bytes into
 * a temporary directory and returns the path, which then goes to Formats::read. That call returns
 * a value or an error, so ok() is asserted before either is used. The last test goes further and
 * encodes what it imported as a project, then reads that back.
 */
#include "base/safe_file.h"
#include "formats/file_formats.h"

#include "interchange_test_support.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(FormatRead, FormatComesFromTheExtension) {
    EXPECT_EQ(Formats::forPath(u"/a/b.orlithscript"_s), &Formats::project());
    // These checks compare pointers, so a lookup must hand back the one shared object of a format,
    // not an equal copy.
    EXPECT_EQ(Formats::forPath(u"b.fountain"_s), Formats::forExtension(u"fountain"));
    EXPECT_EQ(Formats::forPath(u"B.SPMD"_s), Formats::forExtension(u"fountain"));
    // Case is ignored and only the part after the last dot counts: "x.y.Fdx" is looked up as fdx.
    EXPECT_EQ(Formats::forPath(u"x.y.Fdx"_s), Formats::forExtension(u"fdx"));
    EXPECT_EQ(Formats::forPath(u"notes.txt"_s), nullptr);
    // A bare name that equals an extension has no dot, and so no format.
    EXPECT_EQ(Formats::forPath(u"fountain"_s), nullptr);
    // The match is exact, so adding or reordering readable extensions changes this string.
    EXPECT_EQ(Formats::openFilter(), u"Screenplays (*.orlithscript *.fountain *.spmd *.fdx)"_s);
}

// GoogleTest builds a new fixture for each test, so files of one test are not seen by another, and
// the directory goes when the fixture does.
class FormatFileRead : public testing::Test {
protected:
    QTemporaryDir dir;

    // Opening with WriteOnly truncates, so loops may reuse one name. The file is closed, and its
    // data flushed, when f is destroyed on return, before the caller reads the path.
    QString write(const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
};

TEST_F(FormatFileRead, ReadsEachFormatAndEncodesBack) {
    const Screenplay s = everyElementScreenplay(2);
    for (const FileFormat* f : Formats::readable()) {
        const QString name = u"x."_s + f->extension();
        const QString path = write(name, f->encode(s).value());
        // The list starts with an entry so that the check for an empty one proves read() resets
        // it, not just that it added nothing.
        QStringList dropped{u"stale"_s};
        const Result<Screenplay> r = Formats::read(path, &dropped);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        EXPECT_EQ(r.value(), s) << name.toStdString();
        EXPECT_TRUE(dropped.isEmpty());
    }
}

TEST_F(FormatFileRead, TextEncodings) {
    const QString text = u"INT. CAFÉ – NIGHT\n\nSHE\nÇa va ?"_s;
    const QList<ScriptLine> expected = {L(Element::scene, u"INT. CAFÉ – NIGHT"_s),
                                        L(Element::character, u"SHE"_s),
                                        L(Element::dialogue, u"Ça va ?"_s)};
    QByteArray utf16("\xFF\xFE");
    // size() counts 16-bit units, hence twice as many bytes. They are copied in the machine's own
    // order, which the mark FF FE matches on a little-endian one.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray utf8bom("\xEF\xBB\xBF");
    utf8bom.append(text.toUtf8());
    // Windows-1252: "É" is 0xC9, "–" is 0x96, "Ç" is 0xC7.
    const QByteArray legacy("INT. CAF\xC9 \x96 NIGHT\n\nSHE\n\xC7"
                            "a va ?");
    // The same text four ways, so one expected list serves them all. The last has no mark, and
    // none of its three high bytes forms a valid UTF-8 sequence. Its literal is split after \xC7
    // because the "a" that follows would be taken as another hex digit.
    for (const QByteArray& data : {text.toUtf8(), utf8bom, utf16, legacy}) {
        const Result<Screenplay> r = Formats::read(write(u"t.fountain"_s, data));
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        EXPECT_EQ(r.value().lines, expected);
    }
}

// A UTF-8 file with a few stray bytes stays UTF-8: the bytes become U+FFFD and the summary
// says so. Text where invalid bytes outnumber valid sequences is read as Windows-1252.
TEST_F(FormatFileRead, MostlyUtf8KeepsItsCharactersAndNamesTheBadBytes) {
    struct Case {
        const char* name;
        QByteArray data;
        QString action; // the paragraph after the scene heading
        QStringList dropped;
    };
    // The heading alone brings two valid multi-byte sequences, "É" and "–", to the count. One
    // stray byte therefore loses 1 to 2; with "Ç" added, three strays tie 3 to 3 and the text
    // still stays UTF-8. The last case has only C9 92 as a valid pair against the strays C9, 96
    // and F1, so 3 to 1 makes it Windows-1252.
    const QByteArray heading = u"INT. CAFÉ – NIGHT\n\n"_s.toUtf8();
    const Case cases[] = {
        {"one stray Latin-1 byte",
         heading + "A caf\xE9 au lait.",
         u"A caf\uFFFD au lait."_s,
         {u"1 byte that was not valid UTF-8 (shown as �)"_s}},
        {"three, as many as the valid, one a sequence cut off at the end",
         heading + u"Ça va "_s.toUtf8() + "\x96 ol\xE9 \xC3",
         u"Ça va \uFFFD ol\uFFFD \uFFFD"_s,
         {u"3 bytes that were not valid UTF-8 (shown as �)"_s}},
        {"a real U+FFFD is not counted",
         heading + u"\uFFFD"_s.toUtf8() + "\xE9",
         u"\uFFFD\uFFFD"_s,
         {u"1 byte that was not valid UTF-8 (shown as �)"_s}},
        {"Windows-1252 with one pair that happens to be UTF-8",
         "INT. CAF\xC9 \x96 NIGHT\n\nJOS\xC9\x92S ni\xF1o.",
         u"JOS\u00C9\u2019S ni\u00F1o."_s,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList dropped;
        const Result<Screenplay> r = Formats::read(write(u"t.fountain"_s, c.data), &dropped);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        // Asserted, because the next lines index both paragraphs.
        ASSERT_EQ(r.value().lines.size(), 2);
        EXPECT_EQ(r.value().lines[0], L(Element::scene, u"INT. CAFÉ – NIGHT"_s));
        EXPECT_EQ(r.value().lines[1], L(Element::action, c.action));
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST_F(FormatFileRead, BadFilesSayWhy) {
    struct Case {
        QString path;
        int code;
        QString message;
    };
    // One byte past the limit, the smallest size that must be refused.
    const QString big = write(u"big.fountain"_s, QByteArray(SafeFile::maxInputSize + 1, 'a'));
    // The PNG bytes hold zeros, so their length of 11 is passed; without it the array would end at
    // the first zero, after 8 bytes.
    const Case cases[] = {
        {dir.filePath(u"missing.fountain"_s), FileError::fileReadUnknown,
         u"Couldn’t read “missing.fountain”: No such file or directory."_s},
        {write(u"script.txt"_s, "INT. A"), FileError::fileReadCorruptFile,
         u"“script.txt” is not a screenplay file. Files ending in .orlithscript, .fountain, "
         ".spmd or .fdx can be read."_s},
        {write(u"image.fountain"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)),
         FileError::fileReadCorruptFile, u"“image.fountain” is not a text file."_s},
        {big, FileError::fileReadCorruptFile,
         u"“big.fountain” is larger than 32 MB, too large for a screenplay."_s},
        {write(u"bad.fdx"_s, "{}"), FileError::fileReadCorruptFile,
         u"The file is not a Final Draft document."_s},
    };
    for (const Case& c : cases) {
        const Result<Screenplay> r = Formats::read(c.path);
        ASSERT_FALSE(r.ok()) << c.path.toStdString();
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().message, c.message);
    }
    // An unfinished JSON object gives a different code from the cases above, and its message is
    // not pinned here.
    const Result<Screenplay> project = Formats::read(write(u"p.orlithscript"_s, "{"));
    ASSERT_FALSE(project.ok());
    EXPECT_EQ(project.error().code, FileError::readerError);
}

// An import takes only what can be saved as a project and opened again: a small file of many
// short lines can make a project far larger than itself.
TEST_F(FormatFileRead, WhatAnImportTakesSavesAndOpensAgain) {
    const auto fountain = [](qsizetype lines) { return QByteArray("a\n").repeated(lines); };
    const auto fdx = [](qsizetype paragraphs, const QByteArray& text = "a") -> QByteArray {
        const QByteArray paragraph =
            "<Paragraph Type=\"Action\"><Text>" + text + "</Text></Paragraph>\n";
        return "<?xml version=\"1.0\"?>\n<FinalDraft DocumentType=\"Script\"><Content>" +
               paragraph.repeated(paragraphs) + "</Content></FinalDraft>\n";
    };
    // The size a project of so many one-letter action paragraphs takes.
    const auto projectSize = [](qsizetype paragraphs) {
        Screenplay s;
        // The same one-letter paragraphs that the two generators above produce, so one expected
        // size fits both the Fountain and the Final Draft import.
        s.lines = QList<ScriptLine>(paragraphs, L(Element::action, u"a"_s));
        return s.encodedSize();
    };
    struct Case {
        const char* name;
        QString file;
        QString message; // empty: imported
    };
    // tooLarge() without a size is expected where reading stops early, and with a size where the
    // whole project could be measured. 430,000 and 440,000 lie on either side of the limit. The
    // 500,000 line breaks sit in a single Paragraph element, so lines must be counted, not
    // elements. In the long word's file "INT. A" is paragraph 1, which is why the message names
    // paragraph 2.
    const Case cases[] = {
        // 1 MB that would be a 40 MB project: stopped once it has more paragraphs than fit.
        {"522,000 Fountain lines", write(u"long.fountain"_s, fountain(522000)),
         Screenplay::tooLarge()},
        {"440,000 Fountain lines", write(u"over.fountain"_s, fountain(440000)),
         Screenplay::tooLarge(projectSize(440000))},
        {"430,000 Fountain lines", write(u"fits.fountain"_s, fountain(430000)), QString()},
        {"440,000 Final Draft paragraphs", write(u"over.fdx"_s, fdx(440000)),
         Screenplay::tooLarge(projectSize(440000))},
        {"430,000 Final Draft paragraphs", write(u"fits.fdx"_s, fdx(430000)), QString()},
        {"a Final Draft paragraph of 500,000 lines",
         write(u"lines.fdx"_s, fdx(1, "a" + QByteArray("\na").repeated(500000))),
         Screenplay::tooLarge()},
        {"a Fountain paragraph longer than any that is typeset",
         write(u"word.fountain"_s,
               "INT. A\n\n" + QByteArray(Screenplay::maxParagraphLength + 1, 'w')),
         u"The screenplay is too large: paragraph 2 holds 1000001 characters, and a paragraph "
         "can hold at most 1000000."_s},
        {"Final Draft paragraphs beyond any project",
         write(u"many.fdx"_s, fdx(Screenplay::maxParagraphs + 1, "")), Screenplay::tooLarge()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Screenplay> r = Formats::read(c.file);
        if (!c.message.isEmpty()) {
            ASSERT_FALSE(r.ok());
            // Too large shares its code with corrupt files, so only the message tells them apart.
            EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
            EXPECT_EQ(r.error().message, c.message);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        // Encoding can fail too, so an import that was accepted but could not be saved is caught
        // here, before the file is written.
        const Result<QByteArray> saved = Formats::project().encode(r.value());
        ASSERT_TRUE(saved.ok()) << saved.error().message.toStdString();
        const Result<Screenplay> again =
            Formats::read(write(u"saved.orlithscript"_s, saved.value()));
        ASSERT_TRUE(again.ok()) << again.error().message.toStdString();
        // Compared with the import, not with the source text: saving and opening must lose nothing
        // that the import kept.
        EXPECT_EQ(again.value(), r.value());
    }
    // The limit names what it is in the message.
    EXPECT_EQ(Screenplay::tooLarge(projectSize(440000)),
              u"The screenplay is too large: saved as a project it would take 32.8 MB, and a "
              "project can hold at most 32 MB."_s);
}

} // namespace
