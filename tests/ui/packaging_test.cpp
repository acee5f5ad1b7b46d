/*
 * Holds the packaging data (launcher entry, MIME definitions, manual page, bash completion,
 * software centre listing and changelog) against the format table and the built program. Expected
 * values come from Formats and from running the binary, and small parsers turn each data file into
 * maps or lists that can be compared. The helpers report trouble with non-fatal checks and then
 * return what they have, so a test goes on after a missing file and may fail again further down.
 * Checks that need bash, the MIME tool or a system database are skipped where these are absent.
 * The tests need no order; the changing state they share is folderWith's map of temporary folders.
 */
#include "formats/file_formats.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString appId = u"tools.orlithtools.orlithscripts"_s;
const QString mimeType = u"application/vnd.orlithtools.orlithscripts.project"_s;

// The macro is a string literal joined at compile time, so the tests read the data files of the
// source tree, whatever the working directory and whatever is installed.
QString dataFile(const QString& name) {
    return QStringLiteral(ORLITH_SOURCE_DIR "/data/") + name;
}

// A file that does not open is recorded as a failure and yields an empty string, since a
// value-returning helper cannot use the ASSERT macros.
QString readText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

struct Run {
    // Stays -1 when the process did not start, ran out of time or crashed, so a caller that
    // expects 0 fails as well.
    int exitCode = -1;
    QString out;
};

// No shell is involved: each argument reaches the program as it stands, so paths with spaces need
// no quoting. An empty `directory` leaves the child in the test's own working directory. Standard
// output is kept, standard error is not.
Run run(const QString& program, const QStringList& args, const QString& directory = {}) {
    QProcess process;
    process.setWorkingDirectory(directory);
    process.start(program, args);
    Run result;
    // waitForFinished also returns false when the program could not be started. After the 30
    // seconds a process still running is killed by QProcess's destructor on return.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

// What the built program's --help names: every long option, and the bare "--" and "-" where
// the text gives them a meaning of their own.
QStringList helpOptions() {
    const Run help = run(QStringLiteral(ORLITHSCRIPTS_BINARY), {u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    QStringList options;
    // The lookbehind refuses dashes in the middle of a word or of a longer dash run, and a letter
    // must follow the two dashes. "--export-pdf=X" gives "--export-pdf", while "a--b" and a bare
    // "--" give nothing.
    static const QRegularExpression option(u"(?<![\\w-])--[a-z][a-z0-9-]*"_s);
    for (auto match = option.globalMatch(help.out); match.hasNext();)
        options << match.next().captured();
    // The bare forms count only inside double quotes, since a lone dash in running text is mere
    // punctuation.
    for (const QString& bare : {u"--"_s, u"-"_s})
        if (help.out.contains(u'"' + bare + u'"'))
            options << bare;
    // The help may name an option more than once, but the completion test compares the whole list,
    // where a repeat would count as a difference.
    options.removeDuplicates();
    // Guards the callers that loop over the result: with an empty list their checks would pass
    // without testing anything.
    EXPECT_TRUE(options.contains(u"--help"_s)) << help.out.toStdString();
    return options;
}

QMap<QString, QString> desktopEntry() {
    QFile file(dataFile(appId + ".desktop"_L1));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> keys;
    // Other groups of the file may repeat keys such as Name or Exec, and insert() would let the
    // later value win, so keys are taken only while the main group is open.
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == "[Desktop Entry]"_L1;
        else if (inEntry && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// Each type the program opens, with its file name patterns, as the format table has them: the
// data files that tell the desktop about them must say the same.
QMap<QString, QStringList> openedTypes() {
    // Formats that share a MIME type are merged under one key, their patterns in the order of the
    // table. That order matters to the MIME test, which compares the lists as they are.
    QMap<QString, QStringList> types;
    for (const FileFormat* format : Formats::readable())
        for (const QString& extension : format->extensions)
            types[format->mimeType] << u"*."_s + extension;
    return types;
}

// The extensions of the formats that can be read, and of one format.
QStringList extensionsOf(const QList<const FileFormat*>& formats) {
    QStringList extensions;
    for (const FileFormat* format : formats)
        extensions += format->extensions;
    // Sorted so that a comparison does not depend on table order. Repeats stay, so the other side
    // must hold them equally often.
    extensions.sort();
    return extensions;
}

TEST(PackagingTest, TheFormatTableHasTheProjectType) {
    // The project's type is the one the data files define as this program's own.
    EXPECT_EQ(Formats::project().mimeType, mimeType);
    EXPECT_EQ(openedTypes().value(mimeType), QStringList{u"*.orlithscript"_s});
}

TEST(PackagingTest, DesktopEntryOpensProjectFiles) {
    const auto keys = desktopEntry();
    EXPECT_EQ(keys.value(u"Type"_s), u"Application"_s);
    EXPECT_EQ(keys.value(u"Name"_s), u"OrlithScripts"_s);
    EXPECT_EQ(keys.value(u"Exec"_s), u"orlithscripts %F"_s);
    EXPECT_EQ(keys.value(u"Icon"_s), appId);
    // A list in a desktop entry usually ends with a semicolon, which would otherwise add an empty
    // type to the set.
    const QStringList types = keys.value(u"MimeType"_s).split(u';', Qt::SkipEmptyParts);
    // Kept in a variable because the key iterators below must both come from the same map; two
    // calls of openedTypes() would give iterators of two different temporaries.
    const auto opened = openedTypes();
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()),
              QSet<QString>(opened.keyBegin(), opened.keyEnd()));
}

TEST(PackagingTest, MimeTypesMatchTheExtensions) {
    QFile file(dataFile(appId + ".xml"_L1));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QStringList> globs;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == "mime-type"_L1) {
            type = xml.attributes().value("type"_L1).toString();
            // Creates the entry even if no glob follows, so a type defined without patterns still
            // shows up in the comparison instead of vanishing from it.
            globs[type];
        }
        if (xml.isStartElement() && xml.name() == "glob"_L1)
            globs[type] << xml.attributes().value("pattern"_L1).toString();
    }
    // Malformed XML ends the loop early with a partly filled map; stopping here reports the parse
    // error rather than a misleading difference.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    const auto opened = openedTypes();
    EXPECT_EQ(globs, opened);

    // The desktop's own tool accepts it and maps the extensions to the types.
    const QString tool = QStandardPaths::findExecutable(u"update-mime-database"_s);
    // The skip comes after the comparison with the table, so that part is tested on machines
    // without the tool too.
    if (tool.isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    QTemporaryDir dir;
    // update-mime-database reads the definitions from the "packages" folder below the directory it
    // is given and writes its results, globs2 among them, into that directory itself.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"packages"_s));
    ASSERT_TRUE(QFile::copy(file.fileName(), dir.filePath(u"packages/x.xml"_s)));
    // Hides the run() helper inside this test: the tool's complaints go to standard error, which
    // the helper does not return.
    QProcess run;
    run.start(tool, {dir.path()});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile globs2(dir.filePath(u"globs2"_s));
    ASSERT_TRUE(globs2.open(QIODevice::ReadOnly));
    const QString made = QString::fromUtf8(globs2.readAll());
    // A line of globs2 reads weight:type:pattern, so looking for "type:pattern" as a substring
    // finds the entry whatever its weight.
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
        for (const QString& pattern : it.value())
            EXPECT_TRUE(made.contains(it.key() + u':' + pattern)) << pattern.toStdString();
}

// The other tools' types are defined here only while the desktop's database lacks them; once it
// names them, the package must use its names instead of competing with them.
TEST(PackagingTest, OtherToolsTypesAreNotDefinedTwice) {
    QFile system(u"/usr/share/mime/globs2"_s);
    if (!system.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no shared MIME database on this system";
    const QString known = QString::fromUtf8(system.readAll());
    const auto opened = openedTypes();
    QStringList others;
    for (const FileFormat* format : Formats::readable())
        if (format != &Formats::project())
            for (const QString& extension : format->extensions)
                others << u"*."_s + extension;
    // Without any foreign extension the loop below would check nothing and still pass.
    ASSERT_FALSE(others.isEmpty());
    for (const QString& pattern : std::as_const(others)) {
        // Splits "50:text/x-foo:*.foo" into the type "text/x-foo" and the rest "*.foo". Comment
        // lines start with "#" and do not match.
        static const QRegularExpression line(u"^\\d+:([^:]+):(.*)$"_s,
                                             QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(known); match.hasNext();) {
            // An entry counts as ours when both its type and its pattern are in the format table;
            // value() gives an empty list for an unknown type, so a foreign name for the same
            // pattern is reported.
            const auto m = match.next();
            // This package's own definitions, once installed, are no competitors.
            const bool ours = opened.value(m.captured(1)).contains(pattern);
            // The second group runs to the end of the line and may carry flags after the pattern,
            // as in "*.foo:cs", hence startsWith rather than equality.
            if (m.captured(2).startsWith(pattern) && !ours)
                ADD_FAILURE() << "the desktop already knows " << pattern.toStdString() << " as "
                              << m.captured(1).toStdString();
        }
    }
}

// The manual page is written by hand; this keeps it in step with the program it describes.
TEST(PackagingTest, ManualPageDescribesEveryOptionAndExitCode) {
    const QString page = readText(dataFile(u"orlithscripts.1"_s));
    for (const QString& option : helpOptions()) {
        // The page writes every hyphen as "\-", so "--help" is looked for as "\-\-help". The
        // replacement must come before the escaping, which then makes the added backslashes
        // literal for the regular expression.
        QString escaped = QRegularExpression::escape(QString(option).replace(u'-', u"\\-"_s));
        // A named option anywhere in the text; a bare "-" or "--" only set apart, in bold or
        // in quotes, since the page's dashes are written the same way.
        const QString pattern =
            option.size() > 2
                ? u"(?<![\\w\\\\])"_s + escaped + u"(?!\\w|\\\\-)"_s
                : u"\\\\fB%1\\\\f[RP]|^\\.B[IR]? %1(\\s|$)|\\\\\\(lq%1\\\\\\(rq|\"%1\""_s.arg(
                      escaped);
        // The lookarounds of a named option keep a longer one from standing in for it:
        // "\-\-report\-all" does not describe "--report". Multiline matching lets "^" and "$" in
        // the bare form hold at each line of the page.
        EXPECT_TRUE(page.contains(QRegularExpression(pattern, QRegularExpression::MultilineOption)))
            << "orlithscripts.1 does not describe " << option.toStdString();
    }

    // The exit status the program gives for success, a failed export and a wrong command line.
    QTemporaryDir dir;
    const QString binary = QStringLiteral(ORLITHSCRIPTS_BINARY);
    // Everything after the heading, cut at the next one. If the heading is missing the section is
    // empty and each status below is reported as undescribed.
    const QString exitSection = page.section(u".SH EXIT STATUS"_s, 1).section(u"\n.SH"_s, 0, 0);
    // The second case names an input that does not exist in the fresh folder, and the third leaves
    // out the option's value. The numbers are not repeated here: whatever the binary returns must
    // stand as a bold line of its own in the section.
    for (const QStringList& args :
         {QStringList{u"--version"_s},
          QStringList{u"--export-pdf"_s, dir.filePath(u"out.pdf"_s), dir.filePath(u"none"_s)},
          QStringList{u"--export-pdf"_s}}) {
        const int code = run(binary, args).exitCode;
        EXPECT_TRUE(exitSection.contains(u".B %1\n"_s.arg(code)))
            << "exit status " << code << " of " << args.join(u' ').toStdString();
    }
    // Escaping keeps the dots of the version literal, and the closing quote keeps a version such
    // as 1.2 from being satisfied by 1.2.1.
    EXPECT_TRUE(page.contains(
        QRegularExpression(u"^\\.TH .*OrlithScripts "_s +
                               QRegularExpression::escape(QStringLiteral(ORLITH_VERSION)) + u"\""_s,
                           QRegularExpression::MultilineOption)))
        << "the page's header names another version";
}

// Where the page lists the files a format takes, it lists the extensions of the format table:
// each option's OUT, and the files that open and that PROJECT may be.
TEST(PackagingTest, ManualPageNamesTheExtensionsOfTheFormatTable) {
    const QString page = readText(dataFile(u"orlithscripts.1"_s));
    for (const FileFormat* format : Formats::commandLineExports()) {
        // The option and its OUT must be two adjacent lines written exactly so: export-fdx with
        // the extension fdx needs ".B \-\-export\-fdx" followed by ".I OUT.fdx".
        const QString synopsis = u".B \\-\\-%1\n.I OUT.%2\n"_s.arg(
            QString(format->exportOption).replace(u'-', u"\\-"_s), format->extension());
        EXPECT_TRUE(page.contains(synopsis)) << "no synopsis " << synopsis.toStdString();
    }
    const QStringList readable = extensionsOf(Formats::readable());
    // Takes the extension from lines that begin ".IR .fdx" or ".RI ( .fdx", the second form
    // opening a parenthesis. An extension mentioned in any other markup is not collected.
    static const QRegularExpression listed(u"^\\.(?:RI \\( |IR )\\.([a-z0-9]+)"_s,
                                           QRegularExpression::MultilineOption);
    // Each section is compared by itself and must give the full list, every extension as often as
    // the table has it; one named twice in a section fails like one left out.
    for (const QString& section : {u".SH DESCRIPTION"_s, u".SH OPTIONS"_s}) {
        const QString text = page.section(section, 1).section(u"\n.SH"_s, 0, 0);
        QStringList named;
        for (auto match = listed.globalMatch(text); match.hasNext();)
            named << match.next().captured(1);
        named.sort();
        EXPECT_EQ(named, readable) << section.toStdString();
    }
}

// What bash offers after the given words (the last being the one completed), in `folder`.
std::string completeIn(const QString& folder, const QStringList& words) {
    // Bash takes the first argument after the -c text as $0, here the completion file, and the
    // words as "$@". The program name fills COMP_WORDS[0], so $# is the index of the last word:
    // for "--report" and "" it is 2. The two --no options keep the user's own bash settings out,
    // and `folder` as working directory makes the offered file names relative.
    const Run completion =
        run(u"bash"_s,
            QStringList{u"--norc"_s, u"--noprofile"_s, u"-c"_s,
                        u"source \"$0\" && COMP_WORDS=(orlithscripts \"$@\") && COMP_CWORD=$# && "
                        "_orlithscripts; printf '%s\\n' \"${COMPREPLY[@]}\""_s,
                        dataFile(u"orlithscripts.bash-completion"_s)} +
                words,
            folder);
    EXPECT_EQ(completion.exitCode, 0) << words.join(u' ').toStdString();
    // With nothing to offer printf still writes one blank line, which is dropped here, so no
    // offers come back as an empty string.
    QStringList offered = completion.out.split(u'\n', Qt::SkipEmptyParts);
    // Sorting is by character code, capitals first: "Draft.PDF" comes before "a.pdf". Expected
    // lists have to follow the same order.
    offered.sort();
    return offered.join(u' ').toStdString();
}

// A folder holding a subfolder and the given files, empty ones, made once per list.
QString folderWith(const QStringList& names) {
    // The map keeps each QTemporaryDir alive until the program ends; its destructor deletes the
    // folder, so a local one would leave callers a path to nothing. The shared pointer is there
    // because QTemporaryDir cannot be copied.
    static QMap<QStringList, std::shared_ptr<QTemporaryDir>> made;
    // A reference into the map, so that the folder made below is stored for the next call. The key
    // is the list as given: the same names in another order get another folder.
    std::shared_ptr<QTemporaryDir>& dir = made[names];
    if (!dir) {
        dir = std::make_shared<QTemporaryDir>();
        EXPECT_TRUE(QDir(dir->path()).mkpath(u"drafts"_s));
        for (const QString& name : names) {
            QFile file(dir->filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        }
    }
    return dir->path();
}

// What bash offers after the given words, in a folder with a file of each type.
std::string complete(const QStringList& words) {
    // "Draft.PDF" tests that letter case is ignored, and "notes.txt" belongs to no format, so it
    // should not appear in any answer.
    return completeIn(folderWith({u"a.pdf"_s, u"Draft.PDF"_s, u"b.fountain"_s, u"c.spmd"_s,
                                  u"d.fdx"_s, u"e.orlithscript"_s, u"notes.txt"_s}),
                      words);
}

TEST(PackagingTest, CompletionOffersEveryOptionAndTheFilesEachTakes) {
    if (QStandardPaths::findExecutable(u"bash"_s).isEmpty())
        GTEST_SKIP() << "bash is not installed";
    QStringList options = helpOptions();
    if (options.contains(u"-"_s))
        options.removeAll(u"-"_s); // a value for OUT, not an option
    options.sort();
    // A single dash is the start of every option, the bare "--" included, so the completion must
    // offer the same set the help names.
    EXPECT_EQ(complete({u"-"_s}), options.join(u' ').toStdString());
    EXPECT_EQ(complete({u"--export-p"_s}), "--export-pdf --export-project");
    EXPECT_EQ(complete({u"--export-pd"_s}), "--export-pdf");

    // Written in sorted order, since the answers are compared as one joined string. The "drafts"
    // folder belongs in every list of files, as the wanted file may lie inside it.
    const QStringList screenplays = {u"b.fountain"_s, u"c.spmd"_s, u"d.fdx"_s, u"drafts"_s,
                                     u"e.orlithscript"_s};
    // An empty last word stands for a cursor after a space. Without an option any number of files
    // may follow, but after an export's OUT, or a report's kind, a single project is taken and
    // then nothing more is offered.
    const struct {
        QStringList words;
        QStringList offered;
    } cases[] = {
        {{u""_s}, screenplays},
        {{u"e.orlithscript"_s, u""_s}, screenplays},
        {{u"--export-pdf"_s, u""_s}, {u"Draft.PDF"_s, u"a.pdf"_s, u"drafts"_s}},
        {{u"--export-fountain"_s, u""_s}, {u"b.fountain"_s, u"c.spmd"_s, u"drafts"_s}},
        {{u"--export-fdx"_s, u""_s}, {u"d.fdx"_s, u"drafts"_s}},
        {{u"--export-project"_s, u""_s}, {u"drafts"_s, u"e.orlithscript"_s}},
        {{u"--export-pdf"_s, u"out.pdf"_s, u""_s}, screenplays},
        {{u"--export-fdx"_s, u"out.fdx"_s, u"b"_s}, {u"b.fountain"_s}},
        {{u"--export-pdf"_s, u"out.pdf"_s, u"b.fountain"_s, u""_s}, {}},
        {{u"--help"_s, u""_s}, {}},
        {{u"--report"_s, u""_s}, {u"characters"_s, u"locations"_s, u"scenes"_s, u"script"_s}},
        {{u"--report"_s, u"sc"_s}, {u"scenes"_s, u"script"_s}},
        {{u"--report"_s, u"scenes"_s, u""_s}, screenplays},
        {{u"--report"_s, u"scenes"_s, u"b.fountain"_s, u""_s}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(complete(c.words), c.offered.join(u' ').toStdString())
            << c.words.join(u' ').toStdString();
}

// The completion takes for each option, and for the files to open, the extensions the format
// table gives, in either letter case, and no other file.
TEST(PackagingTest, CompletionTakesTheExtensionsOfTheFormatTable) {
    if (QStandardPaths::findExecutable(u"bash"_s).isEmpty())
        GTEST_SKIP() << "bash is not installed";
    // Two files that no format claims, then for each extension one in lower and one in upper case.
    // All formats are used, not just the readable ones, so files that can only be exported must be
    // left out when opening.
    QStringList names{u"notes.txt"_s, u"noextension"_s};
    for (const FileFormat& format : Formats::all())
        for (const QString& extension : format.extensions)
            names << u"a."_s + extension << u"B."_s + extension.toUpper();
    const QString folder = folderWith(names);
    // Builds the expected answer in completeIn's form: for "pdf" it is "B.PDF a.pdf drafts".
    const auto filesOf = [&](const QStringList& extensions) {
        QStringList files{u"drafts"_s};
        for (const QString& extension : extensions)
            files << u"a."_s + extension << u"B."_s + extension.toUpper();
        files.sort();
        return files.join(u' ').toStdString();
    };
    const std::string readable = filesOf(extensionsOf(Formats::readable()));
    EXPECT_EQ(completeIn(folder, {u""_s}), readable);
    const std::string options = completeIn(folder, {u"--"_s});
    for (const FileFormat* format : Formats::commandLineExports()) {
        const QString option = u"--"_s + format->exportOption;
        SCOPED_TRACE(option.toStdString());
        EXPECT_NE(options.find(option.toStdString()), std::string::npos);
        EXPECT_EQ(completeIn(folder, {option, u""_s}), filesOf(format->extensions));
        // OUT is given without an extension on purpose: the word after it must be completed as the
        // project, whatever OUT looks like.
        EXPECT_EQ(completeIn(folder, {option, u"out"_s, u""_s}), readable);
    }
    // This option takes no value, so the project comes right after it, whereas --report below
    // needs its kind first.
    EXPECT_EQ(completeIn(folder, {u"--stats"_s, u""_s}), readable);
    EXPECT_EQ(completeIn(folder, {u"--report"_s, u"script"_s, u""_s}), readable);
}

// The software centre listing, the launcher entry and the changelog describe one program.
TEST(PackagingTest, ListingAgreesWithTheEntryAndTheChangelog) {
    // Unlike the other data files this one is read from the build directory, so the build must
    // have put it there before the test runs.
    QFile file(QStringLiteral(ORLITH_BINARY_DIR "/packaging/") + appId + ".metainfo.xml"_L1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QStringList> values; // element path → texts
    // The open elements from the root down. Start and end tags push and pop in step, so joined
    // with slashes it names where a text stands, as in "component/provides/binary".
    QStringList path;
    QString releaseVersion, releaseDate;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            // Only the first release element is kept, so the list must have its newest release on
            // top.
            if (xml.name() == "release"_L1 && releaseVersion.isEmpty()) {
                releaseVersion = xml.attributes().value("version"_L1).toString();
                releaseDate = xml.attributes().value("date"_L1).toString();
            }
        } else if (xml.isEndElement()) {
            path.removeLast();
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            values[path.join(u'/')] << xml.text().toString().trimmed();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    const auto keys = desktopEntry();
    const auto list = [&](const QString& key) {
        QStringList items = keys.value(key).split(u';', Qt::SkipEmptyParts);
        items.sort();
        return items;
    };
    const auto sorted = [&](const QString& key) {
        QStringList items = values.value(key);
        items.sort();
        return items;
    };
    EXPECT_EQ(values.value(u"component/id"_s), QStringList{appId});
    EXPECT_EQ(values.value(u"component/launchable"_s), QStringList{appId + ".desktop"_L1});
    EXPECT_EQ(values.value(u"component/name"_s), QStringList{keys.value(u"Name"_s)});
    // The first word of Exec is the program; "orlithscripts %F" gives "orlithscripts", without the
    // placeholder for the files.
    EXPECT_EQ(values.value(u"component/provides/binary"_s),
              QStringList{keys.value(u"Exec"_s).section(u' ', 0, 0)});
    EXPECT_EQ(sorted(u"component/provides/mediatype"_s), list(u"MimeType"_s));
    QStringList readableTypes = openedTypes().keys();
    readableTypes.sort();
    // Together with the check above this ties three sources to one another: the listing, the
    // launcher entry and the format table.
    EXPECT_EQ(sorted(u"component/provides/mediatype"_s), readableTypes);
    EXPECT_EQ(sorted(u"component/categories/category"_s), list(u"Categories"_s));
    EXPECT_EQ(sorted(u"component/keywords/keyword"_s), list(u"Keywords"_s));
    for (const QString& image : values.value(u"component/screenshots/screenshot/image"_s))
        EXPECT_TRUE(image.startsWith(u"https://"_s)) << image.toStdString();

    // The newest release is this version, on the day the changelog gives.
    EXPECT_EQ(releaseVersion, QStringLiteral(ORLITH_VERSION));
    const QString changelog = readText(dataFile(u"changelog"_s));
    EXPECT_TRUE(changelog.startsWith(u"orlithscripts ("_s + releaseVersion + u')'))
        << "the changelog's newest entry is not " << releaseVersion.toStdString();
    // The closing line of a changelog entry has two spaces between the address and the date.
    // match() returns the first hit, which belongs to the newest entry at the top.
    static const QRegularExpression trailer(u"^ -- .*>  (.*)$"_s,
                                            QRegularExpression::MultilineOption);
    const QDateTime entryDate =
        QDateTime::fromString(trailer.match(changelog).captured(1), Qt::RFC2822Date);
    // A trailer that is not found gives an empty capture and so an invalid date, which stops the
    // test here.
    ASSERT_TRUE(entryDate.isValid());
    // The date is taken in the UTC offset written in the changelog, so the time zone of the
    // machine running the test cannot move it by a day.
    EXPECT_EQ(entryDate.date().toString(Qt::ISODate), releaseDate);
}

} // namespace
