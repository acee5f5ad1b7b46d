#pragma once

class QWidget;

// Roles for screen readers that the widgets do not have by themselves.
namespace Brand {

// Skipped by screen readers: pure decoration.
void markDecorative(QWidget* widget);
// Announced as a heading.
void markHeading(QWidget* widget);
// Announced as a link.
void markLink(QWidget* widget);

} // namespace Brand
