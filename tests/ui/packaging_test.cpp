#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString appId = u"tools.orlithtools.orlithscripts"_s;
const QString mimeType = u"application/vnd.orlithtools.orlithscripts.project"_s;

QString dataFile(const QString& name) {
    return QStringLiteral(ORLITH_SOURCE_DIR "/data/") + name;
}

QMap<QString, QString> desktopEntry() {
    QFile file(dataFile(appId + ".desktop"_L1));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> keys;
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

// Each type the program opens, with its file name patterns.
const QMap<QString, QStringList> openedTypes = {
    {mimeType, {u"*.orlithscript"_s}},
    {u"text/x-fountain"_s, {u"*.fountain"_s, u"*.spmd"_s}},
    {u"application/x-fdx"_s, {u"*.fdx"_s}},
};

TEST(PackagingTest, DesktopEntryOpensProjectFiles) {
    const auto keys = desktopEntry();
    EXPECT_EQ(keys.value(u"Type"_s), u"Application"_s);
    EXPECT_EQ(keys.value(u"Name"_s), u"OrlithScripts"_s);
    EXPECT_EQ(keys.value(u"Exec"_s), u"orlithscripts %F"_s);
    EXPECT_EQ(keys.value(u"Icon"_s), appId);
    const QStringList types = keys.value(u"MimeType"_s).split(u';', Qt::SkipEmptyParts);
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()),
              QSet<QString>(openedTypes.keyBegin(), openedTypes.keyEnd()));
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
            globs[type];
        }
        if (xml.isStartElement() && xml.name() == "glob"_L1)
            globs[type] << xml.attributes().value("pattern"_L1).toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(globs, openedTypes);

    // The desktop's own tool accepts it and maps the extensions to the types.
    const QString tool = QStandardPaths::findExecutable(u"update-mime-database"_s);
    if (tool.isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"packages"_s));
    ASSERT_TRUE(QFile::copy(file.fileName(), dir.filePath(u"packages/x.xml"_s)));
    QProcess run;
    run.start(tool, {dir.path()});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile globs2(dir.filePath(u"globs2"_s));
    ASSERT_TRUE(globs2.open(QIODevice::ReadOnly));
    const QString made = QString::fromUtf8(globs2.readAll());
    for (auto it = openedTypes.cbegin(); it != openedTypes.cend(); ++it)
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
    for (const QString& pattern : {u"*.fountain"_s, u"*.spmd"_s, u"*.fdx"_s}) {
        static const QRegularExpression line(u"^\\d+:([^:]+):(.*)$"_s,
                                             QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(known); match.hasNext();) {
            const auto m = match.next();
            if (m.captured(2).startsWith(pattern))
                ADD_FAILURE() << "the desktop already knows " << pattern.toStdString() << " as "
                              << m.captured(1).toStdString();
        }
    }
}

} // namespace
