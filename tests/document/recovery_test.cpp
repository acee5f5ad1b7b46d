#include "document_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>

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
// with the text and no recovery copy to reopen beside it.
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

    std::unique_ptr<QProcess> relaunch(driver(data, {u"recover"_s}));
    ASSERT_TRUE(relaunch->waitForFinished(10000));
    EXPECT_EQ(relaunch->readAllStandardOutput().trimmed(), "");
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
