#include "formats/file_formats.h"

#include "interchange_test_support.h"

#include <QSet>

namespace {

// Every name a format is known by is its own: an extension or an option shared by two entries
// would make one of them unreachable.
TEST(FormatTable, EveryEntryIsCompleteAndNamedOnce) {
    QSet<QString> extensions, options, mimeTypes;
    for (const FileFormat& format : Formats::all()) {
        SCOPED_TRACE(format.name.toStdString());
        EXPECT_FALSE(format.name.isEmpty());
        EXPECT_FALSE(format.kind.isEmpty());
        ASSERT_FALSE(format.extensions.isEmpty());
        EXPECT_TRUE(format.reader || format.writer);
        EXPECT_FALSE(mimeTypes.contains(format.mimeType));
        mimeTypes << format.mimeType;
        // The dialog offers the extension a new file gets.
        EXPECT_TRUE(format.dialogFilter.endsWith(u"(*."_s + format.extension() + u')'))
            << format.dialogFilter.toStdString();
        for (const QString& extension : format.extensions) {
            EXPECT_EQ(extension, extension.toLower());
            EXPECT_FALSE(extensions.contains(extension)) << extension.toStdString();
            extensions << extension;
        }
        if (format.hasExportOption()) {
            EXPECT_TRUE(format.writer);
            EXPECT_FALSE(options.contains(format.exportOption));
            options << format.exportOption;
            EXPECT_FALSE(format.exportHelp.isEmpty());
            EXPECT_FALSE(format.exportNoun.isEmpty());
            EXPECT_EQ(Formats::forExportOption(format.exportOption), &format);
        }
        if (!format.isExport())
            continue;
        EXPECT_TRUE(format.hasExportOption());
        for (const QString& text : {format.exportHelp, format.exportNoun, format.menuText,
                                    format.dialogTitle, format.failureTitle})
            EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_EQ(&Formats::all().front(), &Formats::project());
    EXPECT_FALSE(Formats::project().isExport());
    // The project is exported on the command line only (the windows save it), after the others.
    EXPECT_EQ(Formats::forExportOption(u"export-project"), &Formats::project());
    EXPECT_EQ(Formats::commandLineExports().size(), Formats::exports().size() + 1);
    EXPECT_EQ(Formats::commandLineExports().constLast(), &Formats::project());
}

TEST(FormatTable, ExportsComeInTheOrderOfTheMenu) {
    QStringList menu;
    for (const FileFormat* format : Formats::exports())
        menu << format->menuText;
    EXPECT_EQ(menu,
              (QStringList{u"Export PDF…"_s, u"Export Fountain…"_s, u"Export Final Draft…"_s}));
}

TEST(FormatTable, FormatForAPathGoesByItsExtensionInAnyCase) {
    for (const FileFormat& format : Formats::all()) {
        for (const QString& extension : format.extensions) {
            SCOPED_TRACE(extension.toStdString());
            QString mixed = extension.toUpper();
            mixed[0] = mixed[0].toLower();
            for (const QString& path : QStringList{
                     u"/a/b."_s + extension, u"B."_s + extension.toUpper(), u"x.y."_s + mixed}) {
                EXPECT_EQ(Formats::forPath(path), &format) << path.toStdString();
                EXPECT_TRUE(format.matches(path));
            }
            // The extension is the part after the last dot, never the name itself.
            EXPECT_EQ(Formats::forPath(extension), nullptr);
            EXPECT_EQ(Formats::forPath(u"a."_s + extension + u".bak"_s), nullptr);
        }
    }
    EXPECT_EQ(Formats::forPath(u"notes.txt"_s), nullptr);
    EXPECT_EQ(Formats::forPath(u"folder.fdx/notes"_s), nullptr);
}

// Each format that is both read and written gives back what it was given; one only written
// still writes.
TEST(FormatTable, ReadingWhatEachEntryWroteGivesTheScreenplayBack) {
    const Screenplay original = everyElementScreenplay(2);
    for (const FileFormat& format : Formats::all()) {
        SCOPED_TRACE(format.name.toStdString());
        const Result<QByteArray> bytes = format.encode(original);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
        ASSERT_FALSE(bytes.value().isEmpty());
        if (!format.reader) {
            EXPECT_FALSE(format.decode(bytes.value(), u"x"_s).ok());
            continue;
        }
        QStringList dropped{u"left from before"_s};
        const Result<Screenplay> back = format.decode(bytes.value(), u"x"_s, &dropped);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value(), original);
        EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u", "_s).toStdString();
    }
}

// The writers read back what they wrote, so a script they would not give back is never
// written: here one that breaks the model's rules with a line break inside a paragraph, which
// the project reader refuses and a Final Draft reader takes for two paragraphs. Fountain and the
// PDF write the break as a space.
TEST(FormatTable, AWriterThatWouldNotGiveTheScriptBackFailsAndSaysWhy) {
    Screenplay s;
    s.lines = {L(Element::action, u"one\ntwo"_s)};
    for (const FileFormat& format : Formats::all()) {
        SCOPED_TRACE(format.name.toStdString());
        QStringList changed{u"left from before"_s};
        const Result<QByteArray> bytes = format.encode(s, &changed);
        if (format.extension() == u"fountain"_s || format.extension() == u"pdf"_s) {
            EXPECT_TRUE(bytes.ok());
            continue;
        }
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().code, FileError::fileWriteUnknown);
        EXPECT_TRUE(bytes.error().message.contains(u"was not written"_s))
            << bytes.error().message.toStdString();
        EXPECT_TRUE(bytes.error().message.contains(u"does not read back"_s));
    }
}

TEST(FormatTable, ListsReadAsASentence) {
    EXPECT_EQ(Formats::listed({}, u" or "_s), QString());
    EXPECT_EQ(Formats::listed({u"a"_s}, u" or "_s), u"a"_s);
    EXPECT_EQ(Formats::listed({u"a"_s, u"b"_s, u"c"_s}, u" or "_s), u"a, b or c"_s);
    EXPECT_EQ(Formats::forExtension(u"fountain")->listedExtensions(), u".fountain or .spmd"_s);
}

} // namespace
