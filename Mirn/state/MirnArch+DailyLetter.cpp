#include "state/MirnArch.h"

#include "letters/LetterboxStore.h"

#include <QPointer>

#include <algorithm>

namespace mirn {

void MirnArch::writeDailyLetterIfNeeded(const DailyLetterFacts& templateFacts, const std::optional<QString>& fallbackLine,
                                        const std::function<bool(const QString&)>& accepts)
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    if (dailyLetterAttemptDay && current.isSameDay(*dailyLetterAttemptDay, today)) {
        schedulingLogger().debug("letter: skipped (attempted)");
        return;
    }
    const std::vector<Letter>& existing = activeLetterbox().letters();
    if (std::any_of(existing.begin(), existing.end(), [&](const Letter& letter) { return current.isSameDay(letter.date, today); })) {
        schedulingLogger().debug("letter: skipped (exists)");
        return;
    }
    // Set before the model is asked: a failed or silent attempt is not retried the same day.
    dailyLetterAttemptDay = today;
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self, templateFacts, fallbackLine, accepts] {
        if (!self)
            return;
        self->foundationClassifier().dailyLetter(templateFacts, [self, templateFacts, fallbackLine, accepts](std::optional<QString> text) {
            if (!self)
                return;
            std::optional<QString> line;
            QString outcome = QStringLiteral("none");
            if (text) {
                // Without a validator no model text is trusted.
                const bool accepted = accepts && accepts(*text);
                outcome = accepted ? QStringLiteral("accepted") : QStringLiteral("rejected");
                if (accepted)
                    line = *text;
            }
            schedulingLogger().notice("letter: fm=%{public}s", outcome);
            if (!line)
                line = fallbackLine;
            if (!line || line->isEmpty()) {
                schedulingLogger().debug("letter: skipped (silent)");
                return;
            }
            Letter letter;
            letter.id = QUuid::createUuid();
            letter.date = self->clock().now();
            letter.line = *line;
            letter.kind = LetterKind::lookahead;
            letter.isReadOnly = true;
            self->activeLetterbox().append(letter);
            schedulingLogger().notice("letter: wrote kind=lookahead");
        });
    });
}

}  // namespace mirn
