#pragma once

#include <QPushButton>

// The application's own button look: the filled accent look for the main action of a window
// (`primary`), the quiet look otherwise.
class BrandButton : public QPushButton {
    Q_OBJECT
public:
    explicit BrandButton(const QString& text, bool primary = false, QWidget* parent = nullptr);

    bool primary() const { return m_primary; }
    void setPrimary(bool primary);

    // The opacity the whole button is drawn at in its current state.
    qreal opacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    bool m_primary;
    bool m_keyboardFocus = false;
};
