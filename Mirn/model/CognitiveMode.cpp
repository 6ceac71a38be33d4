/*
 * Builds the QObject base; a parent, if given, owns it.
 */
#include "model/CognitiveMode.h"

namespace mirn {

MirnLogic::MirnLogic(QObject* parent) : QObject(parent) {}

}  // namespace mirn
