/*
 * Adds the spelling submenu, whose two actions mirror the state of the shared spell service. The
 * service's note decides both: while it has text, the check is disabled and unticked and the note
 * is shown.
 */
#include "ui/spelling_menu.h"

#include "editor/spell_checker.h"

#include <QCoreApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

QMenu* addSpellingMenu(QMenu* edit) {
    QMenu* menu = edit->addMenu(QCoreApplication::translate("SpellingMenu", "Spelling"));
    menu->setObjectName(u"spellingMenu"_s);
    menu->menuAction()->setObjectName(u"spellingMenu"_s);
    QAction* check =
        menu->addAction(QCoreApplication::translate("SpellingMenu", "Check Spelling While Typing"));
    check->setObjectName(u"checkSpelling"_s);
    check->setCheckable(true);
    QAction* note = menu->addAction(QString());
    note->setObjectName(u"spellingNote"_s);
    note->setEnabled(false);

    SpellService* service = SpellService::instance();
    auto update = [check, note, service] {
        const QString why = service->note();
        check->setEnabled(why.isEmpty());
        check->setChecked(why.isEmpty() && service->isEnabled());
        note->setText(why);
        note->setVisible(!why.isEmpty());
    };
    update();
    QObject::connect(service, &SpellService::changed, check, update);
    // Listens to triggered, which setChecked doesn't emit, so the update above can't write its own
    // tick back into the service.
    QObject::connect(check, &QAction::triggered, service,
                     [service](bool on) { service->setEnabled(on); });
    return menu;
}
