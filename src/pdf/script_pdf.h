#pragma once

#include "base/file_error.h"
#include "model/screenplay.h"
#include "typesetter/paginator.h"
#include "typesetter/pango_measurer.h"
#include "typesetter/typesetting.h"

#include <QByteArray>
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

} // namespace ScriptPDF
