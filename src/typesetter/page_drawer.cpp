/*
 * Replays a finished pagination into a drawer and cuts lines into runs of one face. The title
 * page, when there is one, is put ahead of the body pages, so a page's number is its place in that
 * joined list plus one. A false from the drawer at either end of a page ends the drawing at once.
 */
#include "typesetter/page_drawer.h"

#include "base/text_util.h"
#include "model/style_runs.h"
#include "typesetter/typesetting.h"

namespace ScriptPDF {

int pageCount(const Pagination& pages) {
    return int(pages.pages.size()) + (pages.titlePage ? 1 : 0);
}

bool drawPages(const Pagination& pages, PageDrawer& drawer, const QList<int>& sequence) {
    QList<const Page*> all;
    if (pages.titlePage)
        all.append(&*pages.titlePage);
    for (const Page& page : pages.pages)
        all.append(&page);
    for (const int n : sequence) {
        if (n < 1 || n > all.size())
            continue;
        if (!drawer.beginPage(n))
            return false;
        const Page& page = *all[n - 1];
        bool styled = false;
        for (qsizetype k = 0; k < page.lines.size(); ++k) {
            const PlacedLine& line = page.lines[k];
            // Placed lines measure y upwards from the page's bottom, the drawer downwards from its
            // top: a baseline at 708 is passed as the page height less 708.
            drawer.drawLine(line, k, line.x, mediaBox.height - line.y);
            styled = styled || !line.styles.isEmpty();
        }
        if (styled) {
            for (const PlacedLine& line : page.lines) {
                // An underline's y is its middle, so half the thickness comes off to reach the top
                // edge.
                for (const Underline& u : underlines(line))
                    drawer.drawRule(
                        {u.x, mediaBox.height - u.y - u.thickness / 2, u.width, u.thickness});
            }
        }
        if (!drawer.endPage())
            return false;
    }
    return true;
}

bool drawPages(const Pagination& pages, PageDrawer& drawer) {
    QList<int> all(pageCount(pages));
    for (qsizetype n = 0; n < all.size(); ++n)
        all[n] = int(n + 1);
    return drawPages(pages, drawer, all);
}

// The runs view the line's own text, so the line must outlive them. A line of nothing but line
// breaks gives none.
QList<TextRun> textRuns(const PlacedLine& line) {
    qsizetype end = line.text.size();
    while (end > 0 && isNewline(line.text[end - 1].unicode()))
        --end;
    const QStringView text = QStringView(line.text).first(end);
    const QList<quint8> styles = StyleRuns::perCharacter(line.styles, text.size());
    // Underlining is masked out, so a change in it alone does not split a piece.
    constexpr quint8 faceBits = TextStyle::bold | TextStyle::italic;
    QList<TextRun> out;
    double columns = 0; // characters before the piece, a surrogate pair being one
    for (qsizetype i = 0; i < text.size();) {
        const quint8 face = styles[i] & faceBits;
        qsizetype j = i + 1;
        while (j < text.size() && (styles[j] & faceBits) == face)
            ++j;
        const QStringView piece = text.sliced(i, j - i);
        out.append({piece, face, advance * columns});
        columns += double(piece.toUcs4().size());
        i = j;
    }
    return out;
}

} // namespace ScriptPDF
