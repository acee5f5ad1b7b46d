#include "theme/brand_accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "orlithAccessibleRole";

class DecorativeAccessible : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const auto r = QAccessible::Role(role.toInt());
    if (r == QAccessible::Graphic)
        return new DecorativeAccessible(widget);
    return new QAccessibleWidget(widget, r);
}

void mark(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

} // namespace

namespace Brand {

void markDecorative(QWidget* widget) {
    mark(widget, QAccessible::Graphic);
}
void markHeading(QWidget* widget) {
    mark(widget, QAccessible::Heading);
}
void markLink(QWidget* widget) {
    mark(widget, QAccessible::Link);
}

} // namespace Brand
