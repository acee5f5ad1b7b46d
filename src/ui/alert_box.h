#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;

// A warning with one OK button, laid out as the desktop's message boxes are: an icon, a bold
// title and a message below it. The texts are shown as they are, never as markup. Built of our
// own labels so that nothing depends on a message box's private parts.
class AlertBox : public QDialog {
    Q_OBJECT

public:
    explicit AlertBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString informativeText() const;
    void setInformativeText(const QString& text);
    void setIconPixmap(const QPixmap& pixmap);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* okButton() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;

    // Fixes the size to what the texts need, as wide as the title bar's caption.
    void fit();
};
