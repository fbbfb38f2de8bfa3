#pragma once

#include "Machine.h"

#include <memory>

namespace veldo
{

/** A silent stand-in voice for catalogue rows whose family is not built yet.
    It carries its row's real descriptors and parameter storage, makes no sound
    and never becomes active. Each family replaces it with its real voices. */
class TemporarySilentMachine final : public Machine
{
public:
    explicit TemporarySilentMachine (const MachineInfo& machineInfo) noexcept
        : info (machineInfo)
    {
        for (int i = 0; i < info.count; ++i)
            params[(size_t) i] = info.params[(size_t) i].defaultValue;
    }

    void prepare (double newRate, int) override { sampleRate = newRate; }
    void reset() override { }
    void trigger (float) override { }
    void render (float*, int) override { }
    bool isActive() const override { return false; }
    MachineInfo getInfo() const override { return info; }
    void setParam (int index, float value) override { storeParam (params.data(), info.count, index, value); }

    float getParam (int index) const noexcept { return index >= 0 && index < 8 ? params[(size_t) index] : 0.0f; }

private:
    MachineInfo info;
    std::array<float, 8> params {};
    double sampleRate = 48000.0;
};

inline std::unique_ptr<Machine> makeTemporarySilentMachine (const MachineInfo& info)
{
    return std::make_unique<TemporarySilentMachine> (info);
}

} // namespace veldo
