#pragma once

#include "model/FoundationModelStatus.h"
#include "model/PracticeDomain.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/RawEnum.h"
#include "reading/DailyLetterChoice.h"
#include "reading/FallbackParseDraft.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

namespace platform {
class SystemLanguageModel;
struct GenerationSchema;
}  // namespace platform

enum class GenerableCategory { deepFocus, creativeFlow, quickAdmin };
enum class GenerableTimeSemantic { doneBy, doneAround, unclear };

template <>
struct RawValues<GenerableCategory> {
    static constexpr std::pair<GenerableCategory, std::string_view> table[] = {
        {GenerableCategory::deepFocus, "deep_focus"},
        {GenerableCategory::creativeFlow, "creative_flow"},
        {GenerableCategory::quickAdmin, "quick_admin"},
    };
};

template <>
struct RawValues<GenerableTimeSemantic> {
    static constexpr std::pair<GenerableTimeSemantic, std::string_view> table[] = {
        {GenerableTimeSemantic::doneBy, "done_by"},
        {GenerableTimeSemantic::doneAround, "done_around"},
        {GenerableTimeSemantic::unclear, "unclear"},
    };
};

// The on-device model's classification of a task title.
struct ModelClassification {
    double cognitiveLoad = 0.0;  // 0 ... 1
    bool novelty = false;
    GenerableCategory category = GenerableCategory::quickAdmin;
    GenerableTimeSemantic timeSemantic = GenerableTimeSemantic::unclear;

    bool operator==(const ModelClassification&) const = default;
};

// Whether the on-device language model can be used now.
class ModelAvailabilityProviding {
public:
    virtual ~ModelAvailabilityProviding() = default;
    virtual FoundationModelStatus status() const = 0;
};

// The status of the platform's language model, read afresh every time.
class SystemModelAvailability final : public ModelAvailabilityProviding {
public:
    // `model` none: the platform's.
    explicit SystemModelAvailability(std::shared_ptr<const platform::SystemLanguageModel> model = nullptr);
    FoundationModelStatus status() const override;

private:
    std::shared_ptr<const platform::SystemLanguageModel> model_;
};

// Optional help from the on-device language model. Every request answers exactly once through its
// `done`, on the main thread; nothing stands for every problem (model absent, off, not ready, failed),
// and the caller then keeps its own deterministic result.
class BackgroundTaskClassifier {
public:
    template <class T>
    using Answer = std::function<void(std::optional<T>)>;

    virtual ~BackgroundTaskClassifier() = default;
    virtual void refineClassification(const QString& title, const std::optional<QString>& notes,
                                      Answer<ModelClassification> done) = 0;
    virtual void refinePracticeDomain(const QString& name, Answer<PracticeDomain> done) = 0;
    virtual void dailyLetter(const DailyLetterTemplates::Inputs& inputs, Answer<QString> done) = 0;
    virtual void fallbackParse(const QString& line, platform::Date now, const QStringList& listNames,
                               Answer<FallbackParseDraft> done) = 0;
    virtual bool isAvailable() const = 0;
};

// Answers nothing at once and is never available.
class InertTaskClassifier final : public BackgroundTaskClassifier {
public:
    void refineClassification(const QString&, const std::optional<QString>&, Answer<ModelClassification> done) override
    {
        done(std::nullopt);
    }
    void refinePracticeDomain(const QString&, Answer<PracticeDomain> done) override { done(std::nullopt); }
    void dailyLetter(const DailyLetterTemplates::Inputs&, Answer<QString> done) override { done(std::nullopt); }
    void fallbackParse(const QString&, platform::Date, const QStringList&, Answer<FallbackParseDraft> done) override
    {
        done(std::nullopt);
    }
    bool isAvailable() const override { return false; }
};

// The client of the on-device language model. Each request passes a gate (the model's status must be
// active), runs in a fresh one-shot session with its own instructions, greedy sampling and a described
// answer type, and maps the checked answer into its result; any failure answers nothing and leaves a
// debug line. The client holds only its instructions; requests share nothing else and several may be
// in flight at once.
class FoundationModelClassifier final : public BackgroundTaskClassifier {
public:
    struct Dependencies {
        std::shared_ptr<const ModelAvailabilityProviding> availability;  // none: the platform's
        std::shared_ptr<const platform::SystemLanguageModel> model;      // none: the platform's
        // The letters subsystem's template text; without one the letter request answers nothing.
        DailyLetterBodyWriter letterBody;
        // The calendar of the fallback reading's day list; none: the current calendar at each request.
        std::function<platform::Calendar()> calendar;
    };

    FoundationModelClassifier(Dependencies dependencies, QString instructions);

    void refineClassification(const QString& title, const std::optional<QString>& notes,
                              Answer<ModelClassification> done) override;
    void refinePracticeDomain(const QString& name, Answer<PracticeDomain> done) override;
    void dailyLetter(const DailyLetterTemplates::Inputs& inputs, Answer<QString> done) override;
    void fallbackParse(const QString& line, platform::Date now, const QStringList& listNames,
                       Answer<FallbackParseDraft> done) override;
    bool isAvailable() const override;

    const QString& instructions() const { return instructions_; }

    // The fixed instruction texts.
    static QString classificationInstructions();
    static QString practiceInstructions();
    static QString fallbackInstructions();
    static QString letterInstructions();

    // The prompts, as the requests build them.
    static QString classificationPrompt(const QString& title, const std::optional<QString>& notes);
    static QString practicePrompt(const QString& trimmedName);
    static QString fallbackPrompt(const QString& line, platform::Date now, const QStringList& listNames,
                                  const platform::Calendar& calendar);
    static QString letterPrompt(const DailyLetterTemplates::Inputs& inputs);

    // The described answer types.
    static const platform::GenerationSchema& classificationSchema();
    static const platform::GenerationSchema& practiceDomainSchema();
    static const platform::GenerationSchema& fallbackLineSchema();
    static const platform::GenerationSchema& dailyLetterSchema();

    // The closed-gate line of the fallback reading is written once per process run; tests reset it.
    static void resetFallbackGateNoticeForTesting();

private:
    bool gateOpen() const;

    Dependencies dependencies_;
    QString instructions_;
};

}  // namespace mirn
