#pragma once

#include "model/Enumerations.h"
#include "platform/Date.h"
#include "reading/TaskParseResult.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <memory>
#include <optional>

namespace mirn {

// A classifier's reading of one task title.
struct LoadClassification {
    double cognitiveLoad = 0.5;                  // nominally 0...1; 0 for a system reset
    std::optional<TaskCategory> taskCategory;
    double confidence = 0.0;                     // 0...1
    bool isSystemReset = false;                  // the title names rest or exercise
    QStringList matchedKeywords;
    std::optional<ClosedRange<int>> durationRange;  // whole minutes

    bool operator==(const LoadClassification&) const = default;
};

// A reading of a task's free-text notes.
struct NotesClassification {
    double urgencyScore = 0.0;
    double stakesLevel = 0.0;
    std::optional<platform::Date> deadlineRefinement;
    std::optional<double> loadHint;

    bool operator==(const NotesClassification&) const = default;
};

class TitleText;

// The seam shared by the title classifiers. `classify` never fails: a classifier that cannot read a
// title gives its own fallback reading. Implementations are read-only after construction, so any
// thread may classify.
class CognitiveClassifier {
public:
    virtual ~CognitiveClassifier() = default;
    virtual LoadClassification classify(const QString& title) const = 0;
    // The same reading of a title already lowered and cut into words, so that classifiers asked in
    // turn share one cut.
    virtual LoadClassification classifyTitle(const TitleText& text) const;
    virtual std::optional<NotesClassification> classifyNotes(const QString&) const { return std::nullopt; }
};

// A title with its lowered text and its title words, cut once for every reader of the title. The words
// are spans of the lowered text, so none of them is a string of its own.
class TitleText {
public:
    explicit TitleText(const QString& title);

    const QString& title() const { return title_; }
    // `title().toLower()`.
    const QString& lowered() const { return lowered_; }
    qsizetype wordCount() const { return spans_.size(); }
    QStringView word(qsizetype index) const
    {
        const Span& span = spans_[index];
        return QStringView(lowered_.constData() + span.start, span.length);
    }
    QStringList words() const;

private:
    struct Span {
        qsizetype start;
        qsizetype length;
    };
    QString title_;
    QString lowered_;
    QVarLengthArray<Span, 16> spans_;
};

// Title words: the title lowercased and cut at every character that is not a letter, mark or digit;
// empty pieces dropped ("Write-up: Q3 notes!" gives write, up, q3, notes).
QStringList titleWords(const QString& title);

// The first title word that names rest or exercise ("gym", "walk", "run", ...), if any.
std::optional<QString> systemResetWord(const QStringList& words);
std::optional<QString> systemResetWord(const TitleText& text);

// A primary classifier with a veto asked only when the primary is unsure (confidence below 0.6); the
// veto's reading replaces the primary's, whole, when the veto is sure (above 0.8) and differs in load
// by more than 0.3. The two readings are never blended.
class ComposedCognitiveClassifier final : public CognitiveClassifier {
public:
    struct Traced {
        LoadClassification classification;
        double primaryConfidence = 0.0;
        bool vetoed = false;
    };

    ComposedCognitiveClassifier(std::shared_ptr<const CognitiveClassifier> primary,
                                std::shared_ptr<const CognitiveClassifier> veto);

    LoadClassification classify(const QString& title) const override { return classifyTraced(title).classification; }
    LoadClassification classifyTitle(const TitleText& text) const override { return classifyTraced(text).classification; }
    Traced classifyTraced(const QString& title) const { return classifyTraced(TitleText(title)); }
    Traced classifyTraced(const TitleText& text) const;
    std::optional<NotesClassification> classifyNotes(const QString& notes) const override;

    // The process-wide composition: the shared sentence-embedding classifier as primary and the shared
    // keyword vector classifier as veto; made once, on first use.
    static const ComposedCognitiveClassifier& sharedDefault();

private:
    std::shared_ptr<const CognitiveClassifier> primary_;
    std::shared_ptr<const CognitiveClassifier> veto_;
};

// The load classifier of the process: `ComposedCognitiveClassifier::sharedDefault()`.
const ComposedCognitiveClassifier& defaultLoadClassifier();

}  // namespace mirn
