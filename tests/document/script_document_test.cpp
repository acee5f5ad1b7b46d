/*
 * Drives script documents through typing, saving, autosaving, reverting, closing and exporting,
 * then compares the bytes on disk with the lines, selection and edited state in the open editor.
 * The first test uses a bare document and editor; the others go through the fixture's controller,
 * which replaces the dialogs. A test sets savePath and answers before the step that will ask, and
 * afterwards reads what was asked from proposals and questions. Answers are button indexes used up
 * in order. File watching and timed autosaves need the event loop, so their results are awaited
 * rather than checked straight away.
 */
#include "document_fixture.h"

#include "formats/file_formats.h"
#include "pdf/script_pdf.h"

#include <QCheckBox>
#include <QDialog>
#include <QSignalSpy>

// Uses no controller or file: the bytes go straight to read(), which gives back an error on
// failure and nothing on success, so EXPECT_TRUE below means the input was refused.
TEST(ScriptDocumentModel, ReadingReloadsAnOpenEditorAndAFailureChangesNothing) {
    testApplication();
    ScriptDocument document;
    ScriptEditor editor(&document);
    editor.show();
    ScriptTextView* view = editor.textView();
    QTest::keyClicks(view, u"INT. HOUSE"_s);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, u"Rain."_s);

    const QList<ScriptLine> before = document.script().lines;
    const QString textBefore = view->toPlainText();
    // Two different refusals: the first is not complete JSON, the second parses but carries a
    // version the reader does not accept. Both must be caught before any line is replaced, since
    // the editor is showing the old ones.
    for (const QByteArray& bad : {QByteArray("{"), QByteArray("{\"version\": 99}")}) {
        EXPECT_TRUE(document.read(bad));
        EXPECT_EQ(document.script().lines, before);
        EXPECT_EQ(view->toPlainText(), textBefore);
    }

    ASSERT_FALSE(document.read(
        projectWith({line(Element::character, u"ANNA"_s), line(Element::dialogue, u"Hello."_s)})));
    EXPECT_EQ(view->toPlainText(), u"ANNA\nHello."_s);
    // Loading puts the caret at the start. The active element is therefore that of the first line,
    // character, while trailing() gives dialogue, the element of the last line.
    EXPECT_EQ(view->selection(), (TextSelection{0, 0}));
    EXPECT_EQ(view->trailing(), Element::dialogue);
    EXPECT_EQ(document.activeElement(), Element::character);
    EXPECT_FALSE(document.isEdited());
    // Loading is not an edit: if the old undo steps survived, undoing would apply them to text
    // they were not made for.
    EXPECT_FALSE(document.undoStack()->canUndo());
}

// --- Files, windows and the controller -------------------------------------------------------

TEST_F(DocumentTest, SaveWritesTheWholeFileAtomically) {
    ScriptDocument* document = controller->newDocument();
    type(document, u"EXT. ROAD"_s);
    EXPECT_TRUE(document->isEdited());
    // The chosen name has no extension; the save adds it, so the document ends up at
    // Road.orlithscript and its display name drops it again.
    savePath = path(u"Road"_s);
    ASSERT_TRUE(controller->saveDocument(document));
    EXPECT_EQ(proposals, QStringList{u"Untitled.orlithscript"_s});
    EXPECT_EQ(document->filePath(), path(u"Road.orlithscript"_s));
    EXPECT_EQ(document->displayName(), u"Road"_s);
    EXPECT_FALSE(document->isEdited());
    // The bytes on disk are exactly what data() returns, with nothing added by the save itself.
    EXPECT_EQ(fileBytes(document->filePath()), document->data());
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(directory.path()).entryList(QDir::Files), QStringList{u"Road.orlithscript"_s});

    // A place that cannot be written gives a message naming the file and changes nothing.
    writeBytes(path(u"plain"_s), "x");
    // "plain" is a regular file, so no path below it can be created. saveTo() returns the error
    // and asks nothing, which is why only the controller's later attempt is counted in questions.
    EXPECT_TRUE(document->saveTo(path(u"plain/Inside.orlithscript"_s)));
    EXPECT_EQ(document->filePath(), path(u"Road.orlithscript"_s));
    savePath = path(u"plain/Inside.orlithscript"_s);
    // Makes the document edited again, so that the failed save can be seen to leave that state
    // alone and to keep the new text out of Road.orlithscript.
    type(document, u"!"_s);
    EXPECT_FALSE(controller->saveDocumentAs(document));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"Inside.orlithscript"_s)) << questions[0].toStdString();
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(fileBytes(path(u"Road.orlithscript"_s)).contains("ROAD!"), false);
}

TEST_F(DocumentTest, AutosaveWritesInPlaceAfterTheLastEdit) {
    ScriptDocument* document = openFile(u"Pilot.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    // Two waits of 120 ms add up to 240 ms, past the 200 ms interval counted from the first edit
    // but not from the second. The file being unchanged after both therefore proves that typing
    // restarts the timer.
    document->setAutosaveInterval(200);
    const QByteArray original = fileBytes(document->filePath());
    // Places the caret after the "A"; a newly opened document has it at 0, where typing would give
    // "bA".
    viewOf(document)->setSelection({1, 0});
    type(document, u"b"_s);
    QTest::qWait(120);
    type(document, u"c"_s); // restarts the interval
    QTest::qWait(120);
    EXPECT_EQ(fileBytes(document->filePath()), original);
    EXPECT_TRUE(document->isEdited());
    ASSERT_TRUE(waitFor([&] { return !document->isEdited(); }));
    // The quotes are part of the match, so the whole text of the line must be Abc and not just
    // begin with it.
    EXPECT_TRUE(fileBytes(document->filePath()).contains("\"Abc\""));
    // Its own write is no change on disk.
    QTest::qWait(300);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(document->script().lines, (QList<ScriptLine>{line(Element::action, u"Abc"_s)}));
    // Closing an edited document with a file writes it without asking.
    type(document, u"d"_s);
    // Closes before the 200 ms have passed, so the pending edit reaches the file through the close
    // and not through the timer.
    controller->closeDocument(document);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(fileBytes(path(u"Pilot.orlithscript"_s)).contains("\"Abcd\""));
}

TEST_F(DocumentTest, AutosaveWaitsTwoSecondsByDefault) {
    ScriptDocument* document = openFile(u"Slow.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    const QByteArray original = fileBytes(document->filePath());
    type(document, u"x"_s);
    // The two waits bracket the default: nothing may be written by 1.6 s, and the write must
    // arrive within the next 1.5 s, that is by about 3.1 s. The margins leave room for a slow
    // machine.
    QTest::qWait(1600);
    EXPECT_EQ(fileBytes(document->filePath()), original);
    ASSERT_TRUE(waitFor([&] { return !document->isEdited(); }, 1500));
    EXPECT_NE(fileBytes(document->filePath()), original);
}

TEST_F(DocumentTest, RevertRestoresTheSavedVersionIntoTheOpenEditor) {
    ScriptDocument* document =
        openFile(u"Draft.orlithscript"_s,
                 {line(Element::scene, u"INT. HOUSE"_s), line(Element::action, u"Quiet."_s)});
    ASSERT_TRUE(document);
    // "INT. HOUSE" has 10 characters and the line break is one more, so "Quiet." covers 11 to 17
    // and the caret stands at its end.
    viewOf(document)->setSelection({17, 0});
    type(document, u" Too quiet."_s);
    // Once this has run, reading the file again would bring back the edit. Reverting must
    // therefore use the version from before the autosave.
    document->autosave(); // the file now holds the edit
    EXPECT_TRUE(fileBytes(document->filePath()).contains("Too quiet."));
    // Index 0 confirms the revert.
    answers = {0};
    ASSERT_TRUE(controller->revertDocument(document));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(viewOf(document)->toPlainText(), u"INT. HOUSE\nQuiet."_s);
    EXPECT_EQ(viewOf(document)->selection(), (TextSelection{0, 0}));
    EXPECT_FALSE(document->isEdited());
    // Reverting also puts the restored version on disk; otherwise the file would still hold the
    // edit while the document counts as unedited.
    EXPECT_FALSE(fileBytes(document->filePath()).contains("Too quiet."));
}

TEST_F(DocumentTest, AFileThatFailsToOpenMakesNoWindow) {
    writeBytes(path(u"Broken.orlithscript"_s), "{ not json");
    auto broken = controller->openDocument(path(u"Broken.orlithscript"_s));
    ASSERT_FALSE(broken.ok());
    // Content that cannot be parsed is reported with its own code, and the message names the file
    // so the user can tell which one failed.
    EXPECT_EQ(broken.error().code, FileError::readerError);
    EXPECT_TRUE(broken.error().message.contains(u"Broken.orlithscript"_s));
    auto missing = controller->openDocument(path(u"Missing.orlithscript"_s));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.contains(u"Missing.orlithscript"_s));
    EXPECT_TRUE(controller->documents().isEmpty());
    // The controller's list could be empty while a window was left behind, so the application's
    // top-level widgets are searched too. The cast gives null for a widget of another type.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<DocumentWindow*>(widget), nullptr);
}

TEST_F(DocumentTest, OpeningAnOpenFileFindsItsDocument) {
    ScriptDocument* first = openFile(u"Same.orlithscript"_s, {line(Element::action, u"A"_s)});
    // The extra "/./" spells the same path differently. Comparing the strings as given would open
    // a second document on one file, and the two would then write over each other.
    auto again = controller->openDocument(directory.path() + u"/./Same.orlithscript"_s);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), first);
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->document(path(u"Same.orlithscript"_s)), first);
}

TEST_F(DocumentTest, UntitledDocumentsAreNumbered) {
    ScriptDocument* one = controller->newDocument();
    ScriptDocument* two = controller->newDocument();
    ScriptDocument* three = controller->newDocument();
    EXPECT_EQ(one->displayName(), u"Untitled"_s);
    EXPECT_EQ(two->displayName(), u"Untitled 2"_s);
    EXPECT_EQ(three->displayName(), u"Untitled 3"_s);
    // Closing frees the name without a number. The next document takes it although 2 and 3 are
    // still open, so numbering reuses the gap instead of counting on to 4.
    controller->closeDocument(one);
    EXPECT_EQ(controller->newDocument()->displayName(), u"Untitled"_s);
}

TEST_F(DocumentTest, WindowIsDarkSizedAndTitled) {
    ScriptDocument* document = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(document);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->centralWidget()->size(), DocumentWindow::contentSize);
    EXPECT_EQ(window->centralWidget()->minimumSize(), DocumentWindow::minimumContentSize);
    // Lightness runs from 0 to 255, so anything below 40 is close to black.
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 40);
    // Qt shows its modified marker in place of [*], and windowTitle() returns the text with the
    // placeholder still in it. Without the placeholder, the modified state would not show in the
    // title.
    EXPECT_EQ(window->windowTitle(), u"Untitled[*]"_s);
    EXPECT_FALSE(window->isWindowModified());
    type(document, u"x"_s);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->focusWidget(), viewOf(document));
}

TEST_F(DocumentTest, ClosingAnEditedUntitledDocumentAsks) {
    ScriptDocument* document = controller->newDocument();
    // A document without a file has nowhere to autosave to, so after the interval its text goes to
    // a recovery file instead. The short interval makes that file appear before the close is
    // tried.
    document->setAutosaveInterval(50);
    type(document, u"Keep me"_s);
    ASSERT_TRUE(waitFor([&] { return recoveryFiles().size() == 1; }));
    answers = {2}; // Cancel
    // Cancelling makes closeDocument() return false and leaves both the document and its visible
    // window in place.
    EXPECT_FALSE(controller->closeDocument(document));
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_TRUE(DocumentWindow::of(document)->isVisible());
    answers = {0}; // Save…
    savePath = path(u"Kept.orlithscript"_s);
    EXPECT_TRUE(controller->closeDocument(document));
    EXPECT_TRUE(fileBytes(savePath).contains("Keep me"));
    // The recovery file goes once the text is safely in a chosen file, and below also when the
    // text is dropped. Left behind, it would offer text the user has already dealt with.
    EXPECT_TRUE(recoveryFiles().isEmpty());

    ScriptDocument* other = controller->newDocument();
    other->setAutosaveInterval(50);
    type(other, u"Drop me"_s);
    ASSERT_TRUE(waitFor([&] { return recoveryFiles().size() == 1; }));
    answers = {1}; // Don't Save
    EXPECT_TRUE(controller->closeDocument(other));
    EXPECT_TRUE(recoveryFiles().isEmpty());
    // One question for each attempt to close: cancelled, saved and dropped.
    EXPECT_EQ(questions.size(), 3);
}

TEST_F(DocumentTest, AChangeOnDiskReloadsAnUneditedDocument) {
    ScriptDocument* document = openFile(u"Shared.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    // Moves the caret away from 0, so the check below shows that the reload resets it.
    viewOf(document)->setSelection({1, 0});
    QTest::qWait(50);
    writeBytes(document->filePath(), projectWith({line(Element::action, u"From elsewhere"_s)}));
    ASSERT_TRUE(waitFor([&] { return document->script().lines[0].text == u"From elsewhere"_s; }));
    EXPECT_EQ(viewOf(document)->toPlainText(), u"From elsewhere"_s);
    EXPECT_EQ(viewOf(document)->selection(), (TextSelection{0, 0}));
    EXPECT_FALSE(document->isEdited());
    EXPECT_TRUE(questions.isEmpty());

    // A second change is seen as well: the watch survives the other program's write.
    writeBytes(document->filePath(), projectWith({line(Element::action, u"Again"_s)}));
    EXPECT_TRUE(waitFor([&] { return document->script().lines[0].text == u"Again"_s; }));
}

TEST_F(DocumentTest, AChangeOnDiskWhileEditedAsksAndNeverOverwritesSilently) {
    ScriptDocument* document = openFile(u"Both.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    // A minute is longer than the test runs, so no timed autosave can write between the steps; the
    // writes come only from the explicit calls.
    document->setAutosaveInterval(60000);
    viewOf(document)->setSelection({1, 0});
    type(document, u" mine"_s);
    const QByteArray theirs = projectWith({line(Element::action, u"theirs"_s)});
    answers = {0}; // keep my version
    writeBytes(document->filePath(), theirs);
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_EQ(document->script().lines[0].text, u"A mine"_s);
    // Keeping this version is only a decision. The other program's bytes stay on disk until the
    // next save.
    EXPECT_EQ(fileBytes(document->filePath()), theirs);
    // Keeping means the next save writes this version, as chosen.
    document->autosave();
    EXPECT_TRUE(fileBytes(document->filePath()).contains("A mine"));

    // The document was just written, so it needs a new edit for the next change on disk to be a
    // conflict; an unedited document would reload without asking.
    answers = {1}; // reload
    type(document, u"!"_s);
    writeBytes(document->filePath(), theirs);
    ASSERT_TRUE(waitFor([&] { return questions.size() == 2; }));
    EXPECT_EQ(document->script().lines[0].text, u"theirs"_s);
    EXPECT_EQ(viewOf(document)->toPlainText(), u"theirs"_s);
    EXPECT_FALSE(document->isEdited());
}

TEST_F(DocumentTest, AutosaveDoesNotWriteOverAnUnseenChange) {
    ScriptDocument* document = openFile(u"Race.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    type(document, u"x"_s);
    const QByteArray theirs = projectWith({line(Element::action, u"theirs"_s)});
    answers = {1};
    writeBytes(document->filePath(), theirs);
    // The event loop has not run since the write, so the watcher's notice is still undelivered.
    // The autosave has to compare the file on disk for itself before writing, or it would destroy
    // the other version.
    document->autosave(); // before the watcher has told the document
    EXPECT_EQ(fileBytes(document->filePath()), theirs);
    // Answer 1 chooses the version on disk, which then replaces the typed text.
    EXPECT_TRUE(waitFor([&] { return document->script().lines[0].text == u"theirs"_s; }));
}

TEST_F(DocumentTest, ExportWritesThePDFAndReportsFailuresInProblem) {
    ScriptDocument* document =
        openFile(u"My.Script.final.orlithscript"_s, {line(Element::scene, u"INT. HOUSE"_s)});
    ASSERT_TRUE(document);
    savePath = path(u"Out.pdf"_s);
    writeBytes(savePath, "old content that is longer than the new one, to see a full replace");
    document->exportAs(exportFormat(u"pdf"));
    // Only the last extension is exchanged; the other dots belong to the name. The proposal stays
    // in the document's own folder.
    EXPECT_EQ(proposals.last(), path(u"My.Script.final.pdf"_s));
    auto pdf = ScriptPDF::render(document->script());
    ASSERT_TRUE(pdf.ok());
    // The two PDFs are rendered at different moments, so their creation dates are removed before
    // the comparison.
    EXPECT_EQ(withoutCreationDate(fileBytes(savePath)), withoutCreationDate(pdf.value()));
    EXPECT_FALSE(document->problem());
    // Exporting writes a copy in another format, so it leaves no edit and no undo step in the
    // document.
    EXPECT_FALSE(document->isEdited());
    EXPECT_FALSE(document->undoStack()->canUndo());

    // An empty path stands for a dismissed file dialog, which is not a failure and sets no
    // problem.
    savePath.clear(); // cancelled
    document->exportAs(exportFormat(u"pdf"));
    EXPECT_FALSE(document->problem());

    writeBytes(path(u"file"_s), "x");
    // The parent is a regular file, so the write fails. The failure reaches the user through
    // problem(), with the file's name in the text.
    savePath = path(u"file/Out.pdf"_s);
    document->exportAs(exportFormat(u"pdf"));
    ASSERT_TRUE(document->problem());
    EXPECT_TRUE(document->problem()->contains(u"Out.pdf"_s));

    ScriptDocument* untitled = controller->newDocument();
    savePath.clear();
    untitled->exportAs(exportFormat(u"pdf"));
    // Without a file there is no name or folder to build on, so a fixed name is proposed rather
    // than "Untitled".
    EXPECT_EQ(proposals.last(), u"Screenplay.pdf"_s);
}

// A PDF of a script with notes or an outline asks first what of them to print; each is off
// until ticked, Cancel writes nothing, and a script without them is not asked about.
TEST_F(DocumentTest, ExportPdfAsksWhetherToPrintNotesSectionsAndSynopses) {
    ScriptDocument* document =
        openFile(u"Notes.orlithscript"_s,
                 {line(Element::section, u"ACT ONE"_s), line(Element::scene, u"INT. HOUSE"_s),
                  line(Element::note, u"Shorter?"_s), line(Element::action, u"Rain."_s)});
    ASSERT_TRUE(document);
    savePath = path(u"Notes.pdf"_s);
    // Runs pending events before looking the sheet up by object name, so that it has been created
    // by then. Each export needs a new lookup, because the sheet from the one before has been
    // closed.
    auto sheet = [&] {
        QApplication::processEvents();
        return DocumentWindow::of(document)->findChild<QDialog*>(u"PrintOptionsSheet"_s);
    };
    document->exportAs(exportFormat(u"pdf"));
    QDialog* asked = sheet();
    ASSERT_TRUE(asked);
    const QList<QCheckBox*> boxes = asked->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    for (QCheckBox* box : boxes)
        EXPECT_FALSE(box->isChecked());
    asked->reject();
    // The export continues from the event loop after the sheet closes, so a file written by
    // mistake would appear only once events have run.
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(savePath));

    document->exportAs(exportFormat(u"pdf"));
    asked = sheet();
    ASSERT_TRUE(asked);
    asked->findChildren<QCheckBox*>()[0]->setChecked(true); // notes
    asked->accept();
    QApplication::processEvents();
    // The first option corresponds to the first check box, the one ticked above.
    auto withNotes = ScriptPDF::render(document->script(), nullptr, PrintOptions{true});
    ASSERT_TRUE(withNotes.ok());
    EXPECT_EQ(withoutCreationDate(fileBytes(savePath)), withoutCreationDate(withNotes.value()));
    // Guards the comparison above: if notes made no difference to the PDF, it would pass even with
    // the tick ignored.
    EXPECT_NE(withoutCreationDate(withNotes.value()),
              withoutCreationDate(ScriptPDF::render(document->script()).value()));

    // A scene heading alone gives nothing to ask about, so the file exists as soon as exportAs()
    // returns, with no events processed in between.
    ScriptDocument* plain =
        openFile(u"Plain.orlithscript"_s, {line(Element::scene, u"INT. HOUSE"_s)});
    ASSERT_TRUE(plain);
    savePath = path(u"Plain.pdf"_s);
    plain->exportAs(exportFormat(u"pdf"));
    EXPECT_TRUE(QFile::exists(savePath));
}

// Written all the same, and said in one sentence for the window to show.
TEST_F(DocumentTest, AnExportSaysWhatTheFormatCouldNotHold) {
    ScriptLine heading = line(Element::scene, u"INT. HOUSE"_s);
    // The literal is split because a hex escape takes in all the hex digits that follow: "\x012"
    // would be the single character 0x12 and not U+0001 followed by a 2.
    heading.sceneNumber = u"1\x01"_s + u"2"_s;
    ScriptDocument* document =
        openFile(u"Odd.orlithscript"_s, {heading, line(Element::action, u"Rain."_s)});
    ASSERT_TRUE(document);
    QStringList notes;
    QObject::connect(document, &ScriptDocument::exported, document,
                     [&](const QString&, const QString& note) { notes << note; });
    savePath = path(u"Odd.fdx"_s);
    document->exportAs(exportFormat(u"fdx"));
    // A loss in the format is not a failure. The file is written and the loss is told through the
    // exported signal, while problem() stays unset.
    EXPECT_FALSE(document->problem());
    const QString expected =
        u"“Odd.fdx” was written. Not exported as it was: scene 1’s number, written as “1�2”."_s;
    EXPECT_EQ(notes, QStringList{expected});
    // XML does not allow U+0001, so writing it unchanged would give a file that cannot be read
    // back. The replacement character in the expected text is what avoids that.
    EXPECT_TRUE(Formats::read(savePath).ok());
    // Nothing to say: nothing shown.
    savePath = path(u"Odd.pdf"_s);
    document->exportAs(exportFormat(u"pdf"));
    // The signal is sent for this export as well, but with an empty note, so a listener must treat
    // empty as nothing to show.
    EXPECT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.last(), QString());
}

// A new user's first session: a screenplay made with typing, Tab and Return only, saved, closed,
// reopened, and its element changes undone and redone.
TEST_F(DocumentTest, AScreenplayMadeWithTheKeysSurvivesSavingAndReopening) {
    ScriptDocument* document = controller->newDocument();
    ScriptTextView* view = viewOf(document);
    // Typed in lower case on purpose: the capitals in the expected lines come from the formatting
    // applied as each line is left with Return.
    type(document, u"int. lighthouse - night"_s);
    QTest::keyClick(view, Qt::Key_Return);
    type(document, u"Rain."_s);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Tab);
    type(document, u"mara"_s);
    QTest::keyClick(view, Qt::Key_Return);
    type(document, u"Nobody comes out here."_s);
    QTest::keyClick(view, Qt::Key_Return);
    // After a line of dialogue, four presses of Tab on the empty new line step through the
    // elements to transition. The count depends on the order in which Tab goes through them.
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    type(document, u"cut to:"_s);
    QTest::keyClick(view, Qt::Key_Return);
    const QList<ScriptLine> expected = {
        line(Element::scene, u"INT. LIGHTHOUSE - NIGHT"_s),
        line(Element::action, u"Rain."_s),
        line(Element::character, u"MARA"_s),
        line(Element::dialogue, u"Nobody comes out here."_s),
        line(Element::transition, u"CUT TO:"_s),
        line(Element::scene, QString()),
    };
    // What is saved lacks the empty scene line that the last Return opened, leaving five of the
    // six lines.
    QList<ScriptLine> saved = expected.mid(0, 5);
    saved[4].text = u"cut to:"_s; // undoing Return takes its formatting back too
    ASSERT_EQ(document->script().lines, expected);

    savePath = path(u"Lighthouse.orlithscript"_s);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); // the last Return
    ASSERT_TRUE(controller->saveDocument(document));
    EXPECT_EQ(DocumentWindow::of(document)->windowTitle(), u"Lighthouse[*]"_s);
    controller->closeDocument(document);
    // Objects given to deleteLater() go only when their deferred delete event is delivered.
    // Sending those events now removes what the close left pending before the same file is opened
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(questions.isEmpty());

    auto reopened = controller->openDocument(savePath);
    ASSERT_TRUE(reopened.ok());
    ScriptDocument* again = reopened.value();
    EXPECT_EQ(again->script().lines, saved);
    EXPECT_FALSE(again->isEdited());
    ScriptTextView* view2 = viewOf(again);
    // The heading has 23 characters and its line break makes 24, so "Rain." starts at 24 and the
    // caret stands after "Ra".
    view2->setSelection({26, 0}); // in "Rain."
    QTest::keyClick(view2, Qt::Key_Tab);
    EXPECT_EQ(again->script().lines[1].element, Element::character);
    QTest::keyClick(view2, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(again->script().lines[1].element, Element::action);
    // Undoing back to the state that was loaded clears the edited mark again, and redoing sets it;
    // the mark follows the position in the undo history.
    EXPECT_FALSE(again->isEdited());
    QTest::keyClick(view2, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(again->script().lines[1].element, Element::character);
    EXPECT_TRUE(again->isEdited());
}

TEST_F(DocumentTest, LeavingTheWindowWritesAtOnce) {
    ScriptDocument* document = openFile(u"Leave.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    // With a minute's interval, a write within the two seconds awaited below can only come from
    // leaving the window.
    document->setAutosaveInterval(60000);
    DocumentWindow::of(document)->activateWindow();
    // The window must really be active first, since otherwise activating the other one would take
    // nothing away from it.
    ASSERT_TRUE(waitFor([&] { return DocumentWindow::of(document)->isActiveWindow(); }));
    type(document, u"x"_s);
    ScriptDocument* other = controller->newDocument();
    DocumentWindow::of(other)->activateWindow();
    ASSERT_TRUE(waitFor([&] { return !document->isEdited(); }, 2000));
    EXPECT_TRUE(fileBytes(document->filePath()).contains("\"xA\""));
    EXPECT_EQ(controller->currentDocument(), other);
}

TEST_F(DocumentTest, AnUnreadableOrDeletedFileKeepsTheDocumentsVersion) {
    ScriptDocument* document = openFile(u"Gone.orlithscript"_s, {line(Element::action, u"A"_s)});
    ASSERT_TRUE(document);
    document->setAutosaveInterval(60000);
    writeBytes(document->filePath(), "{ broken");
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(questions[0].contains(u"can’t be read"_s)) << questions[0].toStdString();
    EXPECT_EQ(document->script().lines, (QList<ScriptLine>{line(Element::action, u"A"_s)}));
    // Nothing was typed, yet the document counts as edited, because its version is no longer the
    // one on disk.
    EXPECT_TRUE(document->isEdited());
    // Leaving the file (the default answer): nothing is written over it, not even by Save,
    // which asks again; the version is kept for recovery meanwhile.
    document->autosave();
    EXPECT_EQ(fileBytes(document->filePath()), "{ broken");
    EXPECT_FALSE(controller->saveDocument(document));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(fileBytes(document->filePath()), "{ broken");
    // Although this document has a file, it may not write there now, so its text goes to recovery
    // as that of an untitled document does.
    EXPECT_EQ(recoveryFiles().size(), 1);
    // Saving this version in its place, when chosen.
    answers = {0};
    EXPECT_TRUE(controller->saveDocument(document));
    EXPECT_EQ(questions.size(), 3);
    EXPECT_TRUE(fileBytes(document->filePath()).contains("\"A\""));
    EXPECT_FALSE(document->isEdited());

    // Deleted: closing asks whether to write it again.
    type(document, u"x"_s);
    QFile::remove(document->filePath());
    // Waits until the document knows of the deletion, so the autosave that follows is tested
    // against a noticed change.
    ASSERT_TRUE(waitFor([&] { return document->hasExternalChange(); }));
    document->autosave();
    // An autosave does not bring a deleted file back; that is left to the user's answer when
    // closing.
    EXPECT_FALSE(QFile::exists(path(u"Gone.orlithscript"_s)));
    // Each close takes one answer: the first returns false and keeps the document, the second
    // writes the file again and closes.
    answers = {2, 0}; // Cancel, then Save
    EXPECT_FALSE(controller->closeDocument(document));
    EXPECT_TRUE(controller->closeDocument(document));
    EXPECT_TRUE(fileBytes(path(u"Gone.orlithscript"_s)).contains("\"xA\""));
}
