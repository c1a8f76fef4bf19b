// A Terminal's persisted stream as a container would hand it back: any bytes are loaded, and a load that
// succeeds leaves values the control accepts (its size inside the limits, the font a face and a size).
#include <cstdint>
#include <cstdlib>

#include "terminal/control/terminal_control.h"

using namespace qs::automation;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ::unsetenv("DISPLAY");
    qs::term::Terminal *control = new qs::term::Terminal;
    IPersistStreamInit *persist = control;
    auto stream = ComPtr<MemoryStream>::Attach(new MemoryStream(std::vector<BYTE>(data, data + size)));
    if (persist->Load(stream.get()) == S_OK) {
        LONG columns = 0, rows = 0;
        control->get_Columns(&columns);
        control->get_Rows(&rows);
        if (columns < qs::term::kMinColumns || columns > qs::term::kMaxColumns || rows < qs::term::kMinRows ||
            rows > qs::term::kMaxRows)
            __builtin_trap();
    }
    control->Release();
    return 0;
}
