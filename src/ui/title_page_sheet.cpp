#include "ui/title_page_sheet.h"

#include "theme/brand.h"
#include "ui/brand/brand_button.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TitlePageSheet::TitlePageSheet(QWidget* parent)
    : QDialog(parent)
    , m_enabled(new QCheckBox(tr("Include title page in PDF"), this))
    , m_title(new QLineEdit(this))
    , m_author(new QLineEdit(this))
    , m_contact(new QPlainTextEdit(this))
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
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(tr("Title Page"), this);
    heading->setObjectName(u"TitlePageHeading"_s);
    heading->setFont(Brand::font(Brand::title2Size, QFont::Bold));
    column->addWidget(heading);
    column->addWidget(m_enabled);

    m_title->setObjectName(u"TitlePageTitle"_s);
    m_title->setPlaceholderText(tr("Screenplay title"));
    m_title->setAccessibleName(tr("Screenplay title"));
    column->addWidget(m_title);
    m_author->setObjectName(u"TitlePageAuthor"_s);
    m_author->setPlaceholderText(tr("Written by"));
    m_author->setAccessibleName(tr("Written by"));
    column->addWidget(m_author);

    auto* contactLabel = new QLabel(tr("Contact or draft details"), this);
    contactLabel->setFont(Brand::captionFont());
    QPalette mutedPalette = contactLabel->palette();
    mutedPalette.setColor(QPalette::WindowText, Brand::muted());
    contactLabel->setPalette(mutedPalette);
    column->addWidget(contactLabel);
    m_contact->setObjectName(u"TitlePageContact"_s);
    m_contact->setFixedHeight(90);
    m_contact->setAccessibleName(tr("Contact or draft details"));
    m_contact->setTabChangesFocus(true);
    column->addWidget(m_contact);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    buttons->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    // 440 wide with the 23-point padding: the controls get the rest.
    const int inner = 440 - 2 * 23;
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_author),
                       static_cast<QWidget*>(m_contact)})
        w->setFixedWidth(inner);

    connect(m_enabled, &QCheckBox::toggled, this, &TitlePageSheet::edited);
    connect(m_title, &QLineEdit::textEdited, this, &TitlePageSheet::edited);
    connect(m_author, &QLineEdit::textEdited, this, &TitlePageSheet::edited);
    connect(m_contact, &QPlainTextEdit::textChanged, this, &TitlePageSheet::edited);
    connect(m_cancel, &QPushButton::clicked, this, &TitlePageSheet::reject);
    connect(m_done, &QPushButton::clicked, this, [this] {
        emit doneChosen();
        QDialog::accept();
    });
}

void TitlePageSheet::setPage(const TitlePage& page) {
    m_loading = true;
    m_enabled->setChecked(page.enabled);
    m_title->setText(page.title);
    m_author->setText(page.author);
    m_contact->setPlainText(page.contact);
    m_loading = false;
    m_title->setFocus();
}

TitlePage TitlePageSheet::page() const {
    return {m_title->text(), m_author->text(), m_contact->toPlainText(), m_enabled->isChecked()};
}

void TitlePageSheet::reject() {
    emit cancelChosen();
    QDialog::reject();
}

void TitlePageSheet::edited() {
    if (!m_loading)
        emit pageEdited(page());
}
