// libFuzzer target: the Windows bitmap reader on arbitrary bytes. It must never read outside
// the data (AddressSanitizer) nor keep more bytes than the file holds.
#include <cstddef>
#include <cstdint>

#include "platform/DibReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDibData dib;
    if (dib.Read(data, size)) {
        if (dib.InfoBlock().size() + dib.Bits().size() > size)
            __builtin_trap();
        if (dib.ColorTableEntries() > 256 || dib.Bits().size() != dib.ImageBytes())
            __builtin_trap();
    } else if (!dib.IsEmpty()) {
        __builtin_trap();
    }
    return 0;
}
