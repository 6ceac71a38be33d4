/*
 * Supplies a language model that is always unavailable, and checks structured answers before the
 * program uses them. decode walks the schema's fields, tests each value against its kind and
 * limits, and stores it under the field's name in a typed map that the getters read. The first
 * misfit throws GenerationDecodingError, so a caller gets a complete set of values or none.
 * Outside text quoted in those errors goes through printableForLog.
 */
#include "platform/SystemLanguageModel.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace mirn::platform {

namespace {

class UnavailableLanguageModel final : public SystemLanguageModel {
public:
    LanguageModelAvailability availability() const override
    {
        return LanguageModelAvailability::unavailable(LanguageModelUnavailableReason::deviceNotEligible);
    }
    // The completion runs on the caller's thread before respond returns, so a caller must not hold
    // a lock that its completion also takes.
    void respond(const LanguageModelRequest&, Completion completion) const override
    {
        completion(LanguageModelResponse{std::nullopt, QStringLiteral("No on-device language model on this system.")});
    }
};

[[noreturn]] void failDecoding(const QString& description)
{
    throw GenerationDecodingError(description);
}

// Keeps an error to one short line: a value of 100 characters is quoted as its first 64 and an
// ellipsis.
QString quotedForError(const QString& text)
{
    return QLatin1Char('"') + printableForLog(text, 64) + QLatin1Char('"');
}

}  // namespace

std::shared_ptr<const SystemLanguageModel> SystemLanguageModel::platformDefault()
{
    // Made on the first call and shared by later ones; C++ makes this initialization happen once
    // even when threads race for it.
    static const std::shared_ptr<const SystemLanguageModel> model = std::make_shared<const UnavailableLanguageModel>();
    return model;
}

GenerationDecodingError::GenerationDecodingError(const QString& description)
    : std::runtime_error(description.toStdString())
    , description_(description)
{
}

// Only the schema's fields are looked up, so extra keys in the object are ignored. The getters
// rely on the exact type stored here.
GeneratedContent GeneratedContent::decode(const GenerationSchema& schema, const QJsonObject& object)
{
    GeneratedContent content;
    for (const GenerationField& field : schema.fields) {
        const QJsonValue value = object.value(field.name);
        // An absent key and an explicit null fail alike: no field is optional.
        if (value.isUndefined() || value.isNull())
            failDecoding(QStringLiteral("Missing value for key ") + quotedForError(field.name));
        // Both bounds are inclusive and a missing one does not limit: with 1 to 5, 5 passes and
        // 5.5 fails.
        const auto inRange = [&field](double number) {
            return (!field.minimum || number >= *field.minimum) && (!field.maximum || number <= *field.maximum);
        };
        switch (field.kind) {
        case GenerationField::Kind::integer: {
            const double number = value.toDouble(std::nan(""));
            // 3.0 passes as 3, while 3.5 fails because its truncation differs. The limit of 9.0e15
            // lies just under 2^53 (about 9.007e15), so a number that passes is exact as a double
            // and the cast to qint64 below cannot overflow.
            if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
                failDecoding(QStringLiteral("Expected a whole number for ") + quotedForError(field.name));
            if (!inRange(number))
                failDecoding(QStringLiteral("Value out of range for ") + quotedForError(field.name));
            content.values_[field.name] = static_cast<qint64>(number);
            break;
        }
        case GenerationField::Kind::decimal: {
            const double number = value.toDouble(std::nan(""));
            if (!value.isDouble() || !std::isfinite(number))
                failDecoding(QStringLiteral("Expected a number for ") + quotedForError(field.name));
            if (!inRange(number))
                failDecoding(QStringLiteral("Value out of range for ") + quotedForError(field.name));
            content.values_[field.name] = number;
            break;
        }
        case GenerationField::Kind::boolean:
            if (!value.isBool())
                failDecoding(QStringLiteral("Expected a truth value for ") + quotedForError(field.name));
            content.values_[field.name] = value.toBool();
            break;
        case GenerationField::Kind::text: {
            if (!value.isString())
                failDecoding(QStringLiteral("Expected text for ") + quotedForError(field.name));
            const QString text = value.toString();
            // Counts UTF-16 units, so an emoji outside the basic plane takes two.
            if (field.maximumLength > 0 && text.size() > field.maximumLength)
                failDecoding(QStringLiteral("Text too long for ") + quotedForError(field.name));
            content.values_[field.name] = text;
            break;
        }
        case GenerationField::Kind::choice: {
            const QString raw = value.isString() ? value.toString() : QString();
            // The match is exact, case included. A value that is not a string shows as "" in the
            // message.
            if (!value.isString() || !field.choices.contains(raw))
                failDecoding(QStringLiteral("Unexpected rawValue ") + quotedForError(raw) + QStringLiteral(" for ")
                             + field.choiceTypeName);
            content.values_[field.name] = raw;
            break;
        }
        }
    }
    return content;
}

// An unknown name and a field of another kind both give 0, with no conversion: an integer field
// holding 7 reads as 0.0 through decimal. The other getters work the same way with their own empty
// value.
qint64 GeneratedContent::integer(const QString& name) const
{
    const auto found = values_.find(name);
    return found != values_.end() && std::holds_alternative<qint64>(found->second) ? std::get<qint64>(found->second) : 0;
}

double GeneratedContent::decimal(const QString& name) const
{
    const auto found = values_.find(name);
    return found != values_.end() && std::holds_alternative<double>(found->second) ? std::get<double>(found->second) : 0.0;
}

bool GeneratedContent::boolean(const QString& name) const
{
    const auto found = values_.find(name);
    return found != values_.end() && std::holds_alternative<bool>(found->second) && std::get<bool>(found->second);
}

QString GeneratedContent::text(const QString& name) const
{
    const auto found = values_.find(name);
    return found != values_.end() && std::holds_alternative<QString>(found->second) ? std::get<QString>(found->second)
                                                                                      : QString();
}

QString printableForLog(const QString& text, qsizetype maximumLength)
{
    QString printable;
    // The extra place is for the ellipsis, which comes on top of maximumLength.
    printable.reserve(std::min(text.size(), maximumLength + 1));
    for (const QChar c : text) {
        // Tested before each append, so only text that is really cut gets the ellipsis: with a
        // maximum of 3, "abc" stays whole and "abcd" becomes "abc…".
        if (printable.size() >= maximumLength) {
            printable.append(QChar(0x2026));
            break;
        }
        // Format characters include zero-width and text-direction marks, which could change how a
        // log line looks unseen. One space replaces one character, so the length is kept.
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph || c.category() == QChar::Other_Format;
        printable.append(control ? QChar(u' ') : c);
    }
    return printable;
}

}  // namespace mirn::platform
