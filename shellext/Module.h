#pragma once
// The library's module state: its own file, and the count of live objects that decides whether it may be
// unloaded.
//
// Every CShellExtClassFactory and every CShellExt counts itself in while it lives. Objects are made and
// released on whatever threads the host uses, so the count is atomic. The library's path is read once,
// when the library is loaded; the handler finds the program and its work folder from it.
#include <string>

namespace shellext {

void ModuleObjectCreated();
void ModuleObjectDestroyed();
long ModuleObjectCount();

// The library's own file, absolute and with links resolved; empty if it could not be told.
std::string ModulePath();
// Its folder, ending with "/"; empty when the path is unknown.
std::string ModuleFolder();

} // namespace shellext
