#pragma once

#include <QTextBlock>
#include <QTextBlockUserData>

#include <array>
#include <memory>

// What the editor keeps beside a paragraph, so it moves with the paragraph when paragraphs
// come and go. A block holds one user data only, so each concern has its own part of it and
// never sees, replaces or frees another's.
class BlockData : public QTextBlockUserData {
public:
    enum Part { pageBands, spelling, partCount };

    // The part `part` of `block`, or null.
    static QTextBlockUserData* part(const QTextBlock& block, Part part) {
        auto* data = static_cast<BlockData*>(block.userData());
        return data ? data->m_parts[part].get() : nullptr;
    }

    // Gives `block` the part `part` (owned by it from then on); null removes it. Changes nothing
    // of the text or its history.
    static void setPart(QTextBlock block, Part part, QTextBlockUserData* value) {
        auto* data = static_cast<BlockData*>(block.userData());
        if (!data) {
            if (!value)
                return;
            data = new BlockData;
            block.setUserData(data);
        }
        data->m_parts[part].reset(value);
    }

private:
    std::array<std::unique_ptr<QTextBlockUserData>, partCount> m_parts;
};
