#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// A message across the top of a window, shown whole (wrapped over as many lines as it takes)
// until the writer dismisses it: what the window must say once and must not lose, such as what
// came back after a crash.
class InfoBar : public QFrame {
    Q_OBJECT
public:
    explicit InfoBar(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return m_label; }
    QToolButton* dismissButton() const { return m_dismiss; }

signals:
    void dismissed();

private:
    QLabel* m_label = nullptr;
    QToolButton* m_dismiss = nullptr;
};
