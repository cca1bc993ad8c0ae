// libFuzzer target for the command-line reader: any bytes as the single command-line text, and the same
// bytes split into arguments, must parse without reading outside them.
#include "platform/shell/CommandLine.h"
#include "searchtool/ui/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    searchtool::CCommandLine cl(text);
    (void)cl;
    auto args = shell::splitCommandLine(text);
    if (shell::splitCommandLine(shell::joinCommandLine(args)) != args)
        __builtin_trap();
    searchtool::CCommandLine again(searchtool::CommandTextFromArguments(args));
    (void)again;
    return 0;
}
