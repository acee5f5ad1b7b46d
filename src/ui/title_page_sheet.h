#pragma once

#include "model/screenplay.h"

#include <QDialog>

class BrandButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet that edits a title page. It shows a working copy and reports every edit of it;
// "Done" (Return) and "Cancel" (Escape) say how it ended, the owner decides what that means.
class TitlePageSheet : public QDialog {
    Q_OBJECT
public:
    explicit TitlePageSheet(QWidget* parent = nullptr);

    // Shows `page` in the controls without reporting it as an edit.
    void setPage(const TitlePage& page);
    // The page as the controls hold it now: each text as typed, keeping the emphasis of the
    // characters it kept, and whatever the sheet does not show (entries under other names) as
    // setPage gave it.
    TitlePage page() const;

    QCheckBox* enabledToggle() const { return m_enabled; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* creditField() const { return m_credit; }
    QLineEdit* authorField() const { return m_author; }
    QPlainTextEdit* sourceEditor() const { return m_source; }
    QLineEdit* draftDateField() const { return m_draftDate; }
    QPlainTextEdit* contactEditor() const { return m_contact; }
    QLineEdit* copyrightField() const { return m_copyright; }
    QPlainTextEdit* notesEditor() const { return m_notes; }
    // Names the entries kept under other names; hidden when there are none.
    QLabel* keptLabel() const { return m_kept; }
    QPushButton* cancelButton() const { return m_cancel; }
    BrandButton* doneButton() const { return m_done; }

signals:
    void pageEdited(const TitlePage& page);
    void doneChosen();
    void cancelChosen();

public slots:
    void reject() override;

private:
    QCheckBox* m_enabled;
    QLineEdit* m_title;
    QLineEdit* m_credit;
    QLineEdit* m_author;
    QPlainTextEdit* m_source;
    QLineEdit* m_draftDate;
    QPlainTextEdit* m_contact;
    QLineEdit* m_copyright;
    QPlainTextEdit* m_notes;
    QLabel* m_kept;
    QPushButton* m_cancel;
    BrandButton* m_done;
    bool m_loading = false;
    TitlePage m_shown; // the page setPage gave
    // What each control showed when setPage filled it, by TitleField.
    std::array<QString, titleFieldCount> m_shownTexts;

    QString controlText(TitleField field) const;
    void edited();
};
