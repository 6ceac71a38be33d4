// The libFuzzer program of one target, named at build time by MIRN_FUZZ_TARGET.
#include "FuzzTargets.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

mirn::fuzz::Entry selected = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    mirn::fuzz::prepareProcess();
    // Some readers reach Qt services that expect an application object.
    static QCoreApplication application(*argc, *argv);
    for (const mirn::fuzz::Target& target : mirn::fuzz::targets()) {
        if (std::strcmp(target.name, MIRN_FUZZ_TARGET) == 0)
            selected = target.run;
    }
    if (!selected) {
        std::fprintf(stderr, "no fuzz target named %s\n", MIRN_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return selected(data, size);
}
