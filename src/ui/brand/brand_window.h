#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class BrandButton;
class QVBoxLayout;

// The content of the welcome window and of the About window: a dark 750 × 386 panel with the
// emblem, the wordmark, a headline, a subtitle, the window's buttons and the footer link to the
// maker's web site. The window it sits in can be dragged by its background.
class BrandWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 750;
    static constexpr int height = 386;

    // `primary` runs from the primary button (and Return); "Open Project…" is shown only when
    // `secondary` is given.
    BrandWindow(bool about, std::function<void()> primary, std::function<void()> secondary = {},
                QWidget* parent = nullptr);

    bool about() const { return m_about; }
    BrandButton* primaryButton() const { return m_primaryButton; }
    BrandButton* secondaryButton() const { return m_secondaryButton; }
    QWidget* footerLink() const { return m_footerLink; }

    // The maker's web site as configured at build time: the full address and its host name.
    static QString defaultWebsite();
    static QString defaultWebsiteHost();
    // The address as a web address to open, or nothing when it does not parse as one.
    static std::optional<QUrl> websiteUrl(const QString& address);

    void setWebsite(const QString& address, const QString& host);
    QString website() const { return m_website; }
    // Opens the web site in the default browser; false (and nothing opened) for a bad address.
    bool openWebsite();

    // Where web addresses go; the desktop's browser unless replaced (tests replace it).
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

    // Puts `widget` under the buttons (the welcome window's recent projects).
    void setAccessory(QWidget* widget);
    // What Return does before the primary button: `action` returns false to leave it to it.
    void setReturnAction(std::function<bool()> action) { m_returnAction = std::move(action); }

    QSize sizeHint() const override { return {width, height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool m_about;
    std::function<void()> m_primary;
    std::function<void()> m_secondary;
    std::function<bool()> m_returnAction;
    QVBoxLayout* m_texts = nullptr;
    BrandButton* m_primaryButton = nullptr;
    BrandButton* m_secondaryButton = nullptr;
    QWidget* m_footerLink = nullptr;
    QString m_website;
    QString m_websiteHost;
    std::optional<QPoint> m_pressedAt;  // the left button's press, until a drag starts
    std::optional<QPoint> m_dragOffset; // moving the window ourselves
};
