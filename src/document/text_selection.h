#pragma once

// A selection in the editor's text: location and length in UTF-16 units, with one unit for the
// line feed between two paragraphs.
struct TextSelection {
    int location = 0;
    int length = 0;

    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};
