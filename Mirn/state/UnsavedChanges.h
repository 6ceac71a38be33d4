#pragma once

#include <QString>

#include <functional>

namespace mirn {

// Changes the person made that are not on disk yet, as a close or a quit finds them. Each keeper of such
// changes (the store's records, the preferences) answers for its own through an `UnsavedChanges::Source`
// given to the central state, which the close asks and the quit logs.
struct UnsavedChanges {
    enum class Keeping {
        none,       // everything is on disk
        heldAside,  // not on disk, but kept for the next launch, which writes them
        lost,       // a quit now loses them
    };
    Keeping keeping = Keeping::none;
    QString reason;  // why they are not on disk, in the app's words (for the messages' %1)
    // What would let them be written, in the app's words (the close question's %2): a folder that refuses
    // writes waits for the folder, not for room.
    QString whenSaved = QStringLiteral("there's room");

    // Of two answers, the one that loses more (the first of equals).
    static UnsavedChanges worse(const UnsavedChanges& first, const UnsavedChanges& second)
    {
        return static_cast<int>(second.keeping) > static_cast<int>(first.keeping) ? second : first;
    }

    // Asked at a close and at a quit; it may try its changes once more first.
    using Source = std::function<UnsavedChanges()>;
};

}  // namespace mirn
