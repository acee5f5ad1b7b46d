// Ways a user could lose words: quitting at once, cancelling a quit, files that disappear or
// cannot be written, Save As and revert.
#include "base/safe_file.h"
#include "document/recovery_folder.h"
#include "document_fixture.h"

#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray recoveryBytes(const QStringList& names) {
    if (names.size() != 1)
        return {};
    return fileBytes(QDir(DocumentController::recoveryDirectory()).filePath(names.constFirst()));
}

} // namespace

// Quitting before the autosave interval ends writes the last keystroke of a saved document.
TEST_F(DocumentTest, QuittingAtOnceWritesTheLastKeystroke) {
    ScriptDocument* document = openFile(u"Quick.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u"bc"_s);
    EXPECT_TRUE(controller->closeAll());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(fileBytes(path(u"Quick.orlithscript"_s)).contains("\"Abc\""));
}

// Cancelling at any document keeps every document open as it was; Don't Save drops only the
// document it was said for.
TEST_F(DocumentTest, CancellingAQuitKeepsEveryDocumentOpen) {
    ScriptDocument* saved = openFile(u"Saved.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(saved);
    ScriptDocument* dropped = controller->newDocument();
    ScriptDocument* kept = controller->newDocument();
    for (ScriptDocument* document : {saved, dropped, kept})
        document->setAutosaveInterval(60000);
    type(dropped, u"Drop me"_s);
    type(kept, u"Keep me"_s);
    viewOf(saved)->setSelection({1, 0});
    type(saved, u"x"_s);

    answers = {1, 2}; // Don't Save for the first untitled one, Cancel for the second
    EXPECT_FALSE(controller->closeAll());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(controller->documents(), (QList<ScriptDocument*>{saved, dropped, kept}));
    for (ScriptDocument* document : {saved, dropped, kept})
        EXPECT_TRUE(DocumentWindow::of(document)->isVisible())
            << document->displayName().toStdString();
    EXPECT_EQ(dropped->script().lines[0].text, u"Drop me"_s);
    EXPECT_TRUE(dropped->isEdited());
    EXPECT_EQ(kept->script().lines[0].text, u"Keep me"_s);
    EXPECT_TRUE(fileBytes(saved->filePath()).contains("\"Ax\""));

    // Closing one window afterwards asks again: the cancelled quit's answers are gone.
    answers = {2};
    EXPECT_FALSE(controller->closeDocument(dropped));
    EXPECT_EQ(questions.size(), 3);

    answers = {1, 0}; // Don't Save, then Save…
    savePath = path(u"Kept.orlithscript"_s);
    EXPECT_TRUE(controller->closeAll());
    EXPECT_EQ(questions.size(), 5);
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(fileBytes(savePath).contains("Keep me"));
    EXPECT_FALSE(QFile::exists(path(u"Untitled.orlithscript"_s)));
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// After Save As the document follows its new file only.
TEST_F(DocumentTest, SaveAsFollowsTheNewFile) {
    ScriptDocument* document = openFile(u"Old.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    savePath = path(u"New.orlithscript"_s);
    ASSERT_TRUE(controller->saveDocumentAs(document));
    writeBytes(path(u"Old.orlithscript"_s), projectWith({line(Element::action, u"Other"_s)}));
    QTest::qWait(400);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(document->script().lines, (QList<ScriptLine>{line(Element::action, u"A"_s)}));
    EXPECT_FALSE(document->isEdited());

    writeBytes(savePath, projectWith({line(Element::action, u"Changed"_s)}));
    ASSERT_TRUE(waitFor([&] { return document->script().lines[0].text == u"Changed"_s; }));
    EXPECT_EQ(viewOf(document)->toPlainText(), u"Changed"_s);
    EXPECT_TRUE(questions.isEmpty());
}

// Text typed after the file was deleted by another program is kept for crash recovery too.
TEST_F(DocumentTest, EditsAfterTheFileWasDeletedAreKeptForRecovery) {
    ScriptDocument* document = openFile(u"Moved.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(50);
    QFile::remove(document->filePath());
    ASSERT_TRUE(waitFor([&] { return document->hasExternalChange(); }));
    viewOf(document)->setSelection({1, 0});
    type(document, u" and more"_s);
    ASSERT_TRUE(waitFor([&] { return recoveryBytes(recoveryFiles()).contains("A and more"); }))
        << recoveryBytes(recoveryFiles()).toStdString();
    EXPECT_FALSE(QFile::exists(path(u"Moved.orlithscript"_s)));
}

// An autosave that cannot write says so once, keeps the text for recovery, and recovers by
// itself once the file can be written again.
TEST_F(DocumentTest, AFailedAutosaveIsShownAndTheTextKept) {
    ScriptDocument* document = openFile(u"Locked.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(50);
    // A folder where the file was: no write can replace it, whatever the user's rights.
    const QString file = document->filePath();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    QTest::qWait(200);
    viewOf(document)->setSelection({1, 0});
    type(document, u"b"_s);
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(questions[0].contains(u"Locked.orlithscript"_s)) << questions[0].toStdString();
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(recoveryBytes(recoveryFiles()).contains("\"Ab\""));

    // Later failures add no message while the first stands; the recovery copy keeps up.
    type(document, u"c"_s);
    ASSERT_TRUE(waitFor([&] { return recoveryBytes(recoveryFiles()).contains("\"Abc\""); }));
    QTest::qWait(100);
    EXPECT_EQ(questions.size(), 1);

    // Closing refuses and says why.
    EXPECT_FALSE(controller->closeDocument(document));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(controller->documents().size(), 1);

    ASSERT_TRUE(QDir().rmdir(file));
    type(document, u"d"_s);
    ASSERT_TRUE(waitFor([&] { return !document->isEdited(); }));
    EXPECT_TRUE(fileBytes(file).contains("\"Abcd\""));
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_EQ(questions.size(), 2);
}

// Revert leaves an editor that edits, undoes and re-tags like a freshly opened one.
TEST_F(DocumentTest, EditingRightAfterRevert) {
    ScriptDocument* document =
        openFile(u"Back.orlithscript"_s,
                 {line(Element::scene, u"INT. HOUSE"_s), line(Element::action, u"Quiet."_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    ScriptTextView* view = viewOf(document);
    view->setSelection({17, 0});
    type(document, u" Loud."_s);
    QTest::keyClick(view, Qt::Key_Tab);
    answers = {0};
    ASSERT_TRUE(controller->revertDocument(document));
    const QList<ScriptLine> saved{line(Element::scene, u"INT. HOUSE"_s),
                                  line(Element::action, u"Quiet."_s)};
    EXPECT_EQ(document->script().lines, saved);

    // Nothing from before the revert comes back.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->script().lines, saved);
    EXPECT_EQ(view->toPlainText(), u"INT. HOUSE\nQuiet."_s);
    EXPECT_FALSE(document->isEdited());

    // Tab on the second paragraph, then undo and redo it.
    view->setSelection({11, 0});
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(document->script().lines[1].element, Element(Element::action).nextOnTab());
    EXPECT_EQ(view->element(view->paragraphs()[1].range), Element(Element::action).nextOnTab());
    EXPECT_TRUE(document->isEdited());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->script().lines, saved);
    EXPECT_FALSE(document->isEdited());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(document->script().lines[1].element, Element(Element::action).nextOnTab());
    view->setSelection({17, 0});
    type(document, u"!"_s);
    EXPECT_EQ(document->script().lines[1].text, u"Quiet.!"_s);
    EXPECT_TRUE(controller->closeDocument(document));
    EXPECT_TRUE(fileBytes(path(u"Back.orlithscript"_s)).contains("Quiet.!"));
}

// However a later launch names an open project (another spelling, a link to it), it is the
// same document, not a second one writing the same file.
TEST_F(DocumentTest, AProjectOpenedAgainByAnotherNameIsTheSameDocument) {
    ScriptDocument* first = openFile(u"Once.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(first);
    type(first, u"x"_s);
    ASSERT_TRUE(QFile::link(path(u"Once.orlithscript"_s), path(u"Link.orlithscript"_s)));
    ASSERT_TRUE(QDir().mkdir(path(u"sub"_s)));
    for (const QString& name :
         {path(u"Link.orlithscript"_s), path(u"sub/../Once.orlithscript"_s)}) {
        auto again = controller->openDocument(name);
        ASSERT_TRUE(again.ok()) << name.toStdString();
        EXPECT_EQ(again.value(), first) << name.toStdString();
    }
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(first->script().lines[0].text, u"xA"_s);
}

// Every write from the windows onto a disk that takes no more bytes: the old file stays as it
// was, the message gives the system's reason and the work stays in the window, edited.
TEST_F(DocumentTest, EveryWriteOnAFullDiskKeepsTheOldFileAndSaysWhy) {
    const QByteArray old = "the old file, longer than nothing";
    const QString target = path(u"Target"_s);
    const auto edited = [&](const QString& name) {
        ScriptDocument* document = openFile(name, {line(Element::action, u"A"_s)});
        document->setAutosaveInterval(60000);
        viewOf(document)->setSelection({1, 0});
        type(document, u" typed"_s);
        return document;
    };
    const struct {
        const char* what;
        QString destination;                           // the file that must stay as it was
        std::function<QString(ScriptDocument*)> write; // the message shown
    } cases[] = {
        {"save", path(u"Save.orlithscript"_s),
         [&](ScriptDocument* document) {
             controller->saveDocument(document);
             return questions.value(0);
         }},
        {"autosave", path(u"Autosave.orlithscript"_s),
         [&](ScriptDocument* document) {
             document->autosave();
             QTest::qWait(20); // shown from the event loop
             return questions.value(0);
         }},
        {"save as", target + u".orlithscript"_s,
         [&](ScriptDocument* document) {
             savePath = target + u".orlithscript"_s;
             controller->saveDocumentAs(document);
             return questions.value(0);
         }},
        {"pdf", target + u".pdf"_s,
         [&](ScriptDocument* document) {
             savePath = target + u".pdf"_s;
             document->exportAs(exportFormat(u"pdf"));
             return document->problem().value_or(QString());
         }},
        {"fountain", target + u".fountain"_s,
         [&](ScriptDocument* document) {
             savePath = target + u".fountain"_s;
             document->exportAs(exportFormat(u"fountain"));
             return document->problem().value_or(QString());
         }},
        {"final draft", target + u".fdx"_s,
         [&](ScriptDocument* document) {
             savePath = target + u".fdx"_s;
             document->exportAs(exportFormat(u"fdx"));
             return document->problem().value_or(QString());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        questions.clear();
        const bool ownFile = !c.destination.startsWith(target);
        ScriptDocument* document =
            edited(ownFile ? QFileInfo(c.destination).fileName() : u"Source.orlithscript"_s);
        ASSERT_TRUE(document);
        if (!ownFile)
            writeBytes(c.destination, old);
        const QByteArray before = fileBytes(c.destination);
        QString message;
        {
            FileSizeLimit full(0);
            message = c.write(document);
        }
        EXPECT_TRUE(message.contains(u"File too large"_s)) << message.toStdString();
        EXPECT_EQ(fileBytes(c.destination), before);
        EXPECT_TRUE(document->isEdited());
        EXPECT_EQ(document->script().lines[0].text, u"A typed"_s);
        EXPECT_TRUE(controller->closeDocument(document)); // the disk takes it again
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The only copy of an untitled document: its recovery copy cannot be written either.
    questions.clear();
    ScriptDocument* untitled = controller->newDocument();
    type(untitled, u"Never saved"_s);
    {
        FileSizeLimit full(0);
        untitled->autosave();
    }
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(questions[0].contains(u"recovery copy"_s)) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(u"File too large"_s)) << questions[0].toStdString();
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// A FIFO or a device named like a screenplay, or a file past the size limit, is refused at once
// with its reason, however it comes in: opened, handed over, put in the document's place on
// disk, or left in the recovery folder. None of these may block or read without end.
TEST_F(DocumentTest, SpecialFilesAreRefusedAtOnce) {
    const auto fifo = [&](const QString& name) {
        const QString made = path(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(made).constData(), 0600), 0);
        return made;
    };
    const auto zero = [&](const QString& name) {
        const QString made = path(name);
        EXPECT_TRUE(QFile::link(u"/dev/zero"_s, made));
        return made;
    };
    const auto large = [&](const QString& name) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(33 * 1024 * 1024)); // sparse: costs no disk
        return file.fileName();
    };
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {fifo(u"pipe.orlithscript"_s), u"not a regular file"_s},
        {fifo(u"pipe.fountain"_s), u"not a regular file"_s},
        {zero(u"zero.orlithscript"_s), u"not a regular file"_s},
        {zero(u"zero.fountain"_s), u"not a regular file"_s},
        {zero(u"zero.fdx"_s), u"not a regular file"_s},
        {large(u"big.orlithscript"_s), u"32 MB"_s},
        {large(u"big.fountain"_s), u"32 MB"_s},
    };
    for (const auto& c : cases) {
        auto opened = controller->openDocument(c.path);
        ASSERT_FALSE(opened.ok()) << c.path.toStdString();
        EXPECT_TRUE(opened.error().message.contains(c.reason))
            << opened.error().message.toStdString();
        EXPECT_TRUE(opened.error().message.contains(QFileInfo(c.path).fileName()))
            << opened.error().message.toStdString();
    }
    EXPECT_TRUE(controller->documents().isEmpty());

    // In the place of an open project: kept as the other program left it until the user says.
    for (const QString& other : {fifo(u"swap-pipe"_s), zero(u"swap-zero"_s)}) {
        questions.clear();
        ScriptDocument* document =
            openFile(u"Open.orlithscript"_s, {line(Element::action, u"A"_s)});
        ASSERT_TRUE(document);
        document->setAutosaveInterval(50);
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                           QFile::encodeName(document->filePath()).constData()),
                  0);
        ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); })) << other.toStdString();
        EXPECT_TRUE(questions[0].contains(u"can’t be read"_s)) << questions[0].toStdString();
        document->autosave();
        EXPECT_FALSE(SafeFile::isRegularFile(document->filePath()));
        EXPECT_EQ(document->script().lines[0].text, u"A"_s);
        answers = {1}; // Don't Save
        EXPECT_TRUE(controller->closeDocument(document));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(path(u"Open.orlithscript"_s));
    }

    // In the recovery folder.
    const QString recovery = RecoveryFolder::prepared();
    ASSERT_FALSE(recovery.isEmpty());
    ASSERT_EQ(::mkfifo(QFile::encodeName(recovery + u"/pipe.orlithscript"_s).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, recovery + u"/zero.orlithscript"_s));
    EXPECT_TRUE(controller->reopenRecovered().isEmpty());
}

// Save right after another program wrote the file (before the watcher says so) asks first, as
// autosave does: Reload takes their version, Keep My Version writes this one; with nobody to
// ask nothing is written.
TEST_F(DocumentTest, SaveNeverWritesOverAFreshChangeUnasked) {
    ScriptDocument* document = openFile(u"Fresh.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u" mine"_s);
    const QByteArray theirs = projectWith({line(Element::action, u"theirs"_s)});
    writeBytes(document->filePath(), theirs);
    EXPECT_TRUE(controller->saveDocument(document)); // answered Reload
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"changed by another application"_s));
    EXPECT_EQ(fileBytes(document->filePath()), theirs);
    EXPECT_EQ(document->script().lines[0].text, u"theirs"_s);
    EXPECT_FALSE(document->isEdited());

    type(document, u"Also "_s);
    writeBytes(document->filePath(), projectWith({line(Element::action, u"again"_s)}));
    answers = {0}; // keep my version
    EXPECT_TRUE(controller->saveDocument(document));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(fileBytes(document->filePath()).contains("Also theirs"));
    EXPECT_FALSE(document->isEdited());

    ScriptDocument alone;
    ASSERT_FALSE(alone.readFrom(path(u"Fresh.orlithscript"_s)));
    alone.setTitlePage({u"Mine"_s, {}, {}, true});
    writeBytes(path(u"Fresh.orlithscript"_s), theirs);
    EXPECT_TRUE(alone.saveTo(alone.filePath()));
    EXPECT_TRUE(alone.hasExternalChange());
    EXPECT_EQ(fileBytes(path(u"Fresh.orlithscript"_s)), theirs);
}

// Revert goes back to the version of the last open or explicit Save, whatever autosave wrote
// since, after saying which version that is; without such a version there is nothing to do.
TEST_F(DocumentTest, RevertGoesBackPastAutosavesToTheSavedVersion) {
    const QList<ScriptLine> opened{line(Element::action, u"Quiet."_s)};
    ScriptDocument* document = openFile(u"Junk.orlithscript"_s, opened);
    ASSERT_TRUE(document);
    const QByteArray onOpen = fileBytes(document->filePath());
    const QDateTime openedVersion = QFileInfo(document->filePath()).lastModified();
    document->setAutosaveInterval(50);
    viewOf(document)->setSelection({0, 0});
    type(document, u"JUNK"_s);
    ASSERT_TRUE(waitFor([&] { return !document->isEdited(); }));
    QTest::qWait(300); // the watcher sees the autosave's own write
    EXPECT_TRUE(fileBytes(document->filePath()).contains("JUNKQuiet."));

    answers = {1}; // Cancel: nothing changes
    EXPECT_FALSE(controller->revertDocument(document));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(
        questions[0].contains(u"the version saved "_s + ScriptDocument::whenWritten(openedVersion)))
        << questions[0].toStdString();
    EXPECT_EQ(document->script().lines[0].text, u"JUNKQuiet."_s);

    answers = {0};
    ASSERT_TRUE(controller->revertDocument(document));
    EXPECT_EQ(document->script().lines, opened);
    EXPECT_EQ(viewOf(document)->toPlainText(), u"Quiet."_s);
    EXPECT_EQ(fileBytes(document->filePath()), onOpen);
    EXPECT_FALSE(document->isEdited());

    // An explicit Save is the new version to go back to; the time it names is the save's.
    type(document, u"Kept "_s);
    ASSERT_TRUE(controller->saveDocument(document));
    const QTime saved = QTime::currentTime();
    type(document, u"Dropped "_s);
    answers = {0};
    ASSERT_TRUE(controller->revertDocument(document));
    EXPECT_EQ(document->script().lines[0].text, u"Kept Quiet."_s);
    EXPECT_TRUE(questions.last().contains(QLocale().toString(saved, QLocale::ShortFormat)))
        << questions.last().toStdString();

    // Never saved: nothing to revert to, and nothing asked.
    ScriptDocument* untitled = controller->newDocument();
    type(untitled, u"Draft"_s);
    const qsizetype asked = questions.size();
    EXPECT_FALSE(untitled->canRevert());
    EXPECT_FALSE(controller->revertDocument(untitled));
    EXPECT_EQ(questions.size(), asked);
    EXPECT_EQ(untitled->script().lines[0].text, u"Draft"_s);
}

// A save that fails leaves the work in a recovery copy, where one can be written.
TEST_F(DocumentTest, AFailedSaveKeepsTheWorkForRecovery) {
    ScriptDocument* document = openFile(u"Blocked.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u" kept"_s);
    ASSERT_TRUE(QFile::remove(document->filePath()));
    ASSERT_TRUE(QDir().mkdir(document->filePath())); // no write can replace it
    EXPECT_FALSE(controller->saveDocument(document));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"could not be saved"_s)) << questions[0].toStdString();
    EXPECT_TRUE(recoveryBytes(recoveryFiles()).contains("A kept"));
    EXPECT_TRUE(document->isEdited());

    // Closing it asks, rather than refusing for ever: Cancel keeps it open with its text; the
    // writer can choose to close without saving.
    answers = {1};
    EXPECT_FALSE(controller->closeDocument(document));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].contains(u"could not be saved"_s)) << questions[1].toStdString();
    ASSERT_TRUE(controller->documents().contains(document));
    EXPECT_EQ(document->script().lines[0].text, u"A kept"_s);
    answers = {0};
    EXPECT_TRUE(controller->closeDocument(document));
    EXPECT_EQ(questions.size(), 3);
}

// A script grown past what a project holds (a long paste) is never written, by a save or by
// autosave: the file would not open again. The writer is told, and the file stays as it was.
TEST_F(DocumentTest, AScriptTooLargeToOpenAgainIsNotSaved) {
    const QString million(1000000, u'x');
    struct Case {
        const char* name;
        QList<ScriptLine> lines;
        QString why;
    };
    const Case cases[] = {
        {"too large a file", QList<ScriptLine>(34, line(Element::action, million)),
         u"The screenplay is too large: saved as a project it would take 32.5 MB, and a project "
         "can hold at most 32 MB."_s},
        {"too long a paragraph",
         {line(Element::scene, u"INT. A"_s), line(Element::action, million + u'x')},
         u"The screenplay is too large: paragraph 2 holds 1000001 characters, and a paragraph "
         "can hold at most 1000000."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptDocument document; // no window: an editor would lay out megabytes of text
        document.updateLines({line(Element::action, u"Small."_s)});
        const QString file = path(u"Long.orlithscript"_s);
        ASSERT_FALSE(document.saveTo(file));
        const QByteArray saved = fileBytes(file);
        QSignalSpy failed(&document, &ScriptDocument::autosaveFailed);

        document.updateLines(c.lines);
        const QString message = u"The document “Long.orlithscript” could not be saved. "_s + c.why +
                                u" Shorten it, or move part of it into another project."_s;
        document.autosave();
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed[0][0].value<FileError>().message, message);
        const std::optional<FileError> error = document.saveTo(file);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, message);
        EXPECT_TRUE(document.isEdited());
        EXPECT_EQ(fileBytes(file), saved);

        // Back within the limits it saves, and opens again.
        document.updateLines(QList<ScriptLine>(30, line(Element::action, million)));
        ASSERT_FALSE(document.saveTo(file));
        EXPECT_FALSE(document.isEdited());
        ScriptDocument reopened;
        EXPECT_FALSE(reopened.readFrom(file));
    }
}

// Autosave leaves the document unedited, but what it wrote was typed in this session: another
// program's version (a sync tool's older copy, a checkout) is put to the user rather than
// taken silently, and the work stays in a recovery copy until they answer.
TEST_F(DocumentTest, AnotherProgramsVersionNeverSilentlyReplacesAutosavedWork) {
    ScriptDocument* document = openFile(u"Synced.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u" typed"_s);
    document->autosave();
    ASSERT_FALSE(document->isEdited());
    QTest::qWait(50);

    answers = {0}; // keep my version
    const QByteArray theirs = projectWith({line(Element::action, u"older copy"_s)});
    writeBytes(document->filePath(), theirs);
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(questions[0].contains(u"changed by another application"_s))
        << questions[0].toStdString();
    EXPECT_EQ(document->script().lines[0].text, u"A typed"_s);
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(recoveryBytes(recoveryFiles()).contains("A typed"));
    document->autosave();
    EXPECT_TRUE(fileBytes(document->filePath()).contains("A typed"));
}

// Escape, or closing the question's window, never chooses the answer that throws the user's
// version away.
TEST_F(DocumentTest, DismissingTheChangedFileQuestionKeepsTheUsersVersion) {
    ScriptDocument* document = openFile(u"Dismiss.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u" mine"_s);
    DocumentController::setQuestion({}); // the real message box
    QString shown;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                shown = box->text();
                QTest::keyClick(box, Qt::Key_Escape);
            }
        }
    });
    dismiss.start(20);
    writeBytes(document->filePath(), projectWith({line(Element::action, u"theirs"_s)}));
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    dismiss.stop();
    EXPECT_TRUE(shown.contains(u"changed by another application"_s)) << shown.toStdString();
    EXPECT_EQ(document->script().lines[0].text, u"A mine"_s);
    EXPECT_TRUE(document->isEdited());
}

// The application ending while the question is open (a logout's SIGTERM) answers nothing:
// neither version is written over, and the work stays in its recovery copy.
TEST_F(DocumentTest, AQuestionEndedByTheApplicationDecidesNothing) {
    ScriptDocument* document = openFile(u"Ended.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u" mine"_s);
    DocumentController::setQuestion({});
    bool shown = false;
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                shown = true;
                box->done(0); // ends it with no button, as quitting ends its loop
            }
        }
    });
    end.start(20);
    const QByteArray theirs = projectWith({line(Element::action, u"theirs"_s)});
    writeBytes(document->filePath(), theirs);
    ASSERT_TRUE(waitFor([&] { return shown; }));
    end.stop();
    EXPECT_TRUE(document->hasExternalChange());
    EXPECT_EQ(document->script().lines[0].text, u"A mine"_s);
    document->autosave(); // as on the way out
    EXPECT_EQ(fileBytes(document->filePath()), theirs);
    EXPECT_TRUE(recoveryBytes(recoveryFiles()).contains("A mine"));
}

// A file name with control characters or marks that reorder text shows them as visible marks
// in the window's title, so the name can neither hide characters nor disguise its extension.
TEST_F(DocumentTest, WindowTitlesShowControlAndReorderingCharactersVisibly) {
    const struct {
        QString name;
        QString title;
    } cases[] = {
        {u"a\u0001b\tc"_s, u"a\u2401b\u2409c[*]"_s},
        {u"cod\u202Etpircs.exe"_s, u"cod\uFFFDtpircs.exe[*]"_s},
        {u"x\u2066y\u2069\u200F\u0085z"_s, u"x\uFFFDy\uFFFD\uFFFD\uFFFDz[*]"_s},
        {u"Ünïcødé 😀 [*]"_s, u"Ünïcødé 😀 [\u2217][*]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ScriptDocument* document =
            openFile(c.name + u".orlithscript"_s, {line(Element::action, u"A"_s)});
        ASSERT_TRUE(document);
        EXPECT_EQ(DocumentWindow::of(document)->windowTitle(), c.title);
    }
}

// A project whose name is not UTF-8 opens, saves and autosaves in place, byte for byte under
// its own name, and its title shows the odd byte as U+FFFD.
TEST_F(DocumentTest, AProjectNamedWithBytesThatAreNotUtf8OpensAndSaves) {
    const QByteArray native = QFile::encodeName(directory.path()) + "/Draft \xff.orlithscript";
    {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
        ASSERT_GE(fd, 0);
        const QByteArray project = projectWith({line(Element::action, u"A"_s)});
        ASSERT_EQ(::write(fd, project.constData(), size_t(project.size())), project.size());
        ::close(fd);
    }
    const QString name = SafeFile::fromNativeName(native);
    auto opened = controller->openDocument(name);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    ScriptDocument* document = opened.value();
    EXPECT_EQ(DocumentWindow::of(document)->windowTitle(), u"Draft \uFFFD[*]"_s);
    viewOf(document)->setSelection({1, 0});
    type(document, u" typed"_s);
    ASSERT_TRUE(controller->saveDocument(document));
    EXPECT_FALSE(document->isEdited());
    const SafeFile::ReadResult saved = SafeFile::read(name);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved.data.contains("A typed"));
    struct stat info {};
    ASSERT_EQ(::stat(native.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    controller->closeDocument(document);
    ::unlink(native.constData()); // a name the temporary folder cannot remove itself
}
