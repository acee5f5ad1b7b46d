#pragma once

#include "typesetter/paginator.h"

#include <QList>
#include <QString>

#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;
class ScriptDocument;

// Printing: the pages the PDF export makes, drawn with QPainter through the same walk over the
// pages as the export (typesetter/page_drawer.h), in the font the typesetter resolved (Courier),
// title page first.
namespace ScriptPrint {

// Letter paper, upright, drawn from the paper's corner, high resolution: the PDF's page.
void setUp(QPrinter& printer);

// The pages, numbered from 1 with the title page counted (as the PDF counts them), that
// `printer` asks for of `count`, in the order they go out: its page range (all pages without
// one), last page first if it says so, and each copy when the printer cannot make copies
// itself (collated or not).
QList<int> sequence(const QPrinter& printer, int count);

// Draws the pages of `sequence` (numbered as above) one after the other. False when the device
// could not be painted on.
bool paint(QPagedPaintDevice& device, const ScriptPDF::Pagination& pages,
           const QList<int>& sequence);

// Every page, in order, once.
int pageCount(const ScriptPDF::Pagination& pages);

// Prints on `printer` the pages of its page range. A printer that prints to a PDF file writes
// the file beside its name and renames it over it once complete, as an export does. The reason
// when it could not print.
std::optional<QString> print(QPrinter& printer, const ScriptPDF::Pagination& pages);

// File › Print…: the system's print dialog for `document`, then the printing; a failure is
// told in a message box over `parent`.
void showPrintDialog(ScriptDocument* document, QWidget* parent);

} // namespace ScriptPrint
