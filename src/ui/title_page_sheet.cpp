/*
 * Edits a title page in a window-modal sheet. The sheet is loaded with a page, keeps that page and
 * the texts its controls then show as a baseline, and on each edit builds a new page from the
 * baseline and the controls and emits it. Fields whose text still equals the baseline keep their
 * stored text and emphasis. Done and Cancel are announced by signals of their own just before the
 * dialog closes.
 */
#include "ui/title_page_sheet.h"

#include "model/style_runs.h"
#include "theme/brand.h"
#include "ui/brand/brand_button.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TitlePageSheet::TitlePageSheet(QWidget* parent)
    : QDialog(parent)
    , m_enabled(new QCheckBox(tr("Include title page in PDF"), this))
    , m_title(new QLineEdit(this))
    , m_credit(new QLineEdit(this))
    , m_author(new QLineEdit(this))
    , m_source(new QPlainTextEdit(this))
    , m_draftDate(new QLineEdit(this))
    , m_contact(new QPlainTextEdit(this))
    , m_copyright(new QLineEdit(this))
    , m_notes(new QPlainTextEdit(this))
    , m_kept(new QLabel(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_done(new BrandButton(tr("Done"), true, this)) {
    setObjectName(u"TitlePageSheet"_s);
    setWindowTitle(tr("Title Page"));
    setWindowModality(Qt::WindowModal);
    // Its own dark look: the writing window's accent tint stays outside the sheet.
    QPalette palette = Brand::darkPalette();
    palette.setColor(QPalette::Window, Brand::panel());
    setPalette(palette);
    setAutoFillBackground(true);
    setStyleSheet(uR"(
        QLineEdit, QPlainTextEdit { background: %1; border: 1px solid %2;
                                    border-radius: 6px; padding: 4px 6px; }
        QLineEdit:focus, QPlainTextEdit:focus { border-color: palette(highlight); }
    )"_s.arg(Brand::ink().name(), Brand::styleSheetColor(Brand::border())));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(23, 23, 23, 23);
    column->setSpacing(14);
    // The sheet always takes its size hint, so it grows or shrinks by itself when the line about
    // kept entries appears or goes.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(tr("Title Page"), this);
    heading->setObjectName(u"TitlePageHeading"_s);
    heading->setFont(Brand::font(Brand::title2Size, QFont::Bold));
    column->addWidget(heading);
    column->addWidget(m_enabled);

    QPalette mutedPalette = palette;
    mutedPalette.setColor(QPalette::WindowText, Brand::muted());
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // 440 wide with the 23-point padding, less the labels' column: the controls get the rest.
    const int inner = 440 - 2 * 23 - 88 - 12;
    // Adds one labelled field to the form. The label is the field's buddy, so the letter after &
    // in its text moves the focus there. The line count matters only to the multi-line editors: 4
    // lines of 16 pixels make a height of 4 * 16 + 18 = 82.
    auto row = [&](const QString& label, QWidget* field, const QString& name,
                   const QString& accessible, int lines = 0) {
        auto* l = new QLabel(label, this);
        l->setFont(Brand::captionFont());
        l->setPalette(mutedPalette);
        l->setFixedWidth(88);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setBuddy(field);
        field->setObjectName(name);
        field->setAccessibleName(accessible);
        field->setFixedWidth(inner);
        if (auto* editor = qobject_cast<QPlainTextEdit*>(field)) {
            // Tab moves on to the next field, as it does from the single-line ones, instead of
            // typing a tab.
            editor->setTabChangesFocus(true);
            const int line = editor->fontMetrics().lineSpacing();
            editor->setFixedHeight(line * lines + 18);
        }
        form->addRow(l, field);
    };
    row(tr("&Title"), m_title, u"TitlePageTitle"_s, tr("Screenplay title"));
    m_title->setPlaceholderText(tr("Screenplay title"));
    row(tr("C&redit"), m_credit, u"TitlePageCredit"_s, tr("Credit"));
    m_credit->setPlaceholderText(TitlePage::defaultCredit);
    row(tr("&Author"), m_author, u"TitlePageAuthor"_s, tr("Author"));
    m_author->setPlaceholderText(tr("Name of the writer"));
    row(tr("&Source"), m_source, u"TitlePageSource"_s, tr("Source"), 2);
    m_source->setPlaceholderText(tr("Based on…"));
    row(tr("Draft &date"), m_draftDate, u"TitlePageDraftDate"_s, tr("Draft date"));
    row(tr("&Contact"), m_contact, u"TitlePageContact"_s, tr("Contact"), 4);
    row(tr("Co&pyright"), m_copyright, u"TitlePageCopyright"_s, tr("Copyright"));
    row(tr("&Notes"), m_notes, u"TitlePageNotes"_s, tr("Notes"), 2);
    column->addLayout(form);

    m_kept->setObjectName(u"TitlePageKept"_s);
    m_kept->setFont(Brand::captionFont());
    m_kept->setPalette(mutedPalette);
    m_kept->setWordWrap(true);
    m_kept->setFixedWidth(440 - 2 * 23);
    m_kept->hide();
    column->addWidget(m_kept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Keeps Cancel from becoming the default button when it has the focus, so Enter stays with
    // Done.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    buttons->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    // The check box and the multi-line editors also signal changes made by code, unlike textEdited
    // of the line edits. The loading flag is what keeps those quiet while a page is being filled
    // in.
    connect(m_enabled, &QCheckBox::toggled, this, &TitlePageSheet::edited);
    for (QLineEdit* field : {m_title, m_credit, m_author, m_draftDate, m_copyright})
        connect(field, &QLineEdit::textEdited, this, &TitlePageSheet::edited);
    for (QPlainTextEdit* editor : {m_source, m_contact, m_notes})
        connect(editor, &QPlainTextEdit::textChanged, this, &TitlePageSheet::edited);
    connect(m_cancel, &QPushButton::clicked, this, &TitlePageSheet::reject);
    connect(m_done, &QPushButton::clicked, this, [this] {
        emit doneChosen();
        QDialog::accept();
    });
}

// Loads a page and makes it the new baseline. The flag stays up until every control is filled,
// since an edit reported halfway would carry a mix of the old and new page.
void TitlePageSheet::setPage(const TitlePage& page) {
    m_loading = true;
    m_shown = page;
    m_enabled->setChecked(page.enabled);
    for (int f = 0; f < titleFieldCount; ++f) {
        // Relies on the fields being numbered from 0 without gaps; the same number indexes the
        // baseline texts.
        const auto field = TitleField(f);
        // The usual credit stands in the field, so it can be reworded.
        const QString text = field == TitleField::credit ? page.creditText() : page.text(field);
        switch (field) {
        case TitleField::title:
            m_title->setText(text);
            break;
        case TitleField::credit:
            m_credit->setText(text);
            break;
        case TitleField::author:
            m_author->setText(text);
            break;
        case TitleField::source:
            m_source->setPlainText(text);
            break;
        case TitleField::draftDate:
            m_draftDate->setText(text);
            break;
        case TitleField::contact:
            m_contact->setPlainText(text);
            break;
        case TitleField::copyright:
            m_copyright->setText(text);
            break;
        case TitleField::notes:
            m_notes->setPlainText(text);
            break;
        }
        // As the control holds it: a line edit keeps no line breaks.
        m_shownTexts[size_t(f)] = controlText(field);
    }
    // A file may hold thousands; the sheet names a few.
    constexpr qsizetype named = 6;
    QStringList kept;
    for (qsizetype i = 0; i < std::min(page.others.size(), named); ++i)
        kept << page.others[i].key;
    if (page.others.size() > named)
        kept << tr("%n more", nullptr, int(page.others.size() - named));
    // With 8 entries this names the first 6 and then "2 more"; with none the label is hidden.
    m_kept->setText(tr("Also kept from the file: %1").arg(kept.join(u", "_s)));
    m_kept->setVisible(!kept.isEmpty());
    m_loading = false;
    m_title->setFocus();
}

// The text a field's control holds now. Notes leave the switch for the last line, so that every
// path returns.
QString TitlePageSheet::controlText(TitleField field) const {
    switch (field) {
    case TitleField::title:
        return m_title->text();
    case TitleField::credit:
        return m_credit->text();
    case TitleField::author:
        return m_author->text();
    case TitleField::source:
        return m_source->toPlainText();
    case TitleField::draftDate:
        return m_draftDate->text();
    case TitleField::contact:
        return m_contact->toPlainText();
    case TitleField::copyright:
        return m_copyright->text();
    case TitleField::notes:
        break;
    }
    return m_notes->toPlainText();
}

// Starts from a copy of the loaded page, so whatever the sheet has no control for is carried
// through. The comparison is with the loaded page, not the previous edit: typing a text back to
// what it was brings its emphasis back too.
TitlePage TitlePageSheet::page() const {
    TitlePage page = m_shown;
    page.enabled = m_enabled->isChecked();
    for (int f = 0; f < titleFieldCount; ++f) {
        const auto field = TitleField(f);
        const QString text = controlText(field);
        if (text == m_shownTexts[size_t(f)])
            continue; // untouched: exactly as it came, emphasis and all
        QList<StyleRun>& styles = page.stylesOf(field);
        const QString& before = page.text(field);
        if (!styles.isEmpty()) {
            // One edit between what both texts begin and end with: the text typed in takes
            // the emphasis of the character before it, as typing does.
            qsizetype head = 0;
            while (head < before.size() && head < text.size() && before[head] == text[head])
                ++head;
            // The tail may not reach into the head, or repeated letters would be counted twice.
            // From "THE END" to "THE BIG END" the head is 4 and the tail 3, so 0 characters are
            // removed and 4 added at position 4.
            qsizetype tail = 0;
            while (tail < before.size() - head && tail < text.size() - head &&
                   before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
                ++tail;
            const quint8 typed = head > 0 ? StyleRuns::stylesAt(styles, head - 1) : 0;
            styles = StyleRuns::onWholeCharacters(
                StyleRuns::afterEdit(styles, head, before.size() - head - tail,
                                     text.size() - head - tail, typed),
                text);
        }
        // Set last, because the old text above is a reference to this same string and the runs are
        // worked out from it.
        page.text(field) = text;
    }
    // The usual credit without emphasis is stored as an empty one, undoing what loading put in the
    // field. With emphasis it is kept, as the runs need their text.
    if (page.credit == TitlePage::defaultCredit && page.stylesOf(TitleField::credit).isEmpty())
        page.credit.clear();
    return page;
}

// Cancel comes through here, and so does Escape, which QDialog turns into a reject, so both are
// announced alike.
void TitlePageSheet::reject() {
    emit cancelChosen();
    QDialog::reject();
}

void TitlePageSheet::edited() {
    if (!m_loading)
        emit pageEdited(page());
}
