/*
 * Maps module codes to panel factories process-wide and holds a flag that AbandonWorkersAtExit
 * sets and nothing here clears.
 */
#include "framework/ModulePart.h"

#include <map>

namespace pictavo {
namespace {

std::map<int, ModulePartFactory>& Factories()
{
    // Built on first use, so registrations from static initialisers elsewhere find the map
    // constructed.
    static std::map<int, ModulePartFactory> factories;
    return factories;
}

std::atomic<bool> g_workersAbandoned{false};

} // namespace

void RegisterModulePart(int code, ModulePartFactory factory)
{
    Factories()[code] = std::move(factory);
}

void UnregisterModulePart(int code)
{
    Factories().erase(code);
}

ModulePartFactory RegisteredModulePart(int code)
{
    const auto it = Factories().find(code);
    return it != Factories().end() ? it->second : ModulePartFactory();
}

void AbandonWorkersAtExit()
{
    g_workersAbandoned = true;
}

bool WorkersAbandoned()
{
    return g_workersAbandoned.load();
}

} // namespace pictavo
