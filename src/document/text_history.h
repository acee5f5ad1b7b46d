#pragma once

#include "text_selection.h"

// What the document's history needs of the view that shows and edits its text.
class TextHistory {
public:
    virtual ~TextHistory() = default;

    // Undoes or redoes the text's own history until it is `depth` steps deep.
    virtual void replayHistory(int depth) = 0;
    // Ends the current step, so the next edit starts a new one.
    virtual void breakTypingMerge() = 0;
    virtual TextSelection selection() const = 0;
    virtual void setSelection(TextSelection selection) = 0;
};
