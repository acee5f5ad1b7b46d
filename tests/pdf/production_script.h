#pragma once

#include "model/screenplay.h"

// Emphasis of every kind, a dual dialogue (its second speech with a parenthetical or not) and
// scene numbers, one of its own, repeated `scenes` times: for the tests of what the PDF and
// printing draw.
inline Screenplay productionScript(int scenes, bool parenthetical = true) {
    using namespace Qt::StringLiterals;
    Screenplay s;
    s.showSceneNumbers = true;
    s.lines.clear();
    for (int i = 0; i < scenes; ++i) {
        ScriptLine heading{Element::scene, u"int. engine room %1 - night"_s.arg(i)};
        if (i == 2)
            heading.sceneNumber = u"2A"_s;
        s.lines.append(heading);
        ScriptLine action{Element::action, u"A BANG. The pipes shudder; somewhere below, "
                                           u"something gives way with a long groan."_s};
        action.styles = {{2, 4, TextStyle::bold},
                         {7, 3, TextStyle::italic},
                         {11, 5, TextStyle::bold | TextStyle::italic},
                         {18, 5, TextStyle::underline},
                         {50, 30, TextStyle::bold | TextStyle::underline}};
        s.lines.append(action);
        s.lines.append({Element::character, u"mara"_s});
        s.lines.append({Element::dialogue, u"Shut the valve! Now, before the whole deck goes!"_s});
        ScriptLine second{Element::character, u"tomas"_s};
        second.dualDialogue = true;
        s.lines.append(second);
        if (parenthetical)
            s.lines.append({Element::parenthetical, u"at the same time"_s});
        s.lines.append({Element::dialogue, u"I can't reach it, the wheel is stuck fast!"_s});
    }
    return s;
}
