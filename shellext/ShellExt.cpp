// The file-manager extension library. Its two exports are the whole contract with the host.
extern "C" {
__attribute__((visibility("default"))) long DllGetClassObject(const void*, const void*, void** out)
{
    if (out)
        *out = nullptr;
    return static_cast<long>(0x80040111L); // CLASS_E_CLASSNOTAVAILABLE until the handler exists
}
__attribute__((visibility("default"))) long DllCanUnloadNow()
{
    return 0; // S_OK
}
}
