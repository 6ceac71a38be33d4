#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace mirn::platform {

// One field of a structured answer: its name, the description that guides the model, and what it may
// hold (an inclusive range for numbers, a closed set of raw strings for a choice, a length for text).
struct GenerationField {
    enum class Kind { integer, decimal, boolean, text, choice };

    QString name;
    Kind kind = Kind::text;
    QString description;
    std::optional<double> minimum;
    std::optional<double> maximum;
    QStringList choices;        // raw strings of a choice
    QString choiceTypeName;     // the enumeration a choice decodes into, named in decoding failures
    qsizetype maximumLength = 0;  // text only; 0 means no limit
};

// The described shape of a structured answer.
struct GenerationSchema {
    QString name;
    QString description;
    std::vector<GenerationField> fields;
};

struct GenerationOptions {
    enum class Sampling { greedy, random };
    Sampling sampling = Sampling::greedy;
    std::optional<double> temperature;
    std::optional<int> maximumResponseTokens;
};

// One request in a session of its own: no tools, nothing kept from earlier requests.
struct LanguageModelRequest {
    QString instructions;
    QString prompt;
    GenerationSchema schema;
    bool includeSchemaInPrompt = true;
    GenerationOptions options;
};

// The model's structured answer (a JSON object of the schema's fields), or what went wrong.
struct LanguageModelResponse {
    std::optional<QJsonObject> content;
    QString errorDescription;  // when there is no content
};

enum class LanguageModelUnavailableReason { deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady, other };

struct LanguageModelAvailability {
    bool available = false;
    LanguageModelUnavailableReason reason = LanguageModelUnavailableReason::other;  // when unavailable

    static LanguageModelAvailability ready() { return {true, LanguageModelUnavailableReason::other}; }
    static LanguageModelAvailability unavailable(LanguageModelUnavailableReason why) { return {false, why}; }
};

// The on-device language model. Availability can change at any time and is read afresh on every call.
class SystemLanguageModel {
public:
    using Completion = std::function<void(LanguageModelResponse)>;

    virtual ~SystemLanguageModel() = default;
    virtual LanguageModelAvailability availability() const = 0;
    // Runs one request; `completion` runs exactly once, on any thread.
    virtual void respond(const LanguageModelRequest& request, Completion completion) const = 0;

    // The platform's model. No on-device language model ships for this platform: it reports itself
    // unavailable (the device is not eligible) and answers every request with an error at once.
    static std::shared_ptr<const SystemLanguageModel> platformDefault();
};

// A model answer that does not fit its schema: a missing field, a wrong type, a number out of range,
// text too long, or a choice outside its set ("Unexpected rawValue \"x\" for GenerableCategory").
class GenerationDecodingError : public std::runtime_error {
public:
    explicit GenerationDecodingError(const QString& description);
    const QString& description() const { return description_; }

private:
    QString description_;
};

// The values of a structured answer after checking them against the schema. Values come from outside
// the program; nothing unchecked gets through.
class GeneratedContent {
public:
    // Throws GenerationDecodingError.
    static GeneratedContent decode(const GenerationSchema& schema, const QJsonObject& object);

    qint64 integer(const QString& name) const;
    double decimal(const QString& name) const;
    bool boolean(const QString& name) const;
    // Text and choices.
    QString text(const QString& name) const;

private:
    std::map<QString, std::variant<qint64, double, bool, QString>> values_;
};

// Outside text made fit for one log line: control characters and line breaks become spaces and it is
// cut to `maximumLength` characters.
QString printableForLog(const QString& text, qsizetype maximumLength = 200);

}  // namespace mirn::platform
