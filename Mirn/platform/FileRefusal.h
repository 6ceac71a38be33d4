#pragma once

#include <QString>

namespace mirn::platform {

// Why a file would not take what was written to it, as the person hears it: the one table of causes
// and words that every message about unsaved changes takes its words from.
enum class FileRefusal {
    noRoom,        // the disk (or the person's quota) is full
    notWritable,   // the file, its folder or its disk is read-only, or Mirn may not write there
    crossDevice,   // a new copy was made on another disk than the file it was to replace
    diskError,     // the disk failed the write (an input/output error)
    tornReadBack,  // what was set aside was written, but does not read back whole
    other,
};

// The refusal a system error (errno) names; `other` for one that is none of the above.
FileRefusal fileRefusalOf(int systemError);

// Why, for the messages' parentheses: "the disk is full", "<subject> is read-only", ... `subject` names
// what refused ("its data file", "the folder “…”"), as the start of a sentence's object.
QString refusalReason(FileRefusal refusal, const QString& subject);
// What would let the changes be written, after "as soon as": "there's room", "<subject> can be
// written again", ...
QString whenWritableAgain(FileRefusal refusal, const QString& subject);

}  // namespace mirn::platform
