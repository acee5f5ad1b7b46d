#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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

TEST(PackagingTest, DesktopEntryOpensProjectFiles) {
    const auto keys = desktopEntry();
    EXPECT_EQ(keys.value(u"Type"_s), u"Application"_s);
    EXPECT_EQ(keys.value(u"Name"_s), u"OrlithScripts"_s);
    EXPECT_EQ(keys.value(u"Exec"_s), u"orlithscripts %F"_s);
    EXPECT_EQ(keys.value(u"Icon"_s), appId);
    EXPECT_TRUE(keys.value(u"MimeType"_s).split(u';').contains(mimeType));
}

TEST(PackagingTest, MimeTypeMatchesTheExtension) {
    QFile file(dataFile(appId + ".xml"_L1));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString type, glob;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == "mime-type"_L1)
            type = xml.attributes().value("type"_L1).toString();
        if (xml.isStartElement() && xml.name() == "glob"_L1)
            glob = xml.attributes().value("pattern"_L1).toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(type, mimeType);
    EXPECT_EQ(glob, u"*.orlithscript"_s);

    // The desktop's own tool accepts it and maps the extension to the type.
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
    QFile globs(dir.filePath(u"globs2"_s));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(globs.readAll()).contains(mimeType + ":*.orlithscript"_L1));
}

} // namespace
