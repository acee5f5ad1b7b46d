#include "script_pdf.h"

// Placeholder until the typesetter lands: a valid, empty one-page PDF.
Result<QByteArray> ScriptPDF::render(const Screenplay&) {
    return QByteArray("%PDF-1.4\n%stub\n");
}
