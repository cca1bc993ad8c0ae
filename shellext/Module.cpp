/*
 * Records where the library was loaded from and counts its live objects. The loader runs onLoad
 * before the host can call an export; that fills the path buffer once, and later calls only copy
 * from it, so they need no lock.
 */
#include "shellext/Module.h"

#include "platform/com/Com.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace shellext {

namespace {

std::atomic<long> g_objectCount{0};

// A plain buffer: it outlives every static destructor and takes no heap that could leak across an unload.
char g_modulePath[PATH_MAX];

constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;

int DllMain(void* module, uint32_t reason, void* /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        com::OutputDebugStringA("In DLLMain, DLL_PROCESS_ATTACH\r\n");
        Dl_info info{};
        char real[PATH_MAX];
        // dladdr maps an address to the file that contains it, which is why onLoad passes its own
        // address. If either call fails, the buffer stays zeroed and reads as an empty path.
        if (::dladdr(module, &info) && info.dli_fname && ::realpath(info.dli_fname, real))
            std::memcpy(g_modulePath, real, std::strlen(real) + 1); // realpath's result fits PATH_MAX
    } else if (reason == DLL_PROCESS_DETACH) {
        com::OutputDebugStringA("In DLLMain, DLL_PROCESS_DETACH\r\n");
    }
    return 1;
}

// The loader's attach and detach calls.
__attribute__((constructor)) void onLoad()
{
    DllMain(reinterpret_cast<void*>(&onLoad), DLL_PROCESS_ATTACH, nullptr);
}
__attribute__((destructor)) void onUnload()
{
    DllMain(reinterpret_cast<void*>(&onLoad), DLL_PROCESS_DETACH, nullptr);
}

} // namespace

void ModuleObjectCreated()
{
    g_objectCount.fetch_add(1, std::memory_order_relaxed);
}

void ModuleObjectDestroyed()
{
    g_objectCount.fetch_sub(1, std::memory_order_acq_rel);
}

long ModuleObjectCount()
{
    return g_objectCount.load(std::memory_order_acquire);
}

std::string ModulePath()
{
    return g_modulePath;
}

std::string ModuleFolder()
{
    std::string path = g_modulePath;
    const auto slash = path.rfind('/');
    // For "/opt/qv/ext.so" the last slash is at 7, so the first 8 characters, "/opt/qv/", are
    // kept.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace shellext
