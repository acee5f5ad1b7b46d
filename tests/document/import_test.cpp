#include "document_fixture.h"

#include "interchange/fountain.h"
#include "pdf/script_pdf.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sample(const QString& name) {
    return QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/") + name;
}

struct ImportCase {
    QString sample; // file in tests/data/interchange
    QString name;   // the name it is opened under
};

class ImportTest : public DocumentTest {
protected:
    // A copy of a sample under `name` in the test's folder.
    QString copy(const QString& from, const QString& name) {
        const QString to = path(name);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(sample(from), to));
        return to;
    }

    QList<QWidget*> documentWindows() const {
        QList<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<DocumentWindow*>(widget))
                windows << widget;
        return windows;
    }
};

class ImportFormatTest : public ImportTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportFormatTest, OpensAsAnEditedUntitledDocumentAndNeverWritesTheFile) {
    const QString file = copy(GetParam().sample, GetParam().name);
    const QByteArray original = fileBytes(file);
    QStringList dropped;
    const Result<Screenplay> expected = Formats::read(file, &dropped);
    ASSERT_TRUE(expected.ok());

    auto opened = controller->openDocument(file);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    ScriptDocument* document = opened.value();
    EXPECT_FALSE(document->hasFile());
    EXPECT_EQ(document->displayName(), QFileInfo(file).completeBaseName());
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(document->importedFrom(), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(document->importNote(), Fountain::droppedSummary(dropped));
    // Fountain's sample imports whole; Final Draft's holds styles the model lacks (AllCaps).
    EXPECT_EQ(document->importNote().isEmpty(), !GetParam().sample.endsWith(u".fdx"_s));
    ASSERT_TRUE(DocumentWindow::of(document));
    EXPECT_TRUE(DocumentWindow::of(document)->isVisible());
    EXPECT_EQ(DocumentWindow::of(document)->windowTitle(),
              QFileInfo(file).completeBaseName() + u"[*]"_s);
    EXPECT_TRUE(DocumentWindow::of(document)->isWindowModified());
    // The window's editor holds the import, and showing it changed nothing.
    ASSERT_TRUE(viewOf(document));
    QApplication::processEvents();
    EXPECT_EQ(document->script(), expected.value());
    EXPECT_TRUE(viewOf(document)->toPlainText().startsWith(expected.value().lines[0].text));

    // Autosave keeps the import safe for crash recovery, never in the file it came from.
    document->setAutosaveInterval(50);
    ASSERT_TRUE(waitFor([&] { return !recoveryFiles().isEmpty(); }));
    EXPECT_EQ(fileBytes(file), original);
    EXPECT_TRUE(document->isEdited());

    // Save asks where, proposing a project beside nothing in particular.
    savePath = path(u"Saved/"_s + QFileInfo(file).completeBaseName());
    ASSERT_TRUE(QDir().mkpath(path(u"Saved"_s)));
    ASSERT_TRUE(controller->saveDocument(document));
    EXPECT_EQ(proposals.last(), QFileInfo(file).completeBaseName() + u".orlithscript"_s);
    EXPECT_EQ(document->filePath(), savePath + u".orlithscript"_s);
    EXPECT_FALSE(document->isEdited());
    EXPECT_TRUE(document->importedFrom().isEmpty());
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_EQ(fileBytes(file), original);
    const Result<Screenplay> saved = Screenplay::decoded(fileBytes(document->filePath()));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value(), expected.value());

    // Later edits go to the project, still never to the original.
    viewOf(document)->setSelection({0, 0});
    type(document, u"x"_s);
    ASSERT_TRUE(waitFor([&] { return !document->isEdited(); }));
    EXPECT_TRUE(fileBytes(document->filePath()).contains("\"x"));
    EXPECT_EQ(fileBytes(file), original);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportFormatTest,
                         ::testing::Values(ImportCase{u"feature.fountain"_s, u"feature.fountain"_s},
                                           ImportCase{u"feature.fountain"_s, u"Old Draft.SPMD"_s},
                                           ImportCase{u"harbour.fdx"_s, u"harbour.fdx"_s}),
                         [](const ::testing::TestParamInfo<ImportCase>& info) {
                             return QFileInfo(info.param.name).suffix().toLower().toStdString();
                         });

TEST_F(ImportTest, TheOpenDialogOffersEveryScreenplayAndImports) {
    const QString fountain = copy(u"feature.fountain"_s, u"feature.fountain"_s);
    const QString fdx = copy(u"harbour.fdx"_s, u"harbour.fdx"_s);
    // The dialog remembers its folders in the settings: in the test's folder, not the user's.
    const EnvironmentGuard configHome("XDG_CONFIG_HOME", path(u"config"_s).toUtf8());
    QStringList filters;
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    // Chooses both files each time round until the dialog has taken them, since a dialog that
    // is still setting itself up may not yet; gives up (cancels) after a few seconds.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        filters = dialog->nameFilters();
        if (++tries > 150) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(directory.path());
        // Typed into the name field, as selectFile leaves a focused field alone.
        const QString both = u"\"feature.fountain\" \"harbour.fdx\""_s;
        if (auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
            name->setText(both);
        else
            dialog->selectFile(both);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start();
    controller->openDocument();
    poll.stop();
    EXPECT_LE(tries, 150);
    EXPECT_EQ(filters, QStringList{u"Screenplays (*.orlithscript *.fountain *.spmd *.fdx)"_s});
    ASSERT_EQ(controller->documents().size(), 2);
    EXPECT_EQ(controller->documents()[0]->importedFrom(), QFileInfo(fountain).canonicalFilePath());
    EXPECT_EQ(controller->documents()[1]->importedFrom(), QFileInfo(fdx).canonicalFilePath());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ImportTest, TheSameFileTwiceIsOneImportUntilEitherChanges) {
    const QString file = copy(u"feature.fountain"_s, u"feature.fountain"_s);
    auto first = controller->openDocument(file);
    ASSERT_TRUE(first.ok());
    // Named otherwise, and with the writer's edits in it: still the same import.
    type(first.value(), u"Draft "_s);
    auto again = controller->openDocument(directory.path() + u"/./feature.fountain"_s);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(controller->documents().size(), 1);

    // Changed by another tool since: a new import beside the first, which keeps its edits.
    writeBytes(file, "INT. NEW PLACE - DAY\n\nSomething else.\n");
    auto changed = controller->openDocument(file);
    ASSERT_TRUE(changed.ok());
    ASSERT_NE(changed.value(), first.value());
    EXPECT_EQ(changed.value()->displayName(), u"feature 2"_s);
    EXPECT_EQ(changed.value()->script().lines[0].text, u"INT. NEW PLACE - DAY"_s);
    EXPECT_TRUE(first.value()->script().lines[0].text.startsWith(u"Draft "_s));
    EXPECT_EQ(documentWindows().size(), 2);

    // Once saved as a project, the first is no import any more.
    savePath = path(u"Project"_s);
    ASSERT_TRUE(controller->saveDocument(first.value()));
    writeBytes(file, fileBytes(sample(u"feature.fountain"_s)));
    auto third = controller->openDocument(file);
    ASSERT_TRUE(third.ok());
    EXPECT_NE(third.value(), first.value());
    EXPECT_EQ(controller->documents().size(), 3);
    // The name is free again once the first became "Project".
    EXPECT_EQ(third.value()->displayName(), u"feature"_s);
}

TEST_F(ImportTest, AnUnreadableFileGivesTheReadersMessageAndNoWindow) {
    struct Bad {
        QString name;
        QByteArray bytes; // empty: no such file
        QString says;     // part of the message
    };
    const QList<Bad> cases = {
        {u"Binary.fountain"_s, QByteArray("INT. ROOM\0\0\1", 12), u"is not a text file"_s},
        {u"Broken.fdx"_s, "<FinalDraft DocumentType=\"Script\"><Content><Paragraph>",
         u"ends too early"_s},
        {u"Letter.fdx"_s, "<?xml version=\"1.0\"?><letter/>", u"not a Final Draft document"_s},
        {u"Entity.fdx"_s,
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<FinalDraft><Content><Paragraph Type=\"Action\"><Text>&e;</Text></Paragraph>"
         "</Content></FinalDraft>",
         u"document type"_s},
        {u"Missing.fountain"_s, {}, u"Missing.fountain"_s},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name.toStdString());
        if (!bad.bytes.isEmpty())
            writeBytes(path(bad.name), bad.bytes);
        auto opened = controller->openDocument(path(bad.name));
        ASSERT_FALSE(opened.ok());
        EXPECT_TRUE(opened.error().message.contains(bad.says))
            << opened.error().message.toStdString();
        EXPECT_TRUE(opened.error().message.contains(u'“' + bad.name + u'”'))
            << opened.error().message.toStdString();
    }
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(documentWindows().isEmpty());
    EXPECT_EQ(fileBytes(path(u"Broken.fdx"_s)),
              QByteArray("<FinalDraft DocumentType=\"Script\"><Content><Paragraph>"));
}

// A FIFO or a device named like a screenplay is refused at once, as a project or an import:
// opening one for reading would stop the whole application, and with it every other window and
// the launches handed to it.
TEST_F(ImportTest, AFifoOrDeviceIsRefusedWithoutWaiting) {
    const QStringList fifos{path(u"pipe.fountain"_s), path(u"pipe.orlithscript"_s),
                            path(u"pipe.fdx"_s)};
    for (const QString& fifo : fifos)
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should an open wait for a writer after all, this one comes, so the test ends and fails.
    std::atomic<bool> finished = false;
    std::atomic<int> unblocked = 0;
    std::thread watchdog([&] {
        for (int waited = 0; waited < 100 && !finished; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!finished) {
            for (const QString& fifo : fifos) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++unblocked;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (const QString& name : fifos + QStringList{u"/dev/zero"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto opened = controller->openDocument(name);
        EXPECT_FALSE(opened.ok());
        if (!opened.ok()) {
            EXPECT_TRUE(opened.error().message.contains(u"not a regular file"_s))
                << opened.error().message.toStdString();
        }
    }
    finished = true;
    watchdog.join();
    EXPECT_EQ(unblocked, 0);
    EXPECT_TRUE(controller->documents().isEmpty());
}

// --- Exports ---------------------------------------------------------------------------------

struct ExportCase {
    QString extension; // names the table's entry
    QString title;     // of the failure's alert
};

class ExportTest : public DocumentTest, public ::testing::WithParamInterface<ExportCase> {
protected:
    const FileFormat& format() const { return exportFormat(GetParam().extension); }
    void run(ScriptDocument* document) { document->exportAs(format()); }
    QString withExtension(const QString& base) const { return base + u'.' + GetParam().extension; }
};

TEST_P(ExportTest, WritesTheFileOrReportsTheFailureAndChangesNothingElse) {
    const QList<ScriptLine> lines = {
        line(Element::scene, u"INT. HOUSE - NIGHT"_s),
        line(Element::action, u"A door opens."_s),
        line(Element::character, u"ANNA"_s),
        line(Element::parenthetical, u"(softly)"_s),
        line(Element::dialogue, u"Who’s there?"_s),
        line(Element::shot, u"CLOSE ON THE HANDLE"_s),
        line(Element::transition, u"CUT TO:"_s),
    };
    ScriptDocument* document = openFile(u"My.Script.final.orlithscript"_s, lines);
    ASSERT_TRUE(document);
    const QByteArray project = fileBytes(document->filePath());

    // Replaces an existing file whole; the name gains its extension, and replacing the file of
    // that name is asked first.
    savePath = path(u"Out"_s);
    writeBytes(withExtension(savePath), QByteArray(100000, 'x'));
    answers = {0};
    run(document);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(withExtension(u"“Out"_s) + u"” already exists"_s))
        << questions[0].toStdString();
    questions.clear();
    EXPECT_EQ(proposals.last(), path(withExtension(u"My.Script.final"_s)));
    const QByteArray written = fileBytes(withExtension(savePath));
    ASSERT_FALSE(written.isEmpty());
    if (GetParam().extension == u"pdf"_s) {
        auto pdf = ScriptPDF::render(document->script());
        ASSERT_TRUE(pdf.ok());
        EXPECT_EQ(withoutCreationDate(written), withoutCreationDate(pdf.value()));
    } else {
        EXPECT_EQ(written, format().encode(document->script()).value());
        const Result<Screenplay> back = Formats::read(withExtension(savePath));
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value().lines, lines);
        EXPECT_EQ(back.value().titlePage.title, document->script().titlePage.title);
    }
    EXPECT_FALSE(QFileInfo::exists(savePath)); // only the name with the extension
    EXPECT_FALSE(document->problem());
    EXPECT_FALSE(document->isEdited());
    EXPECT_FALSE(document->undoStack()->canUndo());
    EXPECT_EQ(fileBytes(document->filePath()), project);
    EXPECT_EQ(document->filePath(), path(u"My.Script.final.orlithscript"_s));

    // Cancelled: nothing.
    savePath.clear();
    run(document);
    EXPECT_FALSE(document->problem());

    // A place that cannot be written: the message goes to `problem`, titled for the format.
    writeBytes(path(u"plain"_s), "x");
    savePath = path(withExtension(u"plain/Out"_s));
    run(document);
    ASSERT_TRUE(document->problem());
    EXPECT_TRUE(document->problem()->contains(withExtension(u"Out"_s)))
        << document->problem()->toStdString();
    EXPECT_EQ(document->problemFormat(), &format());
    EXPECT_EQ(document->problemTitle(), GetParam().title);
    EXPECT_FALSE(document->isEdited());
    EXPECT_EQ(fileBytes(path(u"plain"_s)), "x");
    document->setProblem(std::nullopt);

    // Suggested names: an import after its file, an untitled document "Screenplay".
    const QString fountain = path(u"harbour.fountain"_s);
    writeBytes(fountain, "INT. HARBOUR - NIGHT\n\nWaves.\n");
    auto imported = controller->openDocument(fountain);
    ASSERT_TRUE(imported.ok());
    savePath.clear();
    run(imported.value());
    EXPECT_EQ(proposals.last(), withExtension(u"harbour"_s));
    ScriptDocument* untitled = controller->newDocument();
    run(untitled);
    EXPECT_EQ(proposals.last(), withExtension(u"Screenplay"_s));

    // An export of an import leaves it an edited import.
    savePath = path(withExtension(u"FromImport"_s));
    run(imported.value());
    EXPECT_TRUE(QFileInfo::exists(savePath));
    EXPECT_TRUE(imported.value()->isEdited());
    EXPECT_FALSE(imported.value()->hasFile());
    EXPECT_EQ(imported.value()->importedFrom(), QFileInfo(fountain).canonicalFilePath());
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportTest,
                         ::testing::Values(ExportCase{u"pdf"_s, u"Couldn’t export PDF"_s},
                                           ExportCase{u"fountain"_s, u"Couldn’t export Fountain"_s},
                                           ExportCase{u"fdx"_s, u"Couldn’t export Final Draft"_s}),
                         [](const ::testing::TestParamInfo<ExportCase>& info) {
                             return info.param.extension.toStdString();
                         });

} // namespace

namespace {

// The file a screenplay was imported from is never written, not even by an export that the
// dialog proposes under its very name: what the import left out (notes, boneyard) would go.
TEST_F(DocumentTest, AnExportNeverWritesOverTheFileItWasImportedFrom) {
    const QString source = path(u"harbour.fountain"_s);
    const QByteArray original =
        "INT. HARBOUR - NIGHT\n\n[[ask Jo about the boat]]\nWaves.\n/* the old ending */\n";
    writeBytes(source, original);
    auto imported = controller->openDocument(source);
    ASSERT_TRUE(imported.ok());
    ScriptDocument* document = imported.value();
    for (const QString& chosen : {source, path(u"harbour"_s), path(u"./HARBOUR.fountain"_s)}) {
        SCOPED_TRACE(chosen.toStdString());
        if (chosen.contains(u"HARBOUR"_s) && !QFile::exists(chosen))
            continue; // a file system that tells letter case apart
        savePath = chosen;
        answers = {0}; // replace
        document->setProblem(std::nullopt);
        document->exportAs(exportFormat(u"fountain"));
        EXPECT_EQ(fileBytes(source), original);
        ASSERT_TRUE(document->problem());
        EXPECT_TRUE(document->problem()->contains(u"imported from"_s))
            << document->problem()->toStdString();
    }
    // Nor the file another open screenplay was imported from.
    const QString other = path(u"other.fountain"_s);
    writeBytes(other, "EXT. PIER - DAY\n\n[[keep me]]\nGulls.\n");
    ASSERT_TRUE(controller->openDocument(other).ok());
    savePath = other;
    answers = {0};
    document->setProblem(std::nullopt);
    document->exportAs(exportFormat(u"fountain"));
    EXPECT_EQ(fileBytes(other), "EXT. PIER - DAY\n\n[[keep me]]\nGulls.\n");
    EXPECT_TRUE(document->problem());

    // Under another name it is written as usual.
    savePath = path(u"harbour copy.fountain"_s);
    document->setProblem(std::nullopt);
    document->exportAs(exportFormat(u"fountain"));
    EXPECT_FALSE(document->problem());
    EXPECT_TRUE(fileBytes(savePath).contains("Waves."));
    EXPECT_EQ(fileBytes(source), original);
}

} // namespace
