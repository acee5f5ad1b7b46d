#include "base/safe_file.h"
#include "document/file_claim.h"
#include "document/recovery_folder.h"
#include "document_fixture.h"
#include "ui/info_bar.h"
#include "ui/writing_window.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QToolButton>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>

namespace {

QProcess* driver(const QString& data, const QStringList& arguments) {
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, data);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process->setProcessEnvironment(environment);
    process->setProgram(QString::fromUtf8(RECOVERY_DRIVER));
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    return process;
}

} // namespace

// Work typed into an untitled document survives the process being killed outright.
TEST_F(DocumentTest, AKilledSessionsUntitledWorkIsReopenedAsEdited) {
    const QString data = directory.filePath(u"data"_s);
    std::unique_ptr<QProcess> typing(driver(data, {u"type"_s, u"ext. road - night"_s}));
    ASSERT_TRUE(typing->waitForStarted(5000));
    ASSERT_TRUE(typing->waitForReadyRead(10000)) << typing->readAllStandardError().toStdString();
    EXPECT_EQ(typing->readLine().trimmed(), "ready");
    typing->kill(); // SIGKILL: no chance to clean up
    ASSERT_TRUE(typing->waitForFinished(5000));
    EXPECT_EQ(typing->exitStatus(), QProcess::CrashExit);

    std::unique_ptr<QProcess> relaunch(driver(data, {u"recover"_s}));
    ASSERT_TRUE(relaunch->waitForFinished(10000));
    EXPECT_EQ(relaunch->readAllStandardOutput().trimmed(),
              "scene:ext. road - night|edited|Untitled");

    // Saving the recovered document discards its recovery copy.
    const QList<ScriptDocument*> recovered = controller->reopenRecovered();
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(recovered[0]->isEdited());
    EXPECT_EQ(recovered[0]->script().lines[0].text, u"ext. road - night"_s);
    savePath = path(u"Road.orlithscript"_s);
    ASSERT_TRUE(controller->saveDocument(recovered[0]));
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// A saved project is written in place within moments of typing; a kill then leaves the file
// with the text and no recovery copy, and the relaunch opens the project again.
TEST_F(DocumentTest, AKilledSessionsSavedWorkIsInItsFile) {
    const QString data = directory.filePath(u"data"_s);
    const QString file = path(u"Saved.orlithscript"_s);
    writeBytes(file, projectWith({line(Element::action, u"A"_s)}));
    std::unique_ptr<QProcess> typing(driver(data, {u"edit"_s, file, u"Quietly "_s}));
    ASSERT_TRUE(typing->waitForStarted(5000));
    ASSERT_TRUE(typing->waitForReadyRead(10000)) << typing->readAllStandardError().toStdString();
    EXPECT_EQ(typing->readLine().trimmed(), "ready");
    typing->kill();
    ASSERT_TRUE(typing->waitForFinished(5000));

    // The relaunch opens the project again, as it was open at the crash; it has nothing to
    // recover.
    std::unique_ptr<QProcess> relaunch(driver(data, {u"recover"_s}));
    ASSERT_TRUE(relaunch->waitForFinished(10000));
    EXPECT_EQ(relaunch->readAllStandardOutput().trimmed(), "open:" + file.toUtf8());
    EXPECT_TRUE(recoveryFiles().isEmpty());
    auto opened = controller->openDocument(file);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value()->script().lines,
              (QList<ScriptLine>{line(Element::action, u"Quietly A"_s)}));
    EXPECT_FALSE(opened.value()->isEdited());
}

// A second instance of the application running beside the first (one that could not hand its
// files over) leaves the first one's recovery copies alone: they belong to work still open.
TEST_F(DocumentTest, RecoveryCopiesOfARunningInstanceAreNotReopenedTwice) {
    EXPECT_TRUE(controller->reopenRecovered().isEmpty());
    ScriptDocument* live = controller->newDocument();
    live->setAutosaveInterval(50);
    type(live, u"Still typing"_s);
    ASSERT_TRUE(waitFor([&] { return recoveryFiles().size() == 1; }));

    DocumentController second;
    second.setContentFactory(
        [](ScriptDocument* document) -> QWidget* { return new ScriptEditor(document); });
    EXPECT_TRUE(second.reopenRecovered().isEmpty());
    EXPECT_EQ(recoveryFiles().size(), 1);
}

// Ending the session (SIGTERM) writes what was typed a moment before, without waiting for the
// autosave.
TEST_F(DocumentTest, TerminationWritesTheLastKeystrokes) {
    const QString data = directory.filePath(u"data"_s);
    const QString file = path(u"Ending.orlithscript"_s);
    writeBytes(file, projectWith({line(Element::action, u"A"_s)}));
    std::unique_ptr<QProcess> typing(driver(data, {u"edit"_s, file, u"Last words "_s, u"term"_s}));
    ASSERT_TRUE(typing->waitForStarted(5000));
    ASSERT_TRUE(typing->waitForReadyRead(10000)) << typing->readAllStandardError().toStdString();
    EXPECT_EQ(typing->readLine().trimmed(), "ready");
    EXPECT_FALSE(fileBytes(file).contains("Last words"));
    typing->terminate(); // SIGTERM
    ASSERT_TRUE(typing->waitForFinished(5000));
    EXPECT_EQ(typing->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(fileBytes(file).contains("Last words A")) << fileBytes(file).toStdString();
}

namespace {

// Runs the driver on a project in a small tmpfs that is already full, mounted in a user and
// mount namespace of the driver's own, so no root is needed; the recovery folder stays on the
// working disk. Prints the driver's output, then the project's size and "intact" when it is
// byte for byte the original. Empty when the machine allows no such namespace.
QByteArray runOnFullDisk(const QString& data, const QString& disk, const QString& original,
                         const QStringList& driverArguments) {
    const QString script = uR"sh(disk=$1; original=$2; shift 2
mount -t tmpfs -o size=64k tmpfs "$disk" || exit 97
cp "$original" "$disk/Full.orlithscript" || exit 97
head -c 1048576 /dev/zero > "$disk/filler" 2>/dev/null
"$@"
echo "size=$(wc -c < "$disk/Full.orlithscript")"
cmp -s "$original" "$disk/Full.orlithscript" && echo intact
exit 0)sh"_s;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, data);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.start(u"unshare"_s,
                  QStringList{u"--user"_s, u"--map-root-user"_s, u"--mount"_s, u"sh"_s, u"-c"_s,
                              script, u"sh"_s, disk, original, QString::fromUtf8(RECOVERY_DRIVER)} +
                      driverArguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

// With the disk full, closing right after typing and ending by SIGTERM both leave the project
// as it was (never empty) and the text in a recovery copy on the working disk; the close is
// refused with the system's reason, and a relaunch gives the copy back under its own name and
// file.
TEST_F(DocumentTest, AFullDiskNeverEmptiesTheProjectAndTheWorkIsRecovered) {
    const QString data = directory.filePath(u"data"_s);
    const QString disk = directory.filePath(u"disk"_s);
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString original = path(u"original.orlithscript"_s);
    QList<ScriptLine> lines;
    // 12 KB: small enough to sit in a write buffer, where a failure can hide until close.
    for (int i = 0; projectWith(lines).size() < 12 * 1024; ++i)
        lines.append(
            line(Element::action, u"Line %1 of a project small enough to be buffered."_s.arg(i)));
    writeBytes(original, projectWith(lines));
    const QString file = disk + u"/Full.orlithscript"_s;

    const struct {
        const char* mode;
        const char* outcome;
    } cases[] = {{"close", "refused"}, {"term-now", "ended"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QDir(DocumentController::recoveryDirectory()).removeRecursively();
        const QByteArray output =
            runOnFullDisk(data, disk, original,
                          {u"edit"_s, file, u"Typed just now "_s, QString::fromUtf8(c.mode)});
        if (output.isEmpty())
            GTEST_SKIP() << "This machine allows no user and mount namespace (unshare --user "
                            "--mount), so no small full disk can be made without root.";
        const QList<QByteArray> said = output.trimmed().split('\n');
        EXPECT_TRUE(said.contains(c.outcome)) << output.toStdString();
        EXPECT_TRUE(said.contains("size=" + QByteArray::number(fileBytes(original).size())))
            << output.toStdString();
        EXPECT_TRUE(said.contains("intact")) << output.toStdString();
        if (std::string_view(c.mode) == "close") {
            EXPECT_TRUE(output.contains("asked: The document “Full.orlithscript” could not be "
                                        "saved. No space left on device."))
                << output.toStdString();
        }
        ASSERT_EQ(recoveryFiles().size(), 1);
        EXPECT_TRUE(
            fileBytes(QDir(DocumentController::recoveryDirectory()).filePath(recoveryFiles()[0]))
                .contains("Typed just now Line 0"));
    }

    // With the recovery folder on the full disk too, there is nowhere to keep the work: the
    // application stays open with it rather than end.
    {
        const QString dataOnFullDisk = disk + u"/data"_s;
        const QByteArray output = runOnFullDisk(
            dataOnFullDisk, disk, original, {u"edit"_s, file, u"Typed just now "_s, u"term-now"_s});
        const QList<QByteArray> said = output.trimmed().split('\n');
        EXPECT_TRUE(said.contains("stayed")) << output.toStdString();
        EXPECT_FALSE(said.contains("ended")) << output.toStdString();
        EXPECT_TRUE(said.contains("intact")) << output.toStdString();
    }

    std::unique_ptr<QProcess> relaunch(driver(data, {u"recover"_s}));
    ASSERT_TRUE(relaunch->waitForFinished(10000));
    const QByteArray recovered = relaunch->readAllStandardOutput().trimmed();
    const QByteArray expected = "|edited|Full|" + file.toUtf8();
    EXPECT_TRUE(recovered.endsWith(expected)) << recovered.toStdString();
    EXPECT_TRUE(recovered.startsWith("action:Typed just now Line 0")) << recovered.toStdString();
}

// A screenplay is private: the recovery folder, its copies, their notes and the lock are the
// user's alone, including what an earlier version left readable by everyone.
TEST_F(DocumentTest, RecoveryCopiesAreTheUsersAlone) {
    const auto mode = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    };
    const QString folder = DocumentController::recoveryDirectory();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString left = folder + u"/left.orlithscript"_s;
    writeBytes(left, projectWith({line(Element::action, u"Left"_s)}));
    ASSERT_EQ(::chmod(QFile::encodeName(left).constData(), 0644), 0);

    ASSERT_EQ(controller->reopenRecovered().size(), 1);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(left), 0600u);
    EXPECT_EQ(mode(folder + u".lock"_s), 0600u);

    ScriptDocument* document = controller->newDocument();
    document->setAutosaveInterval(50);
    type(document, u"Private"_s);
    ASSERT_TRUE(waitFor([&] { return recoveryFiles().size() == 2; }));
    const QStringList all = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(all.size(), 4) << all.join(u' ').toStdString(); // two copies, their notes
    for (const QString& name : all)
        EXPECT_EQ(mode(folder + u'/' + name), 0600u) << name.toStdString();
}

// After a crash each copy comes back as the document it was: an untitled one under its name,
// an import still named after its source, a project with its file, so Save goes back there and
// still asks when another program changed the file since. The window says what came back.
TEST_F(DocumentTest, RecoveredDocumentsKeepTheirNameAndFile) {
    ScriptDocument* untitled = controller->newDocument();
    type(untitled, u"Untitled work"_s);
    untitled->autosave();

    writeBytes(path(u"Scene.fountain"_s), "INT. HOUSE - DAY\n\nQuiet.\n");
    auto imported = controller->openDocument(path(u"Scene.fountain"_s));
    ASSERT_TRUE(imported.ok());
    imported.value()->autosave();

    // Projects whose autosave failed (a folder in the file's place), so their work went to a
    // recovery copy; afterwards one file is put back as it was, the other as someone else's.
    const QByteArray original = projectWith({line(Element::action, u"A"_s)});
    for (const QString& name : {u"Kept.orlithscript"_s, u"Changed.orlithscript"_s}) {
        ScriptDocument* document = openFile(name, {line(Element::action, u"A"_s)});
        ASSERT_TRUE(document);
        document->setAutosaveInterval(60000);
        ASSERT_TRUE(QFile::remove(document->filePath()));
        ASSERT_TRUE(QDir().mkdir(document->filePath()));
        viewOf(document)->setSelection({1, 0});
        type(document, u" typed"_s);
        document->autosave();
        ASSERT_FALSE(document->recoveryPath().isEmpty());
    }
    QTest::qWait(50);
    ASSERT_EQ(recoveryFiles().size(), 4);
    // The crash: nothing of the first session is closed or cleaned up.
    for (const QString& name : {u"Kept.orlithscript"_s, u"Changed.orlithscript"_s})
        ASSERT_TRUE(QDir().rmdir(path(name)));
    writeBytes(path(u"Kept.orlithscript"_s), original);
    const QByteArray theirs = projectWith({line(Element::action, u"theirs"_s)});
    writeBytes(path(u"Changed.orlithscript"_s), theirs);

    const QString orphan = DocumentController::recoveryDirectory() + u"/gone.json"_s;
    writeBytes(orphan, "{}"); // a note whose copy is gone

    DocumentController relaunched;
    relaunched.setContentFactory(
        [](ScriptDocument* document) -> QWidget* { return new ScriptEditor(document); });
    const QList<ScriptDocument*> recovered = relaunched.reopenRecovered();
    ASSERT_EQ(recovered.size(), 4);
    EXPECT_FALSE(QFile::exists(orphan));
    QMap<QString, ScriptDocument*> byName;
    for (ScriptDocument* document : recovered) {
        byName[document->displayName()] = document;
        EXPECT_TRUE(document->isEdited());
        const QString note = document->recoveryNote();
        EXPECT_TRUE(note.startsWith(u"Recovered after a crash: “"_s + document->displayName() +
                                    u"” as it was at "_s))
            << note.toStdString();
    }
    ASSERT_EQ(byName.keys(), (QStringList{u"Changed"_s, u"Kept"_s, u"Scene"_s, u"Untitled"_s}));
    EXPECT_FALSE(byName[u"Untitled"_s]->hasFile());
    EXPECT_EQ(byName[u"Scene"_s]->importedFrom(),
              QFileInfo(path(u"Scene.fountain"_s)).canonicalFilePath());
    EXPECT_FALSE(byName[u"Scene"_s]->hasFile());
    EXPECT_EQ(byName[u"Kept"_s]->filePath(), path(u"Kept.orlithscript"_s));
    EXPECT_EQ(byName[u"Changed"_s]->filePath(), path(u"Changed.orlithscript"_s));

    // A later copy of the changed one still does not take the other program's file for its
    // own: after another crash, Save would still ask.
    byName[u"Changed"_s]->autosave();
    const QString copy = byName[u"Changed"_s]->recoveryPath();
    const QJsonObject about =
        QJsonDocument::fromJson(fileBytes(copy.chopped(12) + u"json"_s)).object();
    EXPECT_EQ(about.value(u"file"_s).toString(), path(u"Changed.orlithscript"_s));
    EXPECT_NE(about.value(u"fileDigest"_s).toString().toLatin1(),
              QCryptographicHash::hash(theirs, QCryptographicHash::Sha256).toHex());

    questions.clear();
    EXPECT_TRUE(relaunched.saveDocument(byName[u"Kept"_s]));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(fileBytes(path(u"Kept.orlithscript"_s)).contains("A typed"));

    answers = {}; // the last answer: reload theirs
    EXPECT_TRUE(relaunched.saveDocument(byName[u"Changed"_s]));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"changed by another application"_s));
    EXPECT_EQ(fileBytes(path(u"Changed.orlithscript"_s)), theirs);
    EXPECT_EQ(byName[u"Changed"_s]->script().lines[0].text, u"theirs"_s);
}

// The note a recovered window shows is whole, whatever kind of document came back, and
// building it warns about nothing.
TEST_F(DocumentTest, RecoveryNotesAreBuiltWithoutWarnings) {
    const QString folder = RecoveryFolder::prepared();
    ASSERT_FALSE(folder.isEmpty());
    writeBytes(folder + u"/a.orlithscript"_s, projectWith({line(Element::action, u"Words"_s)}));
    writeBytes(folder + u"/a.json"_s, R"({"name": "100% draft"})");
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && text.contains(u"QString::arg"_s))
                warnings << text;
        });
    const QList<ScriptDocument*> recovered = controller->reopenRecovered();
    qInstallMessageHandler(previous);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(recovered[0]->recoveryNote().startsWith(u"Recovered after a crash: “100% draft”"_s))
        << recovered[0]->recoveryNote().toStdString();
}

// An instance that started while another held the recovery folder still owns its copies: one
// started after the first ended leaves them alone while their instance runs, and reopens them
// once it has gone.
TEST_F(DocumentTest, CopiesOfAnInstanceStillRunningAreNeverTakenOver) {
    EXPECT_TRUE(controller->reopenRecovered().isEmpty()); // the first instance
    std::unique_ptr<QProcess> second(
        driver(directory.filePath(u"data"_s), {u"type"_s, u"Second instance's words"_s}));
    ASSERT_TRUE(second->waitForReadyRead(10000));
    ASSERT_EQ(second->readAllStandardOutput().trimmed(), "ready");
    controller.reset(); // the first one ends

    const auto relaunch = [] {
        DocumentController third;
        third.setContentFactory(
            [](ScriptDocument* document) -> QWidget* { return new ScriptEditor(document); });
        qsizetype reopened = third.reopenRecovered().size();
        for (ScriptDocument* document : third.documents()) {
            if (!document->script().lines[0].text.contains(u"Second instance's words"_s))
                reopened = -1;
        }
        return reopened;
    };
    EXPECT_EQ(relaunch(), 0);
    EXPECT_EQ(recoveryFiles().size(), 1);
    // Its note stays too: it says what the copy is once the instance has gone.
    EXPECT_EQ(
        QDir(DocumentController::recoveryDirectory()).entryList({u"*.json"_s}, QDir::Files).size(),
        1);

    second->kill(); // a crash
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(relaunch(), 1);
}

// A copy recovered once and left again by a second crash still comes back as what it was: its
// note outlives the first recovery. Only a note whose copy is gone is swept away.
TEST_F(DocumentTest, ASecondCrashStillKnowsWhatACopyWas) {
    const QString folder = RecoveryFolder::prepared();
    ASSERT_FALSE(folder.isEmpty());
    const QString gone = QUuid::createUuid().toString(QUuid::WithoutBraces); // a crashed one
    const QString file = path(u"Kept.orlithscript"_s);
    writeBytes(file, projectWith({line(Element::action, u"On disk"_s)}));
    writeBytes(folder + u"/11111111-1111-4111-8111-111111111111.orlithscript"_s,
               projectWith({line(Element::action, u"Draft words"_s)}));
    writeBytes(folder + u"/11111111-1111-4111-8111-111111111111.json"_s,
               QJsonDocument(QJsonObject{{u"name"_s, u"Draft"_s}, {u"instance"_s, gone}}).toJson());
    writeBytes(folder + u"/22222222-2222-4222-8222-222222222222.orlithscript"_s,
               projectWith({line(Element::action, u"Kept words"_s)}));
    writeBytes(
        folder + u"/22222222-2222-4222-8222-222222222222.json"_s,
        QJsonDocument(QJsonObject{{u"name"_s, u"Kept"_s}, {u"file"_s, file}, {u"instance"_s, gone}})
            .toJson());
    writeBytes(folder + u"/33333333-3333-4333-8333-333333333333.json"_s, "{}"); // its copy gone

    const QByteArray expected =
        "action:Draft words|edited|Draft\naction:Kept words|edited|Kept|" + file.toUtf8();
    for (int crash = 1; crash <= 2; ++crash) {
        SCOPED_TRACE(crash);
        // Each relaunch recovers the copies and ends without closing them, as a crash would.
        std::unique_ptr<QProcess> relaunch(driver(directory.filePath(u"data"_s), {u"recover"_s}));
        ASSERT_TRUE(relaunch->waitForFinished(10000));
        QByteArray said = relaunch->readAllStandardOutput().trimmed();
        QList<QByteArray> lines = said.split('\n');
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines.join('\n'), expected) << said.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder + u"/33333333-3333-4333-8333-333333333333.json"_s));
}

// Ending by SIGTERM (a logout) keeps the untitled work as a crash does, and the window that
// brings it back says what happened; the projects open then come back beside it.
TEST_F(DocumentTest, AnEndBySignalIsNotCalledACrash) {
    const QString data = directory.filePath(u"data"_s);
    const QString project = path(u"Open.orlithscript"_s);
    writeBytes(project, projectWith({line(Element::action, u"Open beside"_s)}));
    const struct {
        bool terminate;
        const char* said;
    } cases[] = {{false, "Recovered after a crash: “Untitled” as it was at "},
                 {true, "Recovered after the application was ended: “Untitled” as it was at "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminate);
        QDir(DocumentController::recoveryDirectory()).removeRecursively();
        std::unique_ptr<QProcess> typing(driver(data, {u"type"_s, u"Unsaved words"_s, u"term"_s}));
        ASSERT_TRUE(typing->waitForReadyRead(10000))
            << typing->readAllStandardError().toStdString();
        EXPECT_EQ(typing->readLine().trimmed(), "ready");
        if (c.terminate)
            typing->terminate();
        else
            typing->kill();
        ASSERT_TRUE(typing->waitForFinished(5000));
        EXPECT_EQ(typing->exitStatus(), c.terminate ? QProcess::NormalExit : QProcess::CrashExit);

        std::unique_ptr<QProcess> relaunch(driver(data, {u"notes"_s}));
        ASSERT_TRUE(relaunch->waitForFinished(10000));
        const QByteArray note = relaunch->readAllStandardOutput().trimmed();
        EXPECT_TRUE(note.startsWith(c.said)) << note.toStdString();
        EXPECT_TRUE(note.endsWith(", never saved.")) << note.toStdString();
    }
}

// After a crash every project that was open comes back with the recovered copies, each once,
// and each recovered window says whole what came back until the writer dismisses it: an edit
// does not end it.
TEST_F(DocumentTest, AfterACrashTheProjectsComeBackAndTheWindowSaysWhatWasRecovered) {
    const QString data = directory.filePath(u"data"_s);
    const QString first = path(u"First.orlithscript"_s);
    const QString second = path(u"Second.orlithscript"_s);
    writeBytes(first, projectWith({line(Element::action, u"First"_s)}));
    writeBytes(second, projectWith({line(Element::action, u"Second"_s)}));
    std::unique_ptr<QProcess> typing(driver(data, {u"edit"_s, first, u"Typed "_s}));
    ASSERT_TRUE(typing->waitForReadyRead(10000)) << typing->readAllStandardError().toStdString();
    typing->kill();
    ASSERT_TRUE(typing->waitForFinished(5000));
    // A crashed instance's untitled copy and its list of open projects, as it left them.
    const QString folder = RecoveryFolder::prepared();
    const QString gone = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeBytes(folder + u"/44444444-4444-4444-8444-444444444444.orlithscript"_s,
               projectWith({line(Element::action, u"Never saved"_s)}));
    writeBytes(folder + u"/44444444-4444-4444-8444-444444444444.json"_s,
               QJsonDocument(QJsonObject{{u"name"_s, u"Notes for a very long untitled draft of "
                                                     u"the second act, kept safe"_s},
                                         {u"instance"_s, gone}})
                   .toJson());
    writeBytes(folder + u"/.open-"_s + gone + u".list"_s,
               QJsonDocument(QJsonArray{second, first, path(u"Gone.orlithscript"_s)}).toJson());

    controller->setContentFactory(
        [](ScriptDocument* document) -> QWidget* { return new WritingWindow(document); });
    const QList<ScriptDocument*> recovered = controller->reopenRecovered();
    ASSERT_EQ(recovered.size(), 1);
    QStringList files;
    for (ScriptDocument* document : controller->documents()) {
        if (document->hasFile())
            files.append(document->filePath());
    }
    files.sort();
    EXPECT_EQ(files, (QStringList{first, second}));
    EXPECT_TRUE(QDir(folder)
                    .entryList({u".open-"_s + gone + u"*"_s}, QDir::Hidden | QDir::Files)
                    .isEmpty());

    ScriptDocument* document = recovered[0];
    DocumentWindow* window = DocumentWindow::of(document);
    ASSERT_TRUE(window);
    window->resize(DocumentWindow::minimumContentSize);
    window->show();
    QApplication::processEvents();
    auto* content = qobject_cast<WritingWindow*>(window->centralWidget());
    ASSERT_TRUE(content);
    InfoBar* bar = content->infoBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), document->recoveryNote());
    EXPECT_TRUE(bar->text().endsWith(u", never saved."_s)) << bar->text().toStdString();
    QLabel* text = bar->label();
    EXPECT_GE(text->height(), text->heightForWidth(text->width())); // nothing cut off
    EXPECT_FALSE(content->statusNote()->isVisible());
    type(document, u"More "_s);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    // The project windows have nothing to say.
    for (ScriptDocument* open : controller->documents()) {
        if (open == document)
            continue;
        auto* other = qobject_cast<WritingWindow*>(DocumentWindow::of(open)->centralWidget());
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->infoBar()->isHidden());
    }
}

// A link in the recovery folder is never followed: recovering it would have the autosave write
// into the file it points to. It is left alone, and the writer told why.
TEST_F(DocumentTest, ALinkInTheRecoveryFolderIsRefused) {
    const QString folder = RecoveryFolder::prepared();
    const QString target = path(u"Elsewhere.orlithscript"_s);
    const QByteArray theirs = projectWith({line(Element::action, u"Not a copy"_s)});
    writeBytes(target, theirs);
    ASSERT_TRUE(
        QFile::link(target, folder + u"/55555555-5555-4555-8555-555555555555.orlithscript"_s));
    EXPECT_TRUE(controller->reopenRecovered().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(questions[0].contains(u"is a link to another file"_s))
        << questions[0].toStdString();
    EXPECT_EQ(fileBytes(target), theirs);

    // Nor is a copy written through a link put in its place later.
    ScriptDocument* document = controller->newDocument();
    type(document, u"Words"_s);
    document->autosave();
    const QString copy = document->recoveryPath();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QFile::link(target, copy));
    type(document, u" more"_s);
    QSignalSpy failed(document, &ScriptDocument::autosaveFailed);
    document->autosave();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(fileBytes(target), theirs);
}

// A project open in another running instance (one that could not hand its files over) is
// not opened a second time, nor saved over: two windows never edit one file. Once that
// instance has gone, however it ended, the project opens here.
TEST_F(DocumentTest, AProjectOpenInAnotherInstanceIsNotOpenedTwice) {
    const QString file = path(u"Shared.orlithscript"_s);
    writeBytes(file, projectWith({line(Element::action, u"A"_s)}));
    std::unique_ptr<QProcess> other(
        driver(directory.filePath(u"data"_s), {u"edit"_s, file, u"Theirs "_s}));
    ASSERT_TRUE(other->waitForReadyRead(10000)) << other->readAllStandardError().toStdString();

    ASSERT_TRUE(QDir().mkdir(path(u"sub"_s)));
    for (const QString& name : {file, path(u"sub/../Shared.orlithscript"_s)}) {
        auto opened = controller->openDocument(name);
        ASSERT_FALSE(opened.ok()) << name.toStdString();
        EXPECT_TRUE(opened.error().message.contains(u"is open in another window"_s))
            << opened.error().message.toStdString();
    }
    ScriptDocument* mine = controller->newDocument();
    type(mine, u"Mine"_s);
    savePath = file;
    EXPECT_FALSE(controller->saveDocumentAs(mine));
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions.last().contains(u"is open in another window"_s));
    EXPECT_TRUE(fileBytes(file).contains("Theirs A"));

    other->kill();
    ASSERT_TRUE(other->waitForFinished(5000));
    auto opened = controller->openDocument(file);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value()->script().lines[0].text, u"Theirs A"_s);
}

// Typing and pasting are not held to what a project file can hold, so a crash can leave a copy
// that is too large to save as a project: it still comes back whole, and Save says why it
// cannot be written, rather than the work staying behind unseen in the recovery folder.
TEST_F(DocumentTest, ACopyTooLargeToSaveIsStillRecovered) {
    const QString folder = RecoveryFolder::prepared();
    ASSERT_FALSE(folder.isEmpty());
    const QString gone = QUuid::createUuid().toString(QUuid::WithoutBraces); // a crashed one
    const QList<ScriptLine> longParagraph = {
        line(Element::action, QString(Screenplay::maxParagraphLength + 1, u'a'))};
    QList<ScriptLine> largeFile;
    for (int i = 0; i < 40; ++i)
        largeFile.append(line(Element::action, QString(900'000, QChar(u'b' + i % 20))));
    const QList<QList<ScriptLine>> cases = {longParagraph, largeFile};
    for (const QList<ScriptLine>& lines : cases) {
        SCOPED_TRACE(lines.size());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Screenplay script;
        script.lines = lines;
        ASSERT_TRUE(script.sizeProblem());
        writeBytes(folder + u'/' + id + u".orlithscript"_s, script.encoded());
        writeBytes(
            folder + u'/' + id + u".json"_s,
            QJsonDocument(QJsonObject{{u"name"_s, u"Long"_s}, {u"instance"_s, gone}}).toJson());
        const QList<ScriptDocument*> recovered = controller->reopenRecovered();
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_EQ(recovered[0]->script().lines, lines);
        EXPECT_TRUE(recovered[0]->isEdited());
        const auto error = recovered[0]->saveTo(path(id + u".orlithscript"_s));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message.contains(u"too large"_s)) << error->message.toStdString();
        EXPECT_EQ(recoveryFiles().size(), 1); // still kept beside the application's data
        recovered[0]->close();                // the next case finds its own copy alone
    }
}

// Names that differ only in a byte that is not UTF-8 are two files, each open on its own.
TEST_F(DocumentTest, FilesWhoseNamesDifferInAnOddByteAreClaimedApart) {
    const QString first = SafeFile::fromNativeName(QFile::encodeName(directory.path()) + "/a\xff");
    const QString second = SafeFile::fromNativeName(QFile::encodeName(directory.path()) + "/a\xfe");
    ASSERT_NE(first, second);
    const std::shared_ptr<FileClaim> claim = FileClaim::take(first);
    ASSERT_TRUE(claim);
    EXPECT_FALSE(FileClaim::heldElsewhere(second));
    EXPECT_TRUE(FileClaim::take(second));
}

// A copy that cannot be taken back is left where it is, and the start says so and where.
TEST_F(DocumentTest, ACopyThatCannotBeRecoveredIsNamed) {
    const QString folder = RecoveryFolder::prepared();
    ASSERT_FALSE(folder.isEmpty());
    writeBytes(folder + u"/66666666-6666-4666-8666-666666666666.orlithscript"_s, "{\"lines\": ");
    EXPECT_TRUE(controller->reopenRecovered().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(questions[0].contains(u"66666666-6666-4666-8666-666666666666.orlithscript"_s))
        << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QDir::toNativeSeparators(folder)))
        << questions[0].toStdString();
    EXPECT_EQ(recoveryFiles().size(), 1);
}
