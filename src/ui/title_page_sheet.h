#pragma once

#include "model/screenplay.h"

#include <QDialog>

class BrandButton;
class QCheckBox;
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
    // The page as the controls hold it now.
    TitlePage page() const;

    QCheckBox* enabledToggle() const { return m_enabled; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* authorField() const { return m_author; }
    QPlainTextEdit* contactEditor() const { return m_contact; }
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
    QLineEdit* m_author;
    QPlainTextEdit* m_contact;
    QPushButton* m_cancel;
    BrandButton* m_done;
    bool m_loading = false;

    void edited();
};
