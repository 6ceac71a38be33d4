#pragma once

#include "platform/RawEnum.h"

#include <QObject>
#include <string_view>
#include <utility>

namespace mirn {

// One of the four dimensions of a task's cognitive character; the energy tag of placed blocks and
// task records.
enum class CognitiveMode { analytical, creative, administrative, execution };

template <>
struct RawValues<CognitiveMode> {
    static constexpr std::pair<CognitiveMode, std::string_view> table[] = {
        {CognitiveMode::analytical, "analytical"},
        {CognitiveMode::creative, "creative"},
        {CognitiveMode::administrative, "administrative"},
        {CognitiveMode::execution, "execution"},
    };
};

// The central state's object for this topic (its resonanceEngine). It holds nothing yet; it lives
// on the main thread for the life of the process.
class MirnLogic : public QObject {
    Q_OBJECT
public:
    explicit MirnLogic(QObject* parent = nullptr);
};

}  // namespace mirn
