#pragma once

#include "base/file_error.h"
#include "model/screenplay.h"
#include "typesetter/paginator.h"
#include "typesetter/pango_measurer.h"
#include "typesetter/typesetting.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Turns a screenplay into PDF bytes in the conventional page format: the typesetter places the
// lines (typesetting.h), and a cairo renderer draws them. The page geometry and the page types
// are in typesetter/paginator.h.
namespace ScriptPDF {

// Never fails for any screenplay; fails with FileError::fileWriteUnknown, giving cairo's
// reason, only when cairo cannot make or finish the document. `changed` names the characters
// that the bookmarks and document properties could not hold (the pages print every one).
// `options` says which notes, sections and synopses print.
Result<QByteArray> render(const Screenplay& screenplay, QStringList* changed = nullptr,
                          const PrintOptions& options = {});

// The pages are written as PDF directly, and drawn with cairo only when a font is one the
// writer does not embed. Tests and benchmarks compare the two: false has cairo draw every
// document rendered on the calling thread.
void setDirectPdfWriting(bool enabled);

// Whether `pdf` reads back as a reader first meets a file: the cross-reference table where
// `startxref` says, every object it lists at its offset, every stream as long as its dictionary
// says. A file written directly that does not is drawn with cairo instead.
bool pdfReadsBack(QByteArrayView pdf);

} // namespace ScriptPDF
