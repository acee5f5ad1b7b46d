#pragma once

#include <QString>

#include <utility>
#include <variant>

// An error as the file layer reports it: a code that tells the kinds apart and the text a user
// is shown. The codes keep the values the project file's first readers and writers used.
struct FileError {
    enum Code : int {
        fileReadUnknown = 256,     // the project is of a version this program does not read
        fileReadCorruptFile = 259, // the paragraphs break the file's rules
        fileWriteUnknown = 512,    // a writer could not be made or did not finish
        readerError = 4864,        // the JSON text or its structure is malformed
    };

    int code = 0;
    QString message;

    friend bool operator==(const FileError&, const FileError&) = default;
};

// A value or the error that stands in its place. Errors are values across layers, never
// exceptions.
template <class T> class Result {
public:
    Result(T value)
        : m_state(std::move(value)) {}
    Result(FileError error)
        : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const FileError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, FileError> m_state;
};
